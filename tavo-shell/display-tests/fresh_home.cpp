// The display tests run the toolkit and the web engine in this process: before any test, the
// process gets a fresh home, so neither writes into the real one.

#include <gtest/gtest.h>

#include <memory>

#include "tavo_testing/fresh_home.hpp"

namespace {

class FreshHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<tavo_testing::FreshHome>();
    home_->export_to_environment();
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<tavo_testing::FreshHome> home_;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new FreshHomeEnvironment);

}  // namespace
