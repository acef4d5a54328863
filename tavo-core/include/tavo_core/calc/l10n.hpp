#pragma once
// Filling of catalogue templates. The catalogues use printf-style placeholders ("%@",
// "%lld", optionally positional as "%2$@"); the caller renders every argument as text first.

#include <string>
#include <string_view>
#include <vector>

namespace tavo_core::calc::l10n {

// Replaces each placeholder of `template_text` by its argument: "%@", "%lld", "%ld", "%d",
// "%u", "%llu" and "%lu" take the next argument, "%N$..." takes argument N (from 1);
// "%%" gives "%". A missing argument gives nothing; any other "%" sequence stays as written.
std::string format_placeholders(std::string_view template_text, const std::vector<std::string>& args);

// Where a filler reads a template differently from the catalogue texts' own reading.
struct PlaceholderRules {
  // The native surfaces: "%i" is a placeholder too, and "%0$" names the first argument
  // (without moving the sequential counter).
  bool fill_percent_i = false;
  bool zero_position_is_first = false;
  // The report texts: the conversion is any number of "l" and one of "@", "d", "f", "i", "s";
  // "%0$" takes the next argument without moving the counter, and a position too large to
  // read names no argument.
  bool report_conversions = false;
};
std::string format_placeholders(std::string_view template_text, const std::vector<std::string>& args,
                                PlaceholderRules rules);

}  // namespace tavo_core::calc::l10n
