// Clean: the helper's tests may use base.
#include "base/process.h"
#include "base/testing/matchers.h"
