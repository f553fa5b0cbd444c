// Clean: lower layers, in order.
#include "input/text_input.h"
#include "markdown/markdown.h"
#include "ui/app.h"
#include "base/utf8.h"
