#pragma once
// The parts the program starts the application with until their own subsystems exist: the
// pages it serves (with the test pages under automation), the snapshot builder and failure
// alerts in the log.

#include <string>
#include <vector>

#include "tavo_app/startup/run.hpp"

namespace tavo_app::program {

StartupParts parts(const std::vector<std::string>& args);

}  // namespace tavo_app::program
