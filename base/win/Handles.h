#pragma once

#include <windows.h>
#include <winsvc.h>

#include "base/win/Scoped.h"

namespace VyrWin {

// Kernel handles: either null or INVALID_HANDLE_VALUE means none, whichever
// the call that opened it returns on failure.
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static bool Close(Type handle) noexcept { return CloseHandle(handle) != FALSE; }
};
// A file's: empty is INVALID_HANDLE_VALUE, what CreateFileW returns.
struct FileHandleTraits : KernelHandleTraits {
    static Type Empty() noexcept { return INVALID_HANDLE_VALUE; }
};
struct FindHandleTraits {
    using Type = HANDLE;
    static Type Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static bool Close(Type handle) noexcept { return FindClose(handle) != FALSE; }
};
struct RegKeyTraits {
    using Type = HKEY;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type key) noexcept { return key != nullptr; }
    static bool Close(Type key) noexcept { return RegCloseKey(key) == ERROR_SUCCESS; }
};
struct ServiceHandleTraits {
    using Type = SC_HANDLE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type handle) noexcept { return handle != nullptr; }
    static bool Close(Type handle) noexcept { return CloseServiceHandle(handle) != FALSE; }
};
// What the system allocated for the caller with LocalAlloc (a security
// descriptor, a SID's text, a message).
struct LocalBlockTraits {
    using Type = HLOCAL;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type block) noexcept { return block != nullptr; }
    static bool Close(Type block) noexcept { return LocalFree(block) == nullptr; }
};
struct HeapBlockTraits {
    using Type = void*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(const void* block) noexcept { return block != nullptr; }
    static bool Close(Type block) noexcept { return HeapFree(GetProcessHeap(), 0, block) != FALSE; }
};

using KernelHandle = Scoped<KernelHandleTraits>;
using FileHandle = Scoped<FileHandleTraits>;
using FindHandle = Scoped<FindHandleTraits>;
using RegKey = Scoped<RegKeyTraits>;
using ServiceHandle = Scoped<ServiceHandleTraits>;
using LocalBlock = Scoped<LocalBlockTraits>;
using HeapBlock = Scoped<HeapBlockTraits>;

} // namespace VyrWin
