#include "base/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vorn {

void fatal(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  // write(2) directly: the message must get out even when stdio is in a bad state.
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::exit(1);
}

}  // namespace vorn
