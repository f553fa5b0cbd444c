// Planted: another layer's internals, the fake desktop and a higher layer.
#include "platform/detail/state.h"
#include "store/detail/sqlite.h"
#include "os/fake/fake_desktop.h"
#include "input/theme.h"
