/*
 * Remembers drive types while a DriveTypeScope lives on the thread, so that each root is asked
 * about once; without a scope every call goes to Windows.
 */
#include "util/DriveType.h"

namespace dumpcfg {
namespace {

thread_local DriveTypeScope* current = nullptr;

} // namespace

DriveTypeScope::DriveTypeScope() : outer_(current) { current = this; }

// Scopes must end in reverse order, on the thread that made them.
DriveTypeScope::~DriveTypeScope() { current = outer_; }

UINT DriveTypeOf(const std::wstring& root) {
    if (current == nullptr) return GetDriveTypeW(root.c_str());
    // A drive letter names one drive in either case.
    std::wstring key = root;
    for (wchar_t& c : key)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    const auto known = current->known_.find(key);
    if (known != current->known_.end()) return known->second;
    const UINT type = GetDriveTypeW(root.c_str());
    current->known_.emplace(key, type);
    return type;
}

} // namespace dumpcfg
