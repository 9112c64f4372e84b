/*
 * Finds the dump a crashed canary left, opens it, and checks its age and contents. DumpFiles must
 * be called before the crash, as NewDump needs that earlier list to tell a new dump from an old
 * one of the same name. The handle from OpenFinished then serves both MadeSince and FactsOf, so
 * both look at the same file even if its name is reused.
 */
#include "tools/dumpcfg/crashtest/CanaryDump.h"

#include "tools/dumpcfg/util/RawValue.h"

#include <algorithm>

namespace dumpcfg {
namespace {

// File times count in 100 ns; a file system may keep them as coarsely as 2 s.
constexpr ULONGLONG kTimeGranularity = 2ULL * 10000000ULL;

ULONGLONG Ticks(const FILETIME& time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

} // namespace

std::set<std::wstring> DumpFiles(const std::wstring& folder) {
    std::set<std::wstring> names;
    if (folder.empty()) return names;
    WIN32_FIND_DATAW found{};
    const VyrWin::FindHandle search(FindFirstFileW((folder + L"\\*.dmp").c_str(), &found));
    if (!search.Valid()) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.insert(found.cFileName);
    } while (FindNextFileW(search.Get(), &found));
    return names;
}

VyrWin::KernelHandle OpenFinished(const std::wstring& path, bool forDelete) {
    const auto open = [&](DWORD access) {
        return VyrWin::KernelHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    // Writers are not shared, so this fails while the file is still open for writing. A link is
    // opened as itself, and MadeSince then refuses it by its attributes.
    VyrWin::KernelHandle file = open(GENERIC_READ | (forDelete ? DELETE : 0));
    if (!file.Valid() && forDelete && GetLastError() == ERROR_ACCESS_DENIED) file = open(GENERIC_READ);
    return file;
}

ULONGLONG FileTimeNow() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

bool MadeSince(HANDLE file, ULONGLONG runStart) {
    BY_HANDLE_FILE_INFORMATION info{};
    // Allows for a creation time rounded down: a run started at 11 s and a file made at 11.5 s but
    // stored as 10 s still pass, as 10 + 2 >= 11.
    return GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           Ticks(info.ftCreationTime) + kTimeGranularity >= runStart;
}

DumpFacts FactsOf(HANDLE file) {
    return ReadDumpFacts([file](uint64_t offset, uint32_t size, std::vector<BYTE>& out) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        out.assign(size, 0);
        DWORD got = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, out.data(), size, &got, nullptr))
            return false;
        out.resize(got);
        // A read past the end counts as failed, with out cut to the bytes that were there.
        return got == size;
    });
}

std::wstring NewDump(const std::wstring& folder, const std::wstring& expected, const std::set<std::wstring>& atCrash) {
    const std::set<std::wstring> now = DumpFiles(folder);
    const auto seen = [&](const std::wstring& name) {
        // Compared with SameName, as the expected name is, and not by the set's own exact lookup.
        return std::any_of(atCrash.begin(), atCrash.end(), [&](const std::wstring& old) { return SameName(old, name); });
    };
    const auto found = std::find_if(now.begin(), now.end(),
                                    [&](const std::wstring& name) { return SameName(name, expected) && !seen(name); });
    return found == now.end() ? std::wstring() : *found;
}

} // namespace dumpcfg
