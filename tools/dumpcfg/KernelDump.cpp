/*
 * Works out whether a kernel dump can be written and kept on this machine. KernelDumpFindings runs
 * a KernelCheck over the caller's CrashControl snapshot. Run first settles the dump type, then
 * fills ram_ and need_, which the later checks compare sizes against, so that order matters. It
 * then checks either the dedicated dump file or the page file, and last the place where the dump
 * is kept. The helpers before the class turn registry data, paths and memory size into the
 * PageFile, Volume and Need values it works with.
 */
#include "KernelDump.h"

#include "Settings.h"
#include "util/Text.h"

#include <cwctype>

namespace dumpcfg {
namespace {

const wchar_t kMemoryManagementKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
constexpr ULONGLONG kMiB = 1024 * 1024;

std::wstring MiB(ULONGLONG mib) { return std::to_wstring(mib) + L" MB"; }

// One line of PagingFiles: "C:\pagefile.sys 1024 4096" (initial and largest
// size in MB), "C:\pagefile.sys 0 0" or "?:\pagefile.sys" (system-managed).
struct PageFile {
    std::wstring entry;
    wchar_t drive = 0;   // upper case; '?' for every drive
    // Stays true for an entry without sizes, such as "?:\pagefile.sys".
    bool systemManaged = true;
    // Only the initial size is kept, since it is the one judged; the largest size just helps to
    // tell a system-managed file.
    ULONGLONG initialMiB = 0;
};

bool Digits(const std::wstring& text) {
    // Twelve digits fit easily in 64 bits, so std::stoull cannot overflow or throw on text that
    // passes here.
    if (text.empty() || text.size() > 12) return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

// Reads the sizes from the end, so a path with spaces stays whole. In "C:\pagefile.sys 1024 4096"
// the last two spaces are at 20 and 15, which gives 4096 and 1024, and the path is cut to 15
// characters. Unless both last words are numbers, the whole entry is taken as the path.
PageFile ParsePageFile(const std::wstring& entry) {
    PageFile file;
    file.entry = entry;
    std::wstring path = entry;
    const size_t last = path.find_last_of(L' ');
    if (last != std::wstring::npos) {
        const size_t before = path.find_last_of(L' ', last - 1);
        if (before != std::wstring::npos && Digits(path.substr(before + 1, last - before - 1)) &&
            Digits(path.substr(last + 1))) {
            file.initialMiB = std::stoull(path.substr(before + 1, last - before - 1));
            const ULONGLONG largest = std::stoull(path.substr(last + 1));
            // Both sizes must be 0: "0 4096" is a fixed entry with an initial size of 0.
            file.systemManaged = file.initialMiB == 0 && largest == 0;
            path.resize(before);
        }
    }
    // Without a drive letter the drive stays 0, which matches no boot drive.
    if (path.size() >= 2 && path[1] == L':') file.drive = static_cast<wchar_t>(std::towupper(path[0]));
    return file;
}

// The lines of a REG_MULTI_SZ, or of a REG_SZ as one (Wine's prefix stores it so).
std::optional<std::vector<std::wstring>> Lines(const RawValue& value) {
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        const auto text = AsText(value);
        if (!text) return std::nullopt;
        return std::vector<std::wstring>{*text};
    }
    // An odd byte count cannot be UTF-16; refusing it also keeps the read of byte i + 1 below in
    // range.
    if (value.type != REG_MULTI_SZ || value.data.size() % 2 != 0) return std::nullopt;
    std::vector<std::wstring> lines;
    std::wstring line;
    for (size_t i = 0; i < value.data.size(); i += 2) {
        // Joins two bytes, low one first: 43 00 becomes 0x0043, "C".
        const wchar_t c = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
        if (c != L'\0') {
            // A null ends a line, and empty lines are dropped, so the extra null that closes a
            // REG_MULTI_SZ adds no entry.
            line += c;
        } else if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
    }
    // Keeps a last line that was stored without its terminating null.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The boot volume is the one that holds the Windows folder. GetWindowsDirectoryW returns 0 on
// failure and the size it needs when the buffer is too small; both cases, like a path without a
// drive letter, fall back to C.
wchar_t BootDrive() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    return length >= 2 && length < MAX_PATH && folder[1] == L':' ? static_cast<wchar_t>(std::towupper(folder[0])) : L'C';
}

ULONGLONG PhysicalMiB() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    // Rounds up, so a partial megabyte counts as a whole one and the need is not understated. The
    // result is 0 if the query fails.
    return (status.ullTotalPhys + kMiB - 1) / kMiB;
}

// What the dump type needs of the file the kernel writes it to, in MB:
// below errorBelow no dump is written; below warnBelow it may not fit.
struct Need {
    std::wstring dump;   // "a complete memory dump"
    ULONGLONG errorBelow = 0, warnBelow = 0;
    std::wstring rule;
};

// Sizes are in MB. With 16384 MB of memory a complete dump gives an error below 16385 and a
// warning below 16641, while a kernel dump only warns, below 5462. An errorBelow of 0 means no
// size is called impossible, because the real size is not known beforehand. A type not listed
// returns nothing, and Run then stops without findings.
std::optional<Need> NeedFor(DWORD enabled, bool activeDump, ULONGLONG ram) {
    // A third, rounded up: 16384 gives 16386 / 3 = 5462.
    const ULONGLONG third = (ram + 2) / 3;
    switch (enabled) {
    case 1:
        if (activeDump)
            return Need{L"an active memory dump", 0, third,
                        L"Windows documents no size for it; dumpcfg asks for a third of physical memory, as for a kernel dump"};
        return Need{L"a complete memory dump", ram + 1, ram + 257,
                    L"physical memory + 1 MB, and up to 256 MB more for secondary dump data"};
    case 2:
        return Need{L"a kernel memory dump", 0, third,
                    L"it holds kernel memory, typically about a third of physical memory (its size cannot be known before)"};
    case 3: return Need{L"a small memory dump", 2, 2, L"at least 2 MB"};
    case 7:
        return Need{L"an automatic memory dump (a kernel dump)", 0, third,
                    L"about a third of physical memory when the page file has a fixed size, as a kernel dump does"};
    default: return std::nullopt;
    }
}

// An empty root means the path was not absolute on a drive letter, and then the other fields say
// nothing. With a root, freeMiB holds only if error is 0.
struct Volume {
    bool local = false;
    std::wstring root;        // "C:\"
    unsigned long error = 0;  // GetDiskFreeSpaceExW failed
    ULONGLONG freeMiB = 0;
};

Volume VolumeOf(const std::wstring& path) {
    Volume volume;
    const std::wstring expanded = Expand(path);
    // Needs a letter, a colon and a slash: "C:" alone or a \\server\share path is refused.
    // Variables are expanded first, so %SystemRoot%\Minidump passes.
    if (expanded.size() < 3 || expanded[1] != L':' || (expanded[2] != L'\\' && expanded[2] != L'/')) return volume;
    volume.root = expanded.substr(0, 2) + L"\\";
    // A mapped network drive has a root and free space but is not local. CheckDedicated refuses
    // it, while CheckDumpFile looks only at the root.
    volume.local = GetDriveTypeW(volume.root.c_str()) != DRIVE_REMOTE;
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(volume.root.c_str(), &available, nullptr, nullptr)) {
        volume.error = GetLastError();
        return volume;
    }
    // The free space is what this user may use, quotas included, rounded down to whole megabytes.
    volume.freeMiB = available.QuadPart / kMiB;
    return volume;
}

class KernelCheck {
public:
    explicit KernelCheck(const KeySnapshot& crashControl) : crash_(crashControl), shown_(crashControl.Shown()) {}

    std::vector<Finding> Run() {
        const auto enabled = crash_.Get(L"CrashDumpEnabled");
        // An absent CrashDumpEnabled is treated as 7, automatic. A stored value that gives no
        // number ends the check below.
        const auto number = enabled ? AsNumber(*enabled) : std::optional<DWORD>(7);
        if (!number || *number == 0) return findings_;   // the CrashControl findings say why
        const auto filter = crash_.Get(L"FilterPages");
        // FilterPages counts only with type 1. It turns the complete dump into an active one, and
        // the need falls from all of physical memory to a third of it.
        const bool active = *number == 1 && filter && AsNumber(*filter).value_or(0) != 0;
        ram_ = PhysicalMiB();
        const auto need = NeedFor(*number, active, ram_);
        if (!need) return findings_;
        need_ = *need;

        const auto dedicated = crash_.Get(L"DedicatedDumpFile");
        const auto dedicatedPath = dedicated ? AsText(*dedicated) : std::nullopt;
        // An empty path counts as no dedicated file, so the page file is checked instead.
        if (dedicatedPath && !dedicatedPath->empty()) {
            CheckDedicated(*dedicatedPath);
        } else {
            CheckPageFile(*number == 7);
        }
        CheckDumpFile(*number);
        return findings_;
    }

private:
    void Add(Severity severity, const std::wstring& key, const std::wstring& value, const std::wstring& data,
             const std::wstring& message) {
        findings_.push_back({severity, key, value, data, message});
    }

    std::wstring Machine() const { return L"this machine has " + MiB(ram_) + L" of physical memory"; }

    // A size against the need: the severity and what it means.
    void Judge(ULONGLONG size, const std::wstring& key, const std::wstring& value, const std::wstring& data,
               const std::wstring& what, const std::wstring& fix) {
        const std::wstring facts = what + L" of " + MiB(size) + L"; " + Machine() + L", and " + need_.dump + L" needs " +
                                   need_.rule;
        if (size < need_.errorBelow) {
            Add(Severity::Error, key, value, data,
                facts + L": NO dump is written. " + fix + L" " + MiB(need_.warnBelow) + L" at least");
        } else if (size < need_.warnBelow) {
            Add(Severity::Warning, key, value, data,
                facts + L": the dump may not fit. " + fix + L" " + MiB(need_.warnBelow) + L" at least");
        } else {
            Add(Severity::Info, key, value, data, facts + L": large enough");
        }
    }

    void CheckDedicated(const std::wstring& path) {
        const auto sizeValue = crash_.Get(L"DumpFileSize");
        // An absent DumpFileSize, one that is not a number and a stored 0 all end up as 0, meaning
        // no size is set.
        const DWORD size = sizeValue ? AsNumber(*sizeValue).value_or(0) : 0;
        const std::wstring data = Describe(L"DedicatedDumpFile", crash_.Get(L"DedicatedDumpFile")) + L", DumpFileSize " +
                                  (size != 0 ? MiB(size) : Describe(L"DumpFileSize", sizeValue));
        if (size != 0) {
            Judge(size, shown_, L"DumpFileSize", data, L"the dedicated dump file holds the dump instead of the page file; it has a size",
                  L"Raise it (dumpcfg memory --dump-file-size N) to");
        } else {
            Add(Severity::Info, shown_, L"DedicatedDumpFile", data,
                L"the dedicated dump file holds the dump instead of the page file; without DumpFileSize Windows sizes it for " +
                    need_.dump);
        }
        // This second finding is about the volume and comes on top of the one about the size.
        const Volume volume = VolumeOf(path);
        // Without a set size, the recommended size for the dump type stands in for what the file
        // will take.
        const ULONGLONG wanted = size != 0 ? size : need_.warnBelow;
        if (!volume.local) {
            Add(Severity::Warning, shown_, L"DedicatedDumpFile", data,
                L"not a path on a local drive: Windows creates the dedicated dump file on a local volume at start; give "
                L"one such as D:\\DedicatedDump.sys");
        } else if (volume.error != 0) {
            Add(Severity::Warning, shown_, L"DedicatedDumpFile", data,
                L"the volume " + volume.root + L" cannot be read (" + DescribeError(volume.error) +
                    L"): Windows cannot create the dedicated dump file there; give a path on an existing local volume");
        } else if (GetFileAttributesW(Expand(path).c_str()) == INVALID_FILE_ATTRIBUTES && volume.freeMiB < wanted) {
            Add(Severity::Warning, shown_, L"DedicatedDumpFile", data,
                volume.root + L" has " + MiB(volume.freeMiB) + L" free, less than the " + MiB(wanted) +
                    L" the file takes: free space there or give another volume");
        } else {
            Add(Severity::Info, shown_, L"DedicatedDumpFile", data, volume.root + L" has " + MiB(volume.freeMiB) + L" free");
        }
    }

    void CheckPageFile(bool automatic) {
        const KeySnapshot key = TakeSnapshot(HKEY_LOCAL_MACHINE, kMemoryManagementKey);
        const std::wstring shown = key.Shown();
        if (key.error != 0) {
            Add(Severity::Error, shown, L"", L"(cannot be read)", DescribeError(key.error));
            return;
        }
        const wchar_t boot = BootDrive();
        const std::wstring bootName = std::wstring(1, boot) + L":";
        // Ends in "of" because the size in MB is appended, here and in Judge.
        const std::wstring fix = L"Set a page file on " + bootName +
                                 L" (System Properties, Advanced, Performance, Virtual memory) or a dedicated dump file "
                                 L"(dumpcfg memory --dedicated-dump-file D:\\DedicatedDump.sys --dump-file-size N) of";
        const auto paging = key.Get(L"PagingFiles");
        // An absent value becomes an empty list and leads to the finding about a missing page
        // file; only a stored value that cannot be read as lines gives the wrong-type error.
        const auto lines = paging ? Lines(*paging) : std::optional<std::vector<std::wstring>>(std::vector<std::wstring>{});
        if (!lines) {
            Add(Severity::Error, shown, L"PagingFiles", Describe(L"PagingFiles", paging),
                L"stored with the wrong type; Windows reads a REG_MULTI_SZ here");
            return;
        }
        std::wstring data;
        for (const std::wstring& line : *lines) data += (data.empty() ? L"" : L"; ") + Shown(line);
        if (data.empty()) data = paging ? L"(empty)" : L"(absent)";
        const PageFile* onBoot = nullptr;
        // Filled completely before onBoot points into it, because push_back may move the elements
        // and leave the pointer dangling.
        std::vector<PageFile> files;
        for (const std::wstring& line : *lines) files.push_back(ParsePageFile(line));
        for (const PageFile& file : files)
            if (file.drive == boot || file.drive == L'?') onBoot = &file;
        if (onBoot == nullptr) {
            Add(Severity::Error, shown, L"PagingFiles", data,
                L"no page file on the boot volume " + bootName + L" and no dedicated dump file: the kernel writes NO dump. " +
                    fix + L" " + MiB(need_.warnBelow) + L" at least (" + Machine() + L"; " + need_.dump + L" needs " +
                    need_.rule + L")");
            return;
        }
        if (onBoot->systemManaged) {
            // VolumeOf wants a slash after the colon, hence the added backslash.
            const Volume volume = VolumeOf(bootName + L"\\");
            const std::wstring facts = L"the page file on " + bootName + L" is system-managed: Windows sizes it for " +
                                       need_.dump + (automatic ? L" and grows it after a crash it could not hold" : L"");
            // Compared with errorBelow, so this warning can come up only for complete and small
            // dumps; the other types have 0 there.
            if (volume.error == 0 && volume.freeMiB < need_.errorBelow) {
                Add(Severity::Warning, shown, L"PagingFiles", data,
                    facts + L", but " + bootName + L" has only " + MiB(volume.freeMiB) + L" free of the " +
                        MiB(need_.errorBelow) + L" needed (" + Machine() + L"): free space on " + bootName);
            } else {
                Add(Severity::Info, shown, L"PagingFiles", data, facts);
            }
        } else {
            // The room to grow up to the largest size is not counted: "1024 4096" is judged as
            // 1024.
            Judge(onBoot->initialMiB, shown, L"PagingFiles", data,
                  L"the page file on the boot volume " + bootName + L" has an initial size", fix);
        }
        // The page files Windows actually created at start.
        const auto existing = key.Get(L"ExistingPageFiles");
        const auto inUse = existing ? Lines(*existing) : std::nullopt;
        // Reached only when PagingFiles covers the boot drive, so a mismatch means the setting and
        // the running system differ. Without a readable ExistingPageFiles nothing is added.
        if (inUse) {
            bool found = false;
            for (const std::wstring& line : *inUse) {
                const std::wstring path = line.rfind(L"\\??\\", 0) == 0 ? line.substr(4) : line;
                found = found || (path.size() >= 2 && path[1] == L':' && std::towupper(path[0]) == boot);
            }
            if (!found)
                Add(Severity::Warning, shown, L"ExistingPageFiles", Describe(L"ExistingPageFiles", existing),
                    L"Windows started without a page file on " + bootName +
                        L" although PagingFiles asks for one: no dump fits until it is there; check the volume's free "
                        L"space and restart");
        }
    }

    // Where the dump is kept after the restart: free space for it.
    void CheckDumpFile(DWORD enabled) {
        const wchar_t* name = enabled == 3 ? L"MinidumpDir" : L"DumpFile";
        const auto stored = crash_.Get(name);
        // An absent value is checked as Windows' default path, and the finding shows it as absent.
        // A stored value that gives no text ends the check without a finding.
        const auto text = stored ? AsText(*stored) : std::optional<std::wstring>(enabled == 3 ? L"%SystemRoot%\\Minidump"
                                                                                                : L"%SystemRoot%\\MEMORY.DMP");
        if (!text) return;
        const std::wstring data = stored ? Describe(name, stored) : L"(absent: " + Shown(*text) + L")";
        const Volume volume = VolumeOf(*text);
        if (volume.root.empty()) {
            Add(Severity::Warning, shown_, name, data,
                L"not a path on a drive letter: its free space cannot be checked; give a local path such as "
                L"%SystemRoot%\\MEMORY.DMP");
        } else if (volume.error != 0) {
            Add(Severity::Warning, shown_, name, data,
                L"the volume " + volume.root + L" cannot be read (" + DescribeError(volume.error) +
                    L"): the dump cannot be kept there; give a path on an existing local volume");
        } else if (enabled != 3 && volume.freeMiB < need_.warnBelow) {
            Add(Severity::Warning, shown_, name, data,
                volume.root + L" has " + MiB(volume.freeMiB) + L" free, less than the " + MiB(need_.warnBelow) + L" " +
                    need_.dump + L" may take (" + Machine() + L"): free space there or move the file");
        } else {
            Add(Severity::Info, shown_, name, data, volume.root + L" has " + MiB(volume.freeMiB) + L" free");
        }
    }

    // A reference, not a copy: the snapshot must outlive this object.
    const KeySnapshot& crash_;
    const std::wstring shown_;
    ULONGLONG ram_ = 0;
    Need need_;
    // Grows through Add and is never cleared, so a second Run on the same object would repeat the
    // findings.
    std::vector<Finding> findings_;
};

} // namespace

// The temporary lives until the end of this statement, and Run returns a copy of its list, so
// nothing returned refers to it.
std::vector<Finding> KernelDumpFindings(const KeySnapshot& crashControl) { return KernelCheck(crashControl).Run(); }

} // namespace dumpcfg
