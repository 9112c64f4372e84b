#pragma once

#include <cstddef>

namespace VyrBase {

// Bytes of one trace record in a process-heap block. A failed allocation
// leaves the buffer failed: appends are dropped and the record is not sent.
class RecordBuffer {
public:
    explicit RecordBuffer(size_t capacity) noexcept;
    ~RecordBuffer();
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // Grows the block until the bytes fit.
    bool Append(const void* bytes, size_t count) noexcept;
    // Room for count more bytes at the end, to be filled and then committed;
    // null when the block cannot grow (the record is failed).
    char* Reserve(size_t count) noexcept;
    void Commit(size_t count) noexcept { end_ += count; }
    void Release() noexcept;
    // Marks the record as lost, as a failed allocation does.
    void MarkFailed() noexcept { failed_ = true; }

    bool Failed() const noexcept { return failed_; }
    const char* Data() const noexcept { return begin_; }
    size_t Size() const noexcept { return static_cast<size_t>(end_ - begin_); }
    size_t Capacity() const noexcept { return capacity_; }

private:
    char* begin_ = nullptr;
    char* end_ = nullptr;
    size_t capacity_ = 0;
    bool failed_ = false;
};

} // namespace VyrBase
