#pragma once
// The suite store's own test container (core and search databases made by the store's
// migrations, filled with SQL), with the edges and AI-sharing files the server's tests need.

#include <gtest/gtest.h>

#include <string>

#include "suite_container.hpp"
#include "tavo_core/file_io.hpp"
#include "zarvo_graph/ai_sharing.hpp"

namespace zarvo_mcp::testing {

class SeededContainer : public zarvo_graph::testing::SuiteContainer {
 public:
  void edge(const std::string& id, const std::string& from, const std::string& to, const std::string& type) {
    core("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES (" + quoted(id) + ", " +
         quoted(from) + ", " + quoted(to) + ", " + quoted(type) + ", 'core', '2024-05-01 10:00:00.000')");
  }
  void share(zarvo_graph::SuiteApp app, const std::string& content) {
    const auto file = zarvo_graph::ai_sharing::settings_path(path(), app);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_FALSE(tavo_core::file_io::write_file(file, content));
  }
};

}  // namespace zarvo_mcp::testing
