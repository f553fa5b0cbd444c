// Planted: the helper program includes a layer of src/.
#include "dictate/cli.h"
#include "base/process.h"
