#include "ipc/json_text.hpp"

#include "tavo_core/json_reader.hpp"

namespace tavo_app::ipc::json_text {

namespace {

namespace reader = tavo_core::json_reader;

// The reader's own wording of what the parser met.
std::string syntax_message(const reader::Failure& failure) {
  const std::string_view what = failure.parser_message;
  if (failure.at_end) return "EOF while parsing a value";
  if (what.find("expected end of input") != std::string_view::npos) return "trailing characters";
  if (what.find("ill-formed UTF-8") != std::string_view::npos) return "invalid UTF-8 in a string";
  if (what.find("invalid string") != std::string_view::npos) return "invalid string";
  if (what.find("invalid number") != std::string_view::npos || what.find("invalid literal") != std::string_view::npos) {
    return "expected value";
  }
  return "syntax error";
}

std::string failure_message(const reader::Failure& failure) {
  switch (failure.kind) {
    case reader::Failure::Kind::duplicate_key: return "duplicate field `" + failure.key + "`";
    case reader::Failure::Kind::too_deep: return "recursion limit exceeded";
    case reader::Failure::Kind::syntax: break;
  }
  return syntax_message(failure);
}

}  // namespace

std::string position_suffix(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column == 0 ? 1 : column);
}

tavo_core::Result<json_fields::Tree, std::string> parse(std::string_view text) {
  if (text.size() > kMaxBytes) return tavo_core::err("input is too large (" + std::to_string(text.size()) + " bytes)" + position_suffix(text, 0));
  // Only what a record decodes counts against the depth: a skipped member may nest deeper.
  const reader::Options options{kMaxDepth - 1, reader::DeepValues::mark, /*refuse_duplicate_keys=*/true};
  auto tree = reader::read(text, options);
  if (!tree) return tavo_core::err(failure_message(tree.error()) + position_suffix(text, tree.error().offset + 1));
  return std::move(tree).value();
}

}  // namespace tavo_app::ipc::json_text
