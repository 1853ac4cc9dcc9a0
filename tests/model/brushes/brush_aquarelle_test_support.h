#pragma once

// The brush rig lives in tests/support (target tavrine_test_fixtures); this name stays for the tests
// that include it from here.
#include "brush_aquarelle_rig.h"
