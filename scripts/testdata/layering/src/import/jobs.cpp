// Planted: test support in a program file.
#include "store/testing/store_fixture.h"
