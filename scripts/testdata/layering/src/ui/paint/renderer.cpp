// Planted: painting includes the backend; the core is fine.
#include "ui/window.h"
#include "ui/headless/headless.h"
