#pragma once

// Counts heap allocations in the binary it is linked into (a benchmark or a
// test): every global operator new bumps the counter, so a benchmark can
// report allocations per iteration and a test can show that a path allocates
// nothing. A library of its own, so that the replaced operators are not
// inlined into their callers.

#include <cstdint>

namespace vandrel::testing {

uint64_t AllocationCount();

}
