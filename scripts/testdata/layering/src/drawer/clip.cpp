// Planted: the board reaches the toast directly and includes the painter; the rest is fine.
#include "drawer/drawer.h"
#include "platform/toast.h"
#include "ui/paint/renderer.h"
#include "ui/app.h"
#include "input/text_input.h"
#include "store/store.h"
