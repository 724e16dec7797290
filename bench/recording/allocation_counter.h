// Counts every allocation of the benchmark program (operator new is replaced
// in allocation_counter.cpp), so a benchmark can show that its timed loop
// allocates nothing per byte.
#pragma once

#include <cstddef>

namespace trelvani {

// Allocations made by the program so far.
std::size_t AllocationCount();

}  // namespace trelvani
