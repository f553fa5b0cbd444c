// Planted: the UI core includes painting.
#include "ui/paint/renderer.h"
