#pragma once
// Logging set-up of the application: one pipeline to standard output and to logs/tavo.log
// in the data folder, filtered by TAVO_LOG, coloured unless NO_COLOR is set; and the panic
// report that writes a fatal error with its backtrace into that pipeline.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_app/process/paths.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::logging {

inline constexpr std::uintmax_t kRotateThreshold = 5'242'880;

// The filter of a TAVO_LOG value: "info" when unset or not a valid directive list.
tavo_core::log::Filter filter_from(const std::optional<std::string>& tavo_log);
// Colours stay on unless NO_COLOR is set to a non-empty text.
bool colour_from(const std::optional<std::string>& no_color);

// Creates the log folder, rotates a log file larger than 5 MiB to tavo.log.1, opens the file
// for appending and installs the pipeline; no failure stops it (the console always works).
void init_logging(const paths::AppPaths& paths);

// Installs the panic report before the previous termination handler: an uncaught exception
// or a call of std::terminate logs "panic in thread '<name>' at <location>: <message>" and the
// backtrace at ERROR (target tavo_app), then the previous handler runs.
void install_panic_report();

// The thread's name for the report: "main" for the main thread, "unnamed" for a thread
// that was never named.
std::string thread_name_for_report();

}  // namespace tavo_app::logging
