// vorn-open BUNDLE: starts the bundle's program, detached, and returns at once.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/process.h"

// Before starting anything, the program is taken to be "bin/vorn" inside BUNDLE, and it has to
// pass an execute-permission check; only then is it handed to start_detached, and this process
// exits 0 as soon as that call reports success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vorn-open BUNDLE\n", stderr);
    return 2;
  }
  const std::string program = (std::filesystem::path(argv[1]) / "bin" / "vorn").string();
  if (::access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "vorn-open: %s: no program to start\n", argv[1]);
    return 1;
  }
  auto pid = vorn::start_detached({program});
  if (!pid) {
    std::fprintf(stderr, "vorn-open: %s\n", pid.error().message.c_str());
    return 1;
  }
  return 0;
}
