/*
 * Allocates a test buffer whose edges catch stray accesses. With page protection, the bytes sit
 * between two inaccessible pages and are pushed against the one the caller picks, so a step over
 * that edge faults at once. On WASI, patterned guard areas take their place and are compared only
 * in the destructor.
 */
#include "tests/support/guarded_buffer.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__wasi__)
#include <cstdio>
#include <cstring>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace nitrate::testing {

#if defined(__wasi__)

// WebAssembly's linear memory has no protected pages: the buffer sits between
// two pages of a fixed pattern instead, checked when it goes, so any write
// past either edge fails the test. (A read past an edge cannot fault here.)
namespace {
constexpr size_t kGuard = 4096;
constexpr uint8_t kPattern = 0xA5;
}  // namespace

// The flush argument goes unused, since the guards touch both ends of the data whatever its size.
GuardedBuffer::GuardedBuffer(size_t size, Flush) : size_(size) {
    mappingSize_ = size + 2 * kGuard;
    mapping_ = new uint8_t[mappingSize_];
    std::memset(mapping_, kPattern, mappingSize_);
    data_ = mapping_ + kGuard;
}

GuardedBuffer::~GuardedBuffer() {
    for (size_t i = 0; i < mappingSize_; ++i) {
        if ((i < kGuard || i >= kGuard + size_) && mapping_[i] != kPattern) {
            std::fprintf(stderr, "a write %s the buffer's edge\n", i < kGuard ? "before" : "past");
            std::abort();
        }
    }
    delete[] mapping_;
}

#else

namespace {

size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

uint8_t* Map(size_t size) {
#if defined(_WIN32)
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
#endif
}

void Protect(uint8_t* page, size_t size) {
#if defined(_WIN32)
    DWORD old = 0;
    VirtualProtect(page, size, PAGE_NOACCESS, &old);
#else
    mprotect(page, size, PROT_NONE);
#endif
}

void Unmap(uint8_t* p, size_t size) {
#if defined(_WIN32)
    (void)size;
    // MEM_RELEASE demands a size of zero and the address that VirtualAlloc returned, hence the
    // unused size.
    VirtualFree(p, 0, MEM_RELEASE);
#else
    munmap(p, size);
#endif
}

}  // namespace

GuardedBuffer::GuardedBuffer(size_t size, Flush flush) : size_(size) {
    const size_t page = PageSize();
    // Rounds up to whole pages, as protection works by page: with 4096-byte pages, 5000 bytes get
    // a body of 8192, and zero bytes get none.
    const size_t body = (size + page - 1) / page * page;
    mappingSize_ = body + 2 * page;
    mapping_ = Map(mappingSize_);
    if (mapping_ == nullptr) throw std::bad_alloc();
    Protect(mapping_, page);
    Protect(mapping_ + page + body, page);
    // For 5000 bytes in a body of 8192, the data starts 3192 bytes in, so its end meets the guard
    // page exactly. The pointer is then only as aligned as the size allows.
    data_ = flush == Flush::AgainstEnd ? mapping_ + page + body - size : mapping_ + page;
}

GuardedBuffer::~GuardedBuffer() { Unmap(mapping_, mappingSize_); }

#endif

}  // namespace nitrate::testing
