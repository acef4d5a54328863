// The program as `tavo` is, but with the services start and the periodic workers left out:
// the floor beside which the idle-CPU benchmark measures what the services cost.

#include <unistd.h>

#include <string>
#include <vector>

#include "program_parts.hpp"
#include "tavo_app/program/entry.hpp"
#include "tavo_app/startup/run.hpp"

int main(int argc, char** argv) {
  return tavo_app::entry::main_entry(argc, argv, [](int n, char** v) {
    std::vector<std::string> args(v, v + n);
    char cwd[4096];
    const std::string working_dir = ::getcwd(cwd, sizeof cwd) ? cwd : "";
    tavo_app::StartupParts parts = tavo_app::program::parts(args);
    parts.start_services = nullptr;
    parts.start_workers = nullptr;
    return tavo_app::run(args, working_dir, std::move(parts));
  });
}
