#include "RecordBuffer.h"

#include <windows.h>

#include <cstring>

namespace VyrBase {

RecordBuffer::RecordBuffer(size_t capacity) noexcept {
    if (capacity == 0) return;
    begin_ = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, capacity));
    if (begin_ == nullptr) {
        failed_ = true;
        return;
    }
    end_ = begin_;
    capacity_ = capacity;
}

RecordBuffer::~RecordBuffer() { Release(); }

void RecordBuffer::Release() noexcept {
    if (begin_ != nullptr) HeapFree(GetProcessHeap(), 0, begin_);
    begin_ = end_ = nullptr;
    capacity_ = 0;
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
        char* grown = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, capacity));
        if (grown == nullptr) {
            failed_ = true;
            return nullptr;
        }
        if (used != 0) std::memcpy(grown, begin_, used);
        if (begin_ != nullptr) HeapFree(GetProcessHeap(), 0, begin_);
        begin_ = grown;
        end_ = grown + used;
        capacity_ = capacity;
    }
    return end_;
}

} // namespace VyrBase
