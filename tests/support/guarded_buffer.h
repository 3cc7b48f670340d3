#pragma once

#include <cstddef>
#include <cstdint>

namespace nitrate::testing {

// A buffer placed flush against an inaccessible page, so that any read or
// write past the chosen edge faults at once.
class GuardedBuffer {
public:
    enum class Flush { AgainstEnd, AgainstStart };

    explicit GuardedBuffer(size_t size, Flush flush = Flush::AgainstEnd);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace nitrate::testing
