/*
 * Collects the machine figures that the kernel dump checks compare: free space on a volume, the
 * boot drive letter, physical memory and the dump type CrashControl asks for. GatherKernelFacts
 * comes first and derives the need from dump type and memory; AddJudged later sets a file size
 * against that need and words the finding. The facts keep a pointer to the snapshot they were
 * given, so it must outlive them.
 */
#include "tools/dumpcfg/diagnose/Kernel.h"

#include "tools/dumpcfg/util/Text.h"

#include <cwctype>

namespace dumpcfg {

Volume VolumeOf(const std::wstring& path) {
    Volume volume;
    const std::wstring expanded = Expand(path);
    // A network share or a relative path returns with an empty root and error 0, which tells it
    // from a drive that is merely full.
    if (expanded.size() < 3 || expanded[1] != L':' || (expanded[2] != L'\\' && expanded[2] != L'/')) return volume;
    volume.root = expanded.substr(0, 2) + L"\\";
    volume.local = GetDriveTypeW(volume.root.c_str()) != DRIVE_REMOTE;
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(volume.root.c_str(), &available, nullptr, nullptr)) {
        volume.error = GetLastError();
        return volume;
    }
    volume.freeMiB = available.QuadPart / kMiB;
    return volume;
}

wchar_t BootDrive() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    // A length of 0 means failure and one of MAX_PATH or more a buffer too small; both fall back
    // to C.
    return length >= 2 && length < MAX_PATH && folder[1] == L':' ? static_cast<wchar_t>(std::towupper(folder[0])) : L'C';
}

ULONGLONG PhysicalMiB() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    // Rounds up, so one byte over 8 units counts as 9; VolumeOf rounds free space down.
    return (status.ullTotalPhys + kMiB - 1) / kMiB;
}

std::wstring KernelFacts::Machine() const { return L"this machine has " + MiB(ram) + L" of physical memory"; }

std::optional<KernelFacts> GatherKernelFacts(const KeySnapshot& crashControl) {
    const auto enabled = crashControl.Get(L"CrashDumpEnabled");
    // An absent value counts as 7, while one that AsNumber cannot read stays empty and ends on the
    // next line.
    const auto number = enabled ? AsNumber(*enabled) : std::optional<DWORD>(7);
    if (!number || *number == 0) return std::nullopt;   // the CrashControl findings say why
    const auto filter = crashControl.Get(L"FilterPages");
    // FilterPages matters only with type 1; absent or unreadable counts as 0.
    const bool active = *number == 1 && filter && AsNumber(*filter).value_or(0) != 0;
    KernelFacts facts;
    facts.crash = &crashControl;
    facts.shown = crashControl.Shown();
    facts.enabled = *number;
    facts.ram = PhysicalMiB();
    const auto need = NeedFor(*number, active, facts.ram);
    if (!need) return std::nullopt;
    facts.need = *need;
    return facts;
}

void AddJudged(Collector& c, const KernelFacts& facts, ULONGLONG size, const std::wstring& key,
               const std::wstring& value, const std::wstring& data, const std::wstring& what, const std::wstring& fix) {
    const Need& need = facts.need;
    const std::wstring told = what + L" of " + MiB(size) + L"; " + facts.Machine() + L", and " + need.dump + L" needs " +
                              need.rule;
    switch (Judge(size, need)) {
    case Severity::Error:
        c.Add(Severity::Error, key, value, data,
              told + L": NO dump is written. " + fix + L" " + MiB(need.warnBelow) + L" at least");
        break;
    case Severity::Warning:
        c.Add(Severity::Warning, key, value, data,
              told + L": the dump may not fit. " + fix + L" " + MiB(need.warnBelow) + L" at least");
        break;
    case Severity::Info: c.Add(Severity::Info, key, value, data, told + L": large enough"); break;
    }
}

} // namespace dumpcfg
