#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_compact_panel(ui::Window&, Context&) {
  // Filled by the compact panel work.
  return {};
}

}  // namespace vorn::app
