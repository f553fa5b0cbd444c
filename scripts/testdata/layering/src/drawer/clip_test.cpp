// Clean: a test of the board may use the headless app and the store's fixture.
#include "ui/headless/test_app.h"
#include "store/testing/store_fixture.h"
#include "drawer/testing/drawer_fixture.h"
