// Planted: the pinned notes reach the fake desktop and the headless backend; the rest is fine.
#include "pin/pin.h"
#include "os/fake/fake_desktop.h"
#include "ui/headless/headless.h"
#include "os/app_windows.h"
#include "platform/system_helpers.h"
#include "input/text_input.h"
#include "ui/app.h"
