// Stands in for a newly installed program: writes its arguments, one a line, to the file that
// TAVO_RECORD_ARGS_FILE names, and how many descriptors above 2 it was handed.

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* path = std::getenv("TAVO_RECORD_ARGS_FILE");
  if (path == nullptr) return 2;
  int inherited = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    const int own = dirfd(fds);
    while (dirent* entry = readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] != '.' && fd > 2 && fd != own) ++inherited;
    }
    closedir(fds);
  }
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return 3;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fprintf(out, "inherited:%d\n", inherited);
  std::fclose(out);
  return 0;
}
