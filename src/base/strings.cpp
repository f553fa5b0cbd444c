#include "base/strings.h"

namespace vorn::detail {

void append_piece(std::string& out, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace vorn::detail
