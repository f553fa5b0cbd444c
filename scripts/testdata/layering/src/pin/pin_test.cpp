// Clean: a test of the pinned notes may use the headless app and its own fixture.
#include "ui/headless/test_app.h"
#include "pin/testing/pin_fixture.h"
