// Clean: the SDL backend paints with the painting part; planted: it includes
// the headless backend.
#include "ui/paint/renderer.h"
#include "ui/headless/headless.h"
