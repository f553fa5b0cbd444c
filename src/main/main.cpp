// The program entry of Vorn.

#include <cstdio>

#include "base/process.h"
#include "store/data_dir.h"

int main() {
  vorn::ignore_sigpipe();
  const auto dir = vorn::store::data_dir();
  std::printf("vorn: data directory %s\n", dir.c_str());
  return 0;
}
