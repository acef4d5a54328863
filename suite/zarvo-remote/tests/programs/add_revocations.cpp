// Changes the shared pairings file many times by the change protocol, as another application
// of the suite would at the same moment: each change adds one revocation
// "<prefix>-<n>". Arguments: shared folder, prefix, count. Exits 1 at the first failure.
#include <cstdio>
#include <string>

#include "zarvo_remote/companion/shared_pairings.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  zarvo_remote::companion::SharedPairings companion(argv[1], zarvo_remote::wire::AppId::pelu);
  const std::string prefix = argv[2];
  const int count = std::stoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    auto changed = companion.change_shared_pairings([&](zarvo_remote::pairing::SuiteFile& file) {
      file.revoked.push_back({prefix + "-" + std::to_string(i), i});
    });
    if (!changed) {
      std::fprintf(stderr, "%s\n", changed.error().c_str());
      return 1;
    }
  }
  return 0;
}
