// Clean: a test drives the fake desktop and the store's fixture.
#include "os/fake/fake_desktop.h"
#include "store/testing/store_fixture.h"
