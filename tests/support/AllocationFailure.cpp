#include "tests/support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_failAt{0};
std::atomic<size_t> g_count{0};
std::atomic<long long> g_live{0};

void* Allocate(size_t size) {
    ++g_count;
    size_t failAt = g_failAt.load();
    if (failAt != 0) {
        if (failAt == 1) {
            g_failAt = 0;
            throw std::bad_alloc();
        }
        g_failAt = failAt - 1;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    ++g_live;
    return block;
}

void Free(void* block) {
    if (block == nullptr) return;
    --g_live;
    std::free(block);
}

} // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }

namespace vyrtest {

void FailAllocationAt(size_t n) { g_failAt = n; }
bool FailingPending() { return g_failAt.load() != 0; }
size_t AllocationCount() { return g_count.load(); }
size_t LiveAllocations() { return static_cast<size_t>(g_live.load()); }

} // namespace vyrtest
