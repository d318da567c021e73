#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Replaces the global allocation functions of the test program so that tests can check that a
// code path allocates nothing. Kept in its own file so the compiler does not pair these with
// inlined callers.
namespace
{
std::atomic<long> allocationCount{0};
}

long AllocationCount()
{
    return allocationCount.load();
}

void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
