#pragma once

// Counts heap allocations in the benchmark binary: every global operator new
// bumps the counter, so a benchmark can report allocations per iteration.

#include <cstdint>

namespace bench {

uint64_t AllocationCount();

}
