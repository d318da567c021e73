#pragma once

// Helpers that only prefetch have no visible effect, so the compiler may treat them as pure and
// drop calls to them whole before inlining them; forcing them inline keeps the hints in place.
#if defined(__GNUC__) || defined(__clang__)
#define KELO_PREFETCH_INLINE [[gnu::always_inline]] inline
#else
#define KELO_PREFETCH_INLINE inline
#endif

namespace Kelo
{

/// Asks the processor to start loading the cache line holding p, for a read soon after. A hint:
/// it never faults and changes no result.
KELO_PREFETCH_INLINE void Prefetch(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

} // namespace Kelo
