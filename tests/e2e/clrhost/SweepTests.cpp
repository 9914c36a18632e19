#include "tests/e2e/clrhost/ClrLaunch.h"
