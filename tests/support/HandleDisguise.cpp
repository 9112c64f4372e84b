#include "tests/support/HandleDisguise.h"

#include "base/win/Handles.h"

#include <sddl.h>

namespace vyrtest {
namespace {

struct State {
    std::wstring finalPath;
    Disguise disguise = Disguise::None;
    const char* owner = nullptr;
    decltype(&GetFileType) fileType = nullptr;
    decltype(&GetFileInformationByHandleEx) information = nullptr;
    decltype(&GetKernelObjectSecurity) security = nullptr;
};
State g;

bool IsTheObject(HANDLE handle) {
    wchar_t path[1024];
    const DWORD length = GetFinalPathNameByHandleW(handle, path, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < 1024 && CompareStringOrdinal(path, -1, g.finalPath.c_str(), -1, TRUE) == CSTR_EQUAL;
}

DWORD WINAPI DisguisedFileType(HANDLE handle) {
    return g.disguise == Disguise::NoDiskFile && IsTheObject(handle) ? FILE_TYPE_PIPE : g.fileType(handle);
}

BOOL WINAPI DisguisedInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    const BOOL got = g.information(handle, kind, info, size);
    if (got && kind == FileAttributeTagInfo && g.disguise == Disguise::ReparsePoint && IsTheObject(handle)) {
        auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(info);
        tag->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        tag->ReparseTag = (tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? IO_REPARSE_TAG_MOUNT_POINT
                                                                              : IO_REPARSE_TAG_SYMLINK;
    }
    return got;
}

// A descriptor that names the owner and nothing else.
BOOL WINAPI DisguisedSecurity(HANDLE handle, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR out, DWORD size,
                              LPDWORD needed) {
    if (g.disguise != Disguise::Owner || what != OWNER_SECURITY_INFORMATION || !IsTheObject(handle))
        return g.security(handle, what, out, size, needed);
    VyrWin::LocalBlock sid;
    if (!ConvertStringSidToSidA(g.owner, sid.OutAs<void>())) return FALSE;
    SECURITY_DESCRIPTOR absolute;
    InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&absolute, sid.Get(), FALSE);
    DWORD length = size;
    const BOOL made = MakeSelfRelativeSD(&absolute, out, &length);
    *needed = length;
    return made;
}

} // namespace

HandleDisguise::HandleDisguise(HMODULE module, std::wstring finalPath, Disguise disguise, const char* owner)
    : type_(module, "kernel32.dll", "GetFileType", reinterpret_cast<const void*>(&DisguisedFileType)),
      information_(module, "kernel32.dll", "GetFileInformationByHandleEx",
                   reinterpret_cast<const void*>(&DisguisedInformation)),
      security_(module, "advapi32.dll", "GetKernelObjectSecurity", reinterpret_cast<const void*>(&DisguisedSecurity)) {
    g.finalPath = std::move(finalPath);
    g.disguise = disguise;
    g.owner = owner;
    g.fileType = type_.Original<decltype(&GetFileType)>();
    g.information = information_.Original<decltype(&GetFileInformationByHandleEx)>();
    g.security = security_.Original<decltype(&GetKernelObjectSecurity)>();
}

HandleDisguise::~HandleDisguise() { g.disguise = Disguise::None; }

} // namespace vyrtest
