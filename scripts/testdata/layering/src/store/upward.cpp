// Planted: the store reaches up into the UI layer.
#include "store/store.h"
#include "ui/app.h"
