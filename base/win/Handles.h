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
    static void Close(Type handle) noexcept { CloseHandle(handle); }
};
// A file's: empty is INVALID_HANDLE_VALUE, what CreateFileW returns.
struct FileHandleTraits : KernelHandleTraits {
    static Type Empty() noexcept { return INVALID_HANDLE_VALUE; }
};
struct FindHandleTraits {
    using Type = HANDLE;
    static Type Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(Type handle) noexcept { FindClose(handle); }
};
struct RegKeyTraits {
    using Type = HKEY;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type key) noexcept { return key != nullptr; }
    static void Close(Type key) noexcept { RegCloseKey(key); }
};
struct ServiceHandleTraits {
    using Type = SC_HANDLE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type handle) noexcept { return handle != nullptr; }
    static void Close(Type handle) noexcept { CloseServiceHandle(handle); }
};
// What the system allocated for the caller with LocalAlloc (a security
// descriptor, a SID's text, a message).
struct LocalBlockTraits {
    using Type = HLOCAL;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type block) noexcept { return block != nullptr; }
    static void Close(Type block) noexcept { LocalFree(block); }
};
struct HeapBlockTraits {
    using Type = void*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type block) noexcept { return block != nullptr; }
    static void Close(Type block) noexcept { HeapFree(GetProcessHeap(), 0, block); }
};

using KernelHandle = Scoped<KernelHandleTraits>;
using FileHandle = Scoped<FileHandleTraits>;
using FindHandle = Scoped<FindHandleTraits>;
using RegKey = Scoped<RegKeyTraits>;
using ServiceHandle = Scoped<ServiceHandleTraits>;
using LocalBlock = Scoped<LocalBlockTraits>;
using HeapBlock = Scoped<HeapBlockTraits>;

} // namespace VyrWin
