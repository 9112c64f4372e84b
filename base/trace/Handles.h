#pragma once

#include <windows.h>

namespace VyrBase {

// Owns a kernel handle (a file, a token); INVALID_HANDLE_VALUE or null when empty.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : handle_(handle) {}
    ~FileHandle() {
        if (Valid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

// Owns an open registry key.
class RegKey {
public:
    RegKey() noexcept = default;
    ~RegKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    bool Open(HKEY parent, const wchar_t* name, REGSAM access) noexcept {
        return Open(parent, name, 0, access) == ERROR_SUCCESS;
    }
    // With RegOpenKeyExW's options; the registry's code. Empty on failure.
    LSTATUS Open(HKEY parent, const wchar_t* name, DWORD options, REGSAM access) noexcept {
        const LSTATUS status = RegOpenKeyExW(parent, name, options, access, &key_);
        if (status != ERROR_SUCCESS) key_ = nullptr;
        return status;
    }
    HKEY Get() const noexcept { return key_; }

private:
    HKEY key_ = nullptr;
};

// A block of the process heap, freed when the owner goes.
class HeapBlock {
public:
    HeapBlock() noexcept = default;
    explicit HeapBlock(void* block) noexcept : block_(block) {}
    ~HeapBlock() { Reset(); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    void* Get() const noexcept { return block_; }
    void* Release() noexcept {
        void* block = block_;
        block_ = nullptr;
        return block;
    }
    void Reset(void* block = nullptr) noexcept {
        if (block_ != nullptr) HeapFree(GetProcessHeap(), 0, block_);
        block_ = block;
    }

private:
    void* block_ = nullptr;
};

} // namespace VyrBase
