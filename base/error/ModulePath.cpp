#include "base/error/ModulePath.h"

#include <vector>

namespace VyrBase {
namespace {

constexpr DWORD kLongestPath = 32768;

std::wstring Joined(std::wstring folder, const wchar_t* name) {
    if (folder.empty()) return folder;
    if (folder.back() != L'\\') folder += L'\\';
    return folder + name;
}

} // namespace

std::wstring SystemModulePath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a path length.
    if (length == 0 || length >= MAX_PATH) return {};
    return Joined(std::wstring(folder, length), name);
}

std::wstring PathBesideModule(HMODULE module, const wchar_t* name) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameW(module, path.data(), size);
        if (length == 0) return {};
        // A cut-off path gives length == size, so only a smaller length proves it whole; otherwise
        // the buffer doubles from 260 up to 33280 before giving up.
        if (length < size) {
            std::wstring file(path.data(), length);
            const size_t slash = file.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return {};
            file.resize(slash);
            return Joined(std::move(file), name);
        }
        if (size >= kLongestPath) return {};
        path.resize(size * 2);
    }
}

HMODULE OwnModule() {
    HMODULE module = nullptr;
    // The reference count stays unchanged, so callers must not free the handle.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModule), &module))
        return nullptr;
    return module;
}

} // namespace VyrBase
