#include "TestHome.h"

// Every test in this binary runs with a temporary HOME (see TestHome.h).
static const bool homeIsolated = TestHome::isolateProcess();
