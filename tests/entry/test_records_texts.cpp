#include "tests/entry/records_fixture.h"
