#pragma once
// The parts the program starts the application with until their own subsystems exist: the
// pages it serves, the snapshot builder, failure alerts in the log, and the main window
// (with the test pages and the mini window under automation).

#include <string>
#include <vector>

#include "tavo_app/run.hpp"

namespace tavo_app::program {

StartupParts parts(const std::vector<std::string>& args);

}  // namespace tavo_app::program
