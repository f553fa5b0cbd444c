// Planted: a tool includes the store.
#include "links.h"
#include "base/fd.h"
#include "store/store.h"
