#pragma once

#include "base/win/Handles.h"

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

    // Frees the block and takes a new one of capacity bytes, empty and not failed
    // unless the allocation fails.
    bool Reset(size_t capacity) noexcept;

    // Grows the block until the bytes fit.
    bool Append(const void* bytes, size_t count) noexcept;
    // Room for count more bytes at the end, to be filled and then committed;
    // null when the block cannot grow (the record is failed).
    char* Reserve(size_t count) noexcept;
    void Commit(size_t count) noexcept { end_ += count; }
    void Release() noexcept;
    // Marks the record as lost, as a failed allocation does.
    void MarkFailed() noexcept { failed_ = true; }

    // The whole block, for text written into it before the record is built
    // around that text.
    char* Block() const noexcept { return static_cast<char*>(block_.Get()); }
    // Lets the still empty record begin offset bytes into the block.
    void StartAt(size_t offset) noexcept;

    bool Failed() const noexcept { return failed_; }
    const char* Data() const noexcept { return begin_; }
    size_t Size() const noexcept { return static_cast<size_t>(end_ - begin_); }
    // Bytes from the record's first byte to the end of the block.
    size_t Capacity() const noexcept { return capacity_; }

private:
    VyrWin::HeapBlock block_;
    char* begin_ = nullptr;
    char* end_ = nullptr;
    size_t capacity_ = 0;
    bool failed_ = false;
};

} // namespace VyrBase
