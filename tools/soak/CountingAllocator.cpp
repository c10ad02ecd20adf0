// The soak program's heap: every allocation and release goes to the C library as usual, and
// those made on a thread while it is inside the plug-in's processBlock are counted. The
// operators new and delete and the C allocation functions are replaced in the executable, so
// the module loaded at run time binds its own calls to these as well.

#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// A per-thread flag, so only calls made on a marked thread count. The two totals are shared by all
// threads, and relaxed increments suffice because only the sums are read.
thread_local bool inProcess = false;
std::atomic<long long> allocations { 0 };
std::atomic<long long> releases { 0 };

inline void countAllocation() noexcept
{
    if (inProcess)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

// Releasing a null pointer is not counted, since free(nullptr) does nothing.
inline void countRelease (void* p) noexcept
{
    if (inProcess && p != nullptr)
        releases.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace CountingAllocator
{
void setInProcess (bool on) noexcept { inProcess = on; }
long long allocationCount() noexcept { return allocations.load(); }
long long releaseCount() noexcept { return releases.load(); }
} // namespace CountingAllocator

extern "C"
{
// The C library's own entry points. Forwarding to these instead of malloc and free keeps the
// replacements below from calling themselves.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

// Counted as one allocation whatever it does, whether it grows, shrinks or is passed a null
// pointer.
void* realloc (void* p, size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    countRelease (p);
    __libc_free (p);
}
}

namespace
{
// A zero-size request is raised to one byte, so each successful new returns its own non-null
// pointer. A failure throws std::bad_alloc, as a throwing operator new must.
void* allocate (std::size_t size)
{
    countAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    // The requested alignment is passed on to memalign, and zero sizes are raised to one byte here
    // too.
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    countRelease (p);
    __libc_free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// The nothrow forms reuse the throwing path and turn std::bad_alloc into a null return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

// Every form of delete, sized, aligned or nothrow, ends in release. Size and alignment are ignored
// because the C library frees by pointer alone.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
