// Stands in for the program when it is started again: writes each descriptor it was started
// with as "number target" on a line to the file that VANTOMA_FD_REPORT names, then ends.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  // Listed before anything else is opened; the listing's own descriptor is left out.
  std::string listing;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 1;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(dir)) continue;
    char target[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    listing += name + ' ' + std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0) + '\n';
  }
  closedir(dir);

  const char* report = std::getenv("VANTOMA_FD_REPORT");
  if (report == nullptr) return 1;
  // Renamed into place, so that the test never reads half of it.
  const std::string part = std::string(report) + ".part";
  std::FILE* out = std::fopen(part.c_str(), "we");
  if (out == nullptr) return 1;
  const bool written = std::fputs(listing.c_str(), out) >= 0;
  if (std::fclose(out) != 0 || !written) return 1;
  return std::rename(part.c_str(), report) == 0 ? 0 : 1;
}
