// Clean: TestApp is test support and may use every part.
#include "ui/headless/test_app.h"
#include "ui/paint/renderer.h"
