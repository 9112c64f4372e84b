#include "tools/dumpcfg/diagnose/CrashControl.h"

#include "tools/dumpcfg/diagnose/Kernel.h"
#include "tools/dumpcfg/diagnose/PageFiles.h"
#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// Adds one finding on the file's size and one on its volume. A DumpFileSize that is absent, 0 or
// not a number counts as no size, which gives an Info finding in place of a judgement against the
// need.
void CheckDedicated(Collector& c, const KernelFacts& facts, const std::wstring& path) {
    const auto sizeValue = facts.crash->Get(L"DumpFileSize");
    const DWORD size = sizeValue ? AsNumber(*sizeValue).value_or(0) : 0;
    // Each finding carries the value it is keyed by.
    const std::wstring data = Describe(L"DedicatedDumpFile", facts.crash->Get(L"DedicatedDumpFile"));
    // The fix text stops at "to" because AddJudged appends the figure, for example "5462 MB at
    // least" for a kernel dump on a machine of 16384 MB.
    if (size != 0) {
        AddJudged(c, facts, size, facts.shown, L"DumpFileSize", Describe(L"DumpFileSize", sizeValue) + L" (" + MiB(size) + L")",
                  L"the dedicated dump file holds the dump instead of the page file; it has a size",
                  L"Raise it (dumpcfg memory --dump-file-size N) to");
    } else {
        c.Add(Severity::Info, facts.shown, L"DedicatedDumpFile", data,
              L"the dedicated dump file holds the dump instead of the page file; without DumpFileSize Windows sizes it for " +
                  facts.need.dump);
    }
    const Volume volume = VolumeOf(path);
    // A configured size is what the file will take, so DumpFileSize 8192 wants 8192 MB free even
    // where the need is 5462. Without a size the need's warning limit stands in.
    const ULONGLONG wanted = size != 0 ? size : facts.need.warnBelow;
    // The order matters: freeMiB means something only once the path has a volume and the query on
    // it succeeded. A file that already exists is not held to the free space, because it already
    // occupies its room.
    if (!volume.local) {
        c.Add(Severity::Warning, facts.shown, L"DedicatedDumpFile", data,
              L"not a path on a local drive: Windows creates the dedicated dump file on a local volume at start; give "
              L"one such as D:\\DedicatedDump.sys");
    } else if (volume.error != 0) {
        c.Add(Severity::Warning, facts.shown, L"DedicatedDumpFile", data,
              L"the volume " + volume.root + L" cannot be read (" + DescribeError(volume.error) +
                  L"): Windows cannot create the dedicated dump file there; give a path on an existing local volume");
    } else if (GetFileAttributesW(Expand(path).c_str()) == INVALID_FILE_ATTRIBUTES && volume.freeMiB < wanted) {
        c.Add(Severity::Warning, facts.shown, L"DedicatedDumpFile", data,
              volume.root + L" has " + MiB(volume.freeMiB) + L" free, less than the " + MiB(wanted) +
                  L" the file takes: free space there or give another volume");
    } else {
        c.Add(Severity::Info, facts.shown, L"DedicatedDumpFile", data, volume.root + L" has " + MiB(volume.freeMiB) + L" free");
    }
}

// Where the dump is kept after the restart: free space for it.
void CheckDumpFile(Collector& c, const KernelFacts& facts) {
    const DWORD enabled = facts.enabled;
    // Type 3 writes into a folder and the other types into one file, so the value's name and its
    // default path both follow the type.
    const wchar_t* name = enabled == 3 ? L"MinidumpDir" : L"DumpFile";
    const auto stored = facts.crash->Get(name);
    const auto text = stored ? AsText(*stored) : std::optional<std::wstring>(enabled == 3 ? L"%SystemRoot%\\Minidump"
                                                                                            : L"%SystemRoot%\\MEMORY.DMP");
    // An absent value has taken the default path by now, so this leaves only on a stored value
    // that is not text.
    if (!text) return;
    const std::wstring data = stored ? Describe(name, stored) : L"(absent: " + Shown(*text) + L")";
    const Volume volume = VolumeOf(*text);
    if (volume.root.empty()) {
        c.Add(Severity::Warning, facts.shown, name, data,
              L"not a path on a drive letter: its free space cannot be checked; give a local path such as "
              L"%SystemRoot%\\MEMORY.DMP");
    } else if (volume.error != 0) {
        c.Add(Severity::Warning, facts.shown, name, data,
              L"the volume " + volume.root + L" cannot be read (" + DescribeError(volume.error) +
                  L"): the dump cannot be kept there; give a path on an existing local volume");
    } else if (enabled != 3 && volume.freeMiB < facts.need.warnBelow) {
        c.Add(Severity::Warning, facts.shown, name, data,
              volume.root + L" has " + MiB(volume.freeMiB) + L" free, less than the " + MiB(facts.need.warnBelow) + L" " +
                  facts.need.dump + L" may take (" + facts.Machine() + L"): free space there or move the file");
    } else {
        // Type 3 comes here whenever its volume can be read: the free space is reported but not
        // judged against the need.
        c.Add(Severity::Info, facts.shown, name, data, volume.root + L" has " + MiB(volume.freeMiB) + L" free");
    }
}

// Whether the kernel can write the dump CrashControl asks for: the page file
// on the boot volume (or the dedicated dump file) against what the dump type
// needs for this machine's memory, and the free space where the files go.
void CheckKernelDump(Collector& c, const KeySnapshot& crashControl) {
    const auto facts = GatherKernelFacts(crashControl);
    // No facts means that CrashDumpEnabled is 0, is not a number or is a type NeedFor does not
    // know, so there is no size to check against.
    if (!facts) return;
    const auto dedicated = crashControl.Get(L"DedicatedDumpFile");
    const auto dedicatedPath = dedicated ? AsText(*dedicated) : std::nullopt;
    // An empty DedicatedDumpFile counts as not set, as it does in CheckDependents, and the page
    // file is judged instead.
    if (dedicatedPath && !dedicatedPath->empty()) {
        CheckDedicated(c, *facts, *dedicatedPath);
    } else {
        CheckPageFile(c, *facts);
    }
    CheckDumpFile(c, *facts);
}

// Values Windows reads only together with another: FilterPages makes a
// complete dump an active one, DumpFileSize sizes the dedicated dump file.
void CheckDependents(Collector& c, const KeySnapshot& key) {
    const auto enabled = key.Get(L"CrashDumpEnabled");
    // An absent CrashDumpEnabled counts as 7, as in GatherKernelFacts. A value that is not a
    // number also counts as 7 here, while there it yields no facts.
    const DWORD type = enabled ? AsNumber(*enabled).value_or(7) : 7;
    const auto filter = key.Get(L"FilterPages");
    // FilterPages 1 beside type 7 gets the warning; beside type 1, or when FilterPages is 0,
    // nothing is said.
    if (filter && AsNumber(*filter).value_or(0) != 0 && type != 1)
        c.Add(Severity::Warning, key.Shown(), L"FilterPages", Data(L"FilterPages", filter),
              L"used only with CrashDumpEnabled 1 (complete), which it turns into an active memory dump; CrashDumpEnabled "
              L"is " + Describe(L"CrashDumpEnabled", enabled) +
                  L", so it is ignored: set --crash-dump-enabled 1 or remove it (dumpcfg memory --filter-pages off)");
    const auto size = key.Get(L"DumpFileSize");
    const auto dedicated = key.Get(L"DedicatedDumpFile");
    const auto path = dedicated ? AsText(*dedicated) : std::nullopt;
    // A size of 0 asks for nothing, so only a non-zero size without a usable path is reported.
    if (size && AsNumber(*size).value_or(0) != 0 && (!path || path->empty()))
        c.Add(Severity::Warning, key.Shown(), L"DumpFileSize", Data(L"DumpFileSize", size),
              L"sizes only the dedicated dump file, and DedicatedDumpFile is not set, so it is ignored: give one "
              L"(dumpcfg memory --dedicated-dump-file D:\\DedicatedDump.sys) or remove it (--dump-file-size 0)");
}

} // namespace

void CheckCrashControl(Collector& c) {
    const KeySnapshot key = c.Take(HKEY_LOCAL_MACHINE, kCrashControlKey);
    // Must come before the other checks, which would take the values of an unreadable key for
    // absent ones and report defaults.
    if (!c.Readable(key)) return;
    const std::wstring shown = key.Shown();
    c.CheckTypes(key, MemoryKey());
    // Dereferenced without a test, so MemoryKey must go on defining CrashDumpEnabled.
    const Field& field = *FindField(MemoryKey(), L"CrashDumpEnabled");
    const auto enabled = key.Get(field.name);
    // An absent value or one of the wrong type gives no number and is passed over here; types are
    // the business of CheckTypes above.
    if (const auto number = enabled ? AsNumber(*enabled) : std::nullopt) {
        if (!IsAllowed(field, *number))
            c.Add(Severity::Warning, shown, field.name, Data(field.name, enabled), L"not one of " + AllowedChoices(field));
        else if (*number == 0)
            c.Add(Severity::Warning, shown, field.name, Data(field.name, enabled),
                  L"the system writes no memory dump when it stops");
    }
    // Listed whether stored or not, so that the defaults in force are visible too. As Info
    // findings they are dropped by DiagnosePlanned.
    for (const wchar_t* name : {L"MinidumpsCount", L"DumpFile", L"MinidumpDir"}) {
        const auto value = key.Get(name);
        c.Add(Severity::Info, shown, name, Data(name, value), value ? L"as stored" : L"Windows' default applies");
    }
    CheckDependents(c, key);
    CheckKernelDump(c, key);
}

} // namespace dumpcfg
