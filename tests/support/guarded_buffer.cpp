#include "tests/support/guarded_buffer.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace nitrate::testing {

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
    VirtualFree(p, 0, MEM_RELEASE);
#else
    munmap(p, size);
#endif
}

}  // namespace

GuardedBuffer::GuardedBuffer(size_t size, Flush flush) : size_(size) {
    const size_t page = PageSize();
    const size_t body = (size + page - 1) / page * page;
    mappingSize_ = body + 2 * page;
    mapping_ = Map(mappingSize_);
    if (mapping_ == nullptr) throw std::bad_alloc();
    Protect(mapping_, page);
    Protect(mapping_ + page + body, page);
    data_ = flush == Flush::AgainstEnd ? mapping_ + page + body - size : mapping_ + page;
}

GuardedBuffer::~GuardedBuffer() { Unmap(mapping_, mappingSize_); }

}  // namespace nitrate::testing
