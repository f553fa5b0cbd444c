// Planted: the UI core includes the SDL backend.
#include "ui/sdl/sdl_platform.h"
