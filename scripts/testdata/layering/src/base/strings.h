// Clean: a layer includes itself.
#include "base/utf8.h"
