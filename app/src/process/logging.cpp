#include "tavo_app/process/logging.hpp"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <typeinfo>

#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::logging {

namespace {

constexpr std::string_view kLogTarget = "tavo_app";

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::terminate_handler g_previous = nullptr;

std::string process_name() {
  auto comm = tavo_core::file_io::read_file("/proc/self/comm");
  if (!comm) return {};
  std::string name = *comm;
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

std::string current_exception_text() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "(no message)";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "(no message)";
  } catch (...) {
    return "(no message)";
  }
}

std::string backtrace_text() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += fmt::format("{:4}: {}", i, symbols ? symbols[i] : "?");
    if (i + 1 < count) text += "\n";
  }
  std::free(symbols);
  return text;
}

[[noreturn]] void on_terminate() {
  // C++ keeps no throw location with an exception; the report says so.
  tavo_core::log::error(kLogTarget, "panic in thread '{}' at {}: {}\n{}", thread_name_for_report(), "unknown location",
                        current_exception_text(), backtrace_text());
  if (g_previous) g_previous();
  std::abort();
}

}  // namespace

tavo_core::log::Filter filter_from(const std::optional<std::string>& tavo_log) {
  if (tavo_log) {
    if (auto filter = tavo_core::log::Filter::parse(*tavo_log)) return *filter;
  }
  return *tavo_core::log::Filter::parse("info");
}

bool colour_from(const std::optional<std::string>& no_color) {
  return !no_color || no_color->empty() || !tavo_core::unicode::is_valid_utf8(*no_color);
}

void init_logging(const paths::AppPaths& paths) {
  std::error_code ignored;
  std::filesystem::create_directories(paths.logs_dir(), ignored);
  (void)tavo_core::file_io::rotate_file_if_larger(paths.log_file(), kRotateThreshold);
  tavo_core::log::Pipeline pipeline;
  pipeline.file = std::fopen(paths.log_file().c_str(), "ae");  // append, close on exec
  pipeline.filter = filter_from(env("TAVO_LOG"));
  pipeline.colour = colour_from(env("NO_COLOR"));
  (void)tavo_core::log::install(std::move(pipeline));
}

void install_panic_report() { g_previous = std::set_terminate(on_terminate); }

std::string thread_name_for_report() {
  if (::syscall(SYS_gettid) == ::getpid()) return "main";
  char name[32] = {0};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "unnamed";
  // A thread that was never named carries the process's name.
  if (process_name() == name) return "unnamed";
  return name;
}

}  // namespace tavo_app::logging
