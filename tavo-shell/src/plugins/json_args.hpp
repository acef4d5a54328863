#pragma once
// Reading the argument objects of shell operations.

#include <nlohmann/json.hpp>

#include <string>

namespace tavo_shell {

inline nlohmann::json parse_args(const std::string& text) {
  auto args = nlohmann::json::parse(text, nullptr, false);
  return args.is_object() ? args : nlohmann::json::object();
}

inline std::string text_of(const nlohmann::json& args, const char* key, std::string fallback = {}) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace tavo_shell
