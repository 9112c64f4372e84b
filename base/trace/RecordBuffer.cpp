#include "base/trace/RecordBuffer.h"

#include <windows.h>

#include <cstring>
#include <utility>

namespace VyrBase {

RecordBuffer::RecordBuffer(size_t capacity) noexcept { Reset(capacity); }

RecordBuffer::~RecordBuffer() { Release(); }

bool RecordBuffer::Reset(size_t capacity) noexcept {
    Release();
    failed_ = false;
    if (capacity == 0) return true;
    block_.Reset(HeapAlloc(GetProcessHeap(), 0, capacity));
    if (!block_.Valid()) {
        failed_ = true;
        return false;
    }
    begin_ = end_ = Block();
    capacity_ = capacity;
    return true;
}

void RecordBuffer::Release() noexcept {
    block_.Reset();
    begin_ = end_ = nullptr;
    capacity_ = 0;
}

void RecordBuffer::StartAt(size_t offset) noexcept {
    char* const block = Block();
    if (block == nullptr || begin_ != end_ || offset > capacity_ + static_cast<size_t>(begin_ - block)) return;
    capacity_ += static_cast<size_t>(begin_ - block);
    begin_ = end_ = block + offset;
    capacity_ -= offset;
}

bool RecordBuffer::Append(const void* bytes, size_t count) noexcept {
    char* room = Reserve(count);
    if (room == nullptr) return false;
    if (count != 0) std::memcpy(room, bytes, count);
    end_ += count;
    return true;
}

char* RecordBuffer::Reserve(size_t count) noexcept {
    if (failed_) return nullptr;
    const size_t used = Size();
    if (count > capacity_ - used) {
        size_t capacity = capacity_ == 0 ? 64 : capacity_;
        while (count > capacity - used) {
            if (capacity > static_cast<size_t>(-1) / 2) {
                failed_ = true;
                return nullptr;
            }
            capacity *= 2;
        }
        VyrWin::HeapBlock grownBlock(HeapAlloc(GetProcessHeap(), 0, capacity));
        if (!grownBlock.Valid()) {
            failed_ = true;
            return nullptr;
        }
        char* const grown = static_cast<char*>(grownBlock.Get());
        if (used != 0) std::memcpy(grown, begin_, used);
        // The old block goes only after its bytes were copied.
        block_ = std::move(grownBlock);
        begin_ = grown;
        end_ = grown + used;
        capacity_ = capacity;
    }
    return end_;
}

} // namespace VyrBase
