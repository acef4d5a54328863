#include "zarvo_support/window_sizes.hpp"

#include <cmath>
#include <utility>

#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"

namespace zarvo_support::window_sizes {
namespace {

constexpr double kTolerance = 2.0;

StoreError invalid(std::string message) {
  return StoreError{StoreError::Kind::invalid_data, std::make_error_code(std::errc::invalid_argument),
                    std::move(message)};
}

StoreError io_error(std::error_code code) { return StoreError{StoreError::Kind::io, code, code.message()}; }

// "line L, column C" (both from 1) of a byte offset of the text.
std::string position_of(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

const char* type_name(const tavo_core::json_reader::Tree& value) {
  if (value.is_object()) return "a map";
  if (value.is_array()) return "a sequence";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  return "a number";
}

tavo_core::Result<Size, StoreError> decode_size(const std::string& label, const tavo_core::json_reader::Tree& value) {
  if (!value.is_object()) return tavo_core::err(invalid("invalid type: " + std::string(type_name(value)) +
                                                        ", expected a size for \"" + label + "\""));
  Size size;
  for (const char* field : {"width", "height"}) {
    auto it = value.find(field);
    if (it == value.end()) return tavo_core::err(invalid("missing field `" + std::string(field) + "` for \"" + label + "\""));
    if (!it->is_number())
      return tavo_core::err(invalid("invalid type: " + std::string(type_name(*it)) + ", expected a number for `" +
                                    field + "` of \"" + label + "\""));
    (field[0] == 'w' ? size.width : size.height) = it->get<double>();
  }
  return size;
}

}  // namespace

bool is_valid(const Size& size) {
  return std::isfinite(size.width) && size.width > 0 && std::isfinite(size.height) && size.height > 0;
}

std::string store_text(const WindowSizes& sizes) {
  std::string out = "{";
  for (const auto& [label, size] : sizes) {
    if (out.size() > 1) out += ',';
    tavo_core::json_writer::append_string(out, label);
    out += R"(:{"width":)";
    tavo_core::json_writer::append_double(out, size.width);
    out += R"(,"height":)";
    tavo_core::json_writer::append_double(out, size.height);
    out += '}';
  }
  out += '}';
  return out;
}

tavo_core::Result<WindowSizes, StoreError> decode_store(std::string_view text) {
  namespace reader = tavo_core::json_reader;
  // A size's field given twice makes the store undecodable, while a label given twice keeps its
  // later size: the strict read finds the first case, a repeated label reads again leniently.
  auto tree = reader::read(text, {.refuse_duplicate_keys = true});
  if (!tree && tree.error().kind == reader::Failure::Kind::duplicate_key &&
      tree.error().key != "width" && tree.error().key != "height") {
    tree = reader::read(text);
  }
  if (!tree) {
    const auto& failure = tree.error();
    if (failure.kind == reader::Failure::Kind::duplicate_key)
      return tavo_core::err(invalid("duplicate field `" + failure.key + "` at " + position_of(text, failure.offset)));
    const std::string message =
        failure.parser_message.empty() ? "invalid JSON at " + position_of(text, failure.offset) : failure.parser_message;
    if (failure.at_end)
      return tavo_core::err(StoreError{StoreError::Kind::unexpected_end,
                                       std::make_error_code(std::errc::invalid_argument), message});
    return tavo_core::err(invalid(message));
  }
  if (!tree->is_object())
    return tavo_core::err(invalid("invalid type: " + std::string(type_name(*tree)) + ", expected a map"));
  WindowSizes sizes;
  for (const auto& [label, value] : tree->items()) {
    TAVO_ASSIGN_OR_RETURN(auto size, decode_size(label, value));
    sizes.insert_or_assign(label, size);
  }
  return sizes;
}

tavo_core::Result<WindowSizes, StoreError> read_json_store_or_default(const std::filesystem::path& file) {
  auto text = tavo_core::file_io::read_file(file);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return WindowSizes{};
    return tavo_core::err(io_error(text.error()));
  }
  return decode_store(*text);
}

tavo_core::Result<void, StoreError> write_json_store(const std::filesystem::path& file, const WindowSizes& sizes) {
  if (file.has_parent_path()) {
    std::error_code failed;
    std::filesystem::create_directories(file.parent_path(), failed);
    if (failed) return tavo_core::err(io_error(failed));
  }
  if (auto written = tavo_core::file_io::write_file_atomically(file, store_text(sizes)); !written)
    return tavo_core::err(io_error(written.error()));
  return tavo_core::ok;
}

bool record_window_size(WindowSizes& sizes, std::string_view label, double width, double height) {
  const Size next{width, height};
  if (!is_valid(next)) return false;
  auto it = sizes.find(std::string(label));
  if (it != sizes.end() && is_valid(it->second) && std::fabs(width - it->second.width) <= kTolerance &&
      std::fabs(height - it->second.height) <= kTolerance) {
    return false;
  }
  sizes.insert_or_assign(std::string(label), next);
  return true;
}

}  // namespace zarvo_support::window_sizes
