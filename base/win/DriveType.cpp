#include "base/win/DriveType.h"

#include <algorithm>

namespace VyrWin {
namespace {

thread_local DriveTypeScope* current = nullptr;

} // namespace

DriveTypeScope::DriveTypeScope() : outer_(current) { current = this; }

DriveTypeScope::~DriveTypeScope() { current = outer_; }

UINT DriveTypeOf(const std::wstring& root) {
    if (current == nullptr) return GetDriveTypeW(root.c_str());
    // A drive letter names one drive in either case.
    std::wstring key = root;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; });
    const auto known = current->known_.find(key);
    if (known != current->known_.end()) return known->second;
    const UINT type = GetDriveTypeW(root.c_str());
    current->known_.emplace(key, type);
    return type;
}

} // namespace VyrWin
