#pragma once

#include <cstddef>

namespace vyrtest {

// Test-only global operator new: the n-th allocation from now (1-based)
// throws std::bad_alloc; 0 switches failing off.
void FailAllocationAt(size_t n);

// True while a failure set with FailAllocationAt has not happened yet.
bool FailingPending();

// Allocations and frees made through operator new/delete since the process began.
size_t AllocationCount();
size_t LiveAllocations();

} // namespace vyrtest
