#include "tavo_core/named_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "tavo_core/log.hpp"

namespace tavo_core {
namespace {

constexpr std::string_view kLogTarget = "tavo_core::named_thread";
// Linux keeps 15 bytes of a thread's name (16 with the terminator).
constexpr std::size_t kNameBytes = 15;

struct Launch {
  std::string name;
  std::function<void()> body;
};

std::string what_escaped() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void* run(void* raw) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(raw));
  ::pthread_setname_np(::pthread_self(), launch->name.substr(0, kNameBytes).c_str());
  try {
    launch->body();
  } catch (...) {
    log::error(kLogTarget, "panic in {}: {}", launch->name, what_escaped());
  }
  // The body's captures are released here, on the thread, before anyone is told it ended.
  try {
    launch.reset();
  } catch (...) {
    log::error(kLogTarget, "panic while releasing a thread's body: {}", what_escaped());
  }
  return nullptr;
}

}  // namespace

Result<NamedThread, std::string> NamedThread::start_function(std::string name, std::function<void()> body,
                                                             Options options) {
  pthread_attr_t attr;
  if (const int rc = ::pthread_attr_init(&attr); rc != 0) return err(std::string(std::strerror(rc)));
  if (options.stack_bytes != 0) {
    if (const int rc = ::pthread_attr_setstacksize(&attr, options.stack_bytes); rc != 0) {
      ::pthread_attr_destroy(&attr);
      return err(std::string(std::strerror(rc)));
    }
  }
  auto launch = std::make_unique<Launch>(Launch{name, std::move(body)});
  NamedThread thread;
  const int rc = ::pthread_create(&thread.id_, &attr, run, launch.get());
  ::pthread_attr_destroy(&attr);
  if (rc != 0) return err(std::string(std::strerror(rc)));
  launch.release();  // the thread owns it now
  thread.running_ = true;
  thread.name_ = std::move(name);
  return thread;
}

NamedThread::NamedThread(NamedThread&& other) noexcept
    : id_(other.id_), running_(std::exchange(other.running_, false)), name_(std::move(other.name_)) {}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
  if (this != &other) {
    join();
    id_ = other.id_;
    running_ = std::exchange(other.running_, false);
    name_ = std::move(other.name_);
  }
  return *this;
}

bool NamedThread::is_current() const { return running_ && ::pthread_equal(id_, ::pthread_self()) != 0; }

void NamedThread::join() {
  if (!running_) return;
  running_ = false;
  if (::pthread_equal(id_, ::pthread_self()) != 0) {
    // Let go inside its own body, which cannot wait for itself: the body is on its way out,
    // and the system reclaims the thread when it ends.
    ::pthread_detach(id_);
    return;
  }
  ::pthread_join(id_, nullptr);
}

}  // namespace tavo_core
