// Planted: the backend includes TestApp.
#include "ui/headless/test_app.h"
