#pragma once

// Counts every heap allocation of the test binary, so a test can show that
// processing allocates nothing. In a file of its own: the replaced operators
// must not be inlined into their callers.

#include <cstdint>

uint64_t AllocationCount();
