#pragma once
// The last size of each work window between runs: "window-sizes.json", one member per window
// label in the labels' byte order, each {"width":…,"height":…} in logical units, written
// without white space. The caller owns the file's place and when it is read and written; these
// functions keep no state and take no lock (two processes writing at once: the later wins).
// Any thread may call them; reading and writing block on the file.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "tavo_core/result.hpp"

namespace zarvo_support::window_sizes {

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// By window label, in the labels' byte order.
using WindowSizes = std::map<std::string, Size>;

// Both lengths finite and above zero.
bool is_valid(const Size& size);

struct StoreError {
  enum class Kind {
    io,              // the file system's error, in `code`
    invalid_data,    // the text is no store
    unexpected_end,  // the text ends inside a value (an empty file too)
  };
  Kind kind = Kind::io;
  std::error_code code;
  std::string message;  // the decoder's text, or the file system's
};

// The store's text: {} when empty; numbers in their shortest form, a whole number with ".0".
std::string store_text(const WindowSizes& sizes);

// The sizes of a store's text. White space between elements, a size's members in either order
// and members of a size other than its two are taken; a label given twice keeps its later size.
// Not an object, a size that is no object, a width or height missing, twice or not a number, or
// anything but white space after the object: invalid_data; a text cut short: unexpected_end.
tavo_core::Result<WindowSizes, StoreError> decode_store(std::string_view text);

// The file's sizes; none when it does not exist. Any other failure is the error: an unreadable
// or undecodable file is never read as an empty store.
tavo_core::Result<WindowSizes, StoreError> read_json_store_or_default(const std::filesystem::path& file);

// Creates the file's folder when missing, then replaces the file with the sizes' text in one
// step; on failure the old file keeps its content.
tavo_core::Result<void, StoreError> write_json_store(const std::filesystem::path& file, const WindowSizes& sizes);

// Sets the label's size unless the new one is not valid, or the stored one is valid and both
// lengths lie within 2.0 of it (inclusive). Whether the map changed.
bool record_window_size(WindowSizes& sizes, std::string_view label, double width, double height);

}  // namespace zarvo_support::window_sizes
