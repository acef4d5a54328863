#pragma once
// The process locale of a German desktop, as GTK sets it from the environment: "," is the
// decimal mark of every locale-aware C number function while the object lives.

#include <clocale>
#include <cstdlib>
#include <string>

namespace tavo_testing {

class GermanNumbers {
 public:
  GermanNumbers() {
    const char* before = std::setlocale(LC_ALL, nullptr);
    if (before != nullptr) before_ = before;
    // The build compiles the locale into its own folder (TAVO_TEST_LOCALES).
    ::setenv("LOCPATH", TAVO_TEST_LOCALES, 1);
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanNumbers() {
    std::setlocale(LC_ALL, before_.c_str());
    ::unsetenv("LOCPATH");
  }
  GermanNumbers(const GermanNumbers&) = delete;
  GermanNumbers& operator=(const GermanNumbers&) = delete;

  // Whether the locale is in force, so a test can assert it instead of passing vacuously.
  bool active() const { return active_; }

 private:
  std::string before_ = "C";
  bool active_ = false;
};

}  // namespace tavo_testing
