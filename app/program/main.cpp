// The desktop application `tavo`: the build information, or the run function with the parts
// this program has so far.

#include <unistd.h>

#include <nlohmann/json.hpp>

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
    return tavo_app::run(args, working_dir, tavo_app::program::parts(args));
  });
}
