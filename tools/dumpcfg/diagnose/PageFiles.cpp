/*
 * Checks whether the page file on the boot drive can hold a kernel dump, working from the Memory
 * Management key. CheckPageFile has Lines split PagingFiles into entries and ParsePageFile turn
 * each into a drive and sizes, then judges the last entry for the boot drive against the need in
 * KernelFacts. An unreadable key, a wrong type or no matching entry ends the check with an error
 * finding. Otherwise ExistingPageFiles is looked at too, whatever the size check found.
 */
#include "tools/dumpcfg/diagnose/PageFiles.h"

#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

namespace dumpcfg {

const wchar_t kMemoryManagementKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

namespace {

// ParsePageFile relies on this before std::stoull, which throws on text without digits and on
// overflow. Twelve digits fit easily in 64 bits.
bool Digits(const std::wstring& text) {
    if (text.empty() || text.size() > 12) return false;
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

} // namespace

PageFile ParsePageFile(const std::wstring& entry) {
    PageFile file;
    file.entry = entry;
    std::wstring path = entry;
    // For "C:\pagefile.sys 1024 4096", last is the blank before 4096 and before the one ahead of
    // 1024; cutting the path at before leaves "C:\pagefile.sys".
    const size_t last = path.find_last_of(L' ');
    if (last != std::wstring::npos) {
        const size_t before = path.find_last_of(L' ', last - 1);
        // Unless both words are numbers, the entry keeps the defaults: system-managed, initial
        // size 0. That covers "?:\pagefile.sys" as well as a path with blanks and no sizes.
        if (before != std::wstring::npos && Digits(path.substr(before + 1, last - before - 1)) &&
            Digits(path.substr(last + 1))) {
            file.initialMiB = std::stoull(path.substr(before + 1, last - before - 1));
            const ULONGLONG largest = std::stoull(path.substr(last + 1));
            // Only "0 0" is system-managed; "0 4096" is a fixed entry with an initial size of 0.
            file.systemManaged = file.initialMiB == 0 && largest == 0;
            path.resize(before);
        }
    }
    // towupper leaves '?' as it is, so CheckPageFile can match it as standing for every drive.
    if (path.size() >= 2 && path[1] == L':') file.drive = static_cast<wchar_t>(std::towupper(path[0]));
    return file;
}

std::optional<std::vector<std::wstring>> Lines(const RawValue& value) {
    // The text becomes one line even when it is empty, whereas the multi-string branch below drops
    // empty lines.
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        const auto text = AsText(value);
        if (!text) return std::nullopt;
        return std::vector<std::wstring>{*text};
    }
    // An odd byte count cannot be a row of 16-bit characters, and the loop below reads bytes in
    // pairs.
    if (value.type != REG_MULTI_SZ || value.data.size() % 2 != 0) return std::nullopt;
    std::vector<std::wstring> lines;
    std::wstring line;
    for (size_t i = 0; i < value.data.size(); i += 2) {
        // The low byte comes first: the bytes 43 00 (hex) make L'C'.
        const wchar_t c = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
        if (c != L'\0') {
            line += c;
        } else if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
    }
    // Keeps a last string that has no terminating null.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool HasPageFileOn(const std::vector<std::wstring>& existing, wchar_t drive) {
    bool found = false;
    for (const std::wstring& line : existing) {
        const std::wstring path = line.rfind(L"\\??\\", 0) == 0 ? line.substr(4) : line;
        found = found || (path.size() >= 2 && path[1] == L':' && std::towupper(path[0]) == drive);
    }
    return found;
}

void CheckPageFile(Collector& c, const KernelFacts& facts) {
    const bool automatic = facts.enabled == 7;
    const Need& need = facts.need;
    const KeySnapshot key = c.Take(HKEY_LOCAL_MACHINE, kMemoryManagementKey);
    const std::wstring shown = key.Shown();
    if (key.error != 0) {
        c.Add(Severity::Error, shown, L"", L"(cannot be read)", DescribeError(key.error));
        return;
    }
    const wchar_t boot = BootDrive();
    const std::wstring bootName = std::wstring(1, boot) + L":";
    const std::wstring fix = L"Set a page file on " + bootName +
                             L" (System Properties, Advanced, Performance, Virtual memory) or a dedicated dump file "
                             L"(dumpcfg memory --dedicated-dump-file D:\\DedicatedDump.sys --dump-file-size N) of";
    const auto paging = key.Get(L"PagingFiles");
    // An absent value becomes an empty list, not nullopt, so it is reported below as a missing
    // page file and not as a wrong type.
    const auto lines = paging ? Lines(*paging) : std::optional<std::vector<std::wstring>>(std::vector<std::wstring>{});
    if (!lines) {
        c.Add(Severity::Error, shown, L"PagingFiles", Describe(L"PagingFiles", paging),
              L"stored with the wrong type; Windows reads a REG_MULTI_SZ here");
        return;
    }
    std::wstring data;
    for (const std::wstring& line : *lines) data += (data.empty() ? L"" : L"; ") + Shown(line);
    if (data.empty()) data = paging ? L"(empty)" : L"(absent)";
    std::vector<PageFile> files;
    std::transform(lines->begin(), lines->end(), std::back_inserter(files), ParsePageFile);
    // The last entry for the boot drive is the one that holds.
    const auto last = std::find_if(files.rbegin(), files.rend(),
                                   [&](const PageFile& file) { return file.drive == boot || file.drive == L'?'; });
    // Points into files, which must not change from here on.
    const PageFile* onBoot = last == files.rend() ? nullptr : &*last;
    if (onBoot == nullptr) {
        c.Add(Severity::Error, shown, L"PagingFiles", data,
              L"no page file on the boot volume " + bootName + L" and no dedicated dump file: the kernel writes NO dump. " +
                  fix + L" " + MiB(need.warnBelow) + L" at least (" + facts.Machine() + L"; " + need.dump + L" needs " +
                  need.rule + L")");
        return;
    }
    // A system-managed entry has no size to judge, so the free space on the volume stands in for
    // it.
    if (onBoot->systemManaged) {
        const Volume volume = VolumeOf(bootName + L"\\");
        const std::wstring told = L"the page file on " + bootName + L" is system-managed: Windows sizes it for " +
                                  need.dump + (automatic ? L" and grows it after a crash it could not hold" : L"");
        // When the free space could not be read, nothing is claimed about it and the finding stays
        // informational.
        if (volume.error == 0 && volume.freeMiB < need.errorBelow) {
            c.Add(Severity::Warning, shown, L"PagingFiles", data,
                  told + L", but " + bootName + L" has only " + MiB(volume.freeMiB) + L" free of the " +
                      MiB(need.errorBelow) + L" needed (" + facts.Machine() + L"): free space on " + bootName);
        } else {
            c.Add(Severity::Info, shown, L"PagingFiles", data, told);
        }
    } else {
        AddJudged(c, facts, onBoot->initialMiB, shown, L"PagingFiles", data,
                  L"the page file on the boot volume " + bootName + L" has an initial size", fix);
    }
    // The page files Windows actually created at start.
    const auto existing = key.Get(L"ExistingPageFiles");
    // An absent or unreadable value gives no finding; a readable list without the boot drive, even
    // an empty one, gives the warning.
    const auto inUse = existing ? Lines(*existing) : std::nullopt;
    if (inUse) {
        if (!HasPageFileOn(*inUse, boot))
            c.Add(Severity::Warning, shown, L"ExistingPageFiles", Describe(L"ExistingPageFiles", existing),
                  L"Windows started without a page file on " + bootName +
                      L" although PagingFiles asks for one: no dump fits until it is there; check the volume's free "
                      L"space and restart");
    }
}

} // namespace dumpcfg
