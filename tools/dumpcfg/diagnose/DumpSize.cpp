#include "tools/dumpcfg/diagnose/DumpSize.h"

namespace dumpcfg {

std::wstring MiB(ULONGLONG mib) { return std::to_wstring(mib) + L" MB"; }

std::optional<Need> NeedFor(DWORD enabled, bool activeDump, ULONGLONG ram) {
    // Rounds up, so that the limit is never below a true third: 16384 MB gives 16386 / 3 = 5462.
    const ULONGLONG third = (ram + 2) / 3;
    switch (enabled) {
    case 1:
        if (activeDump)
            return Need{L"an active memory dump", 0, third,
                        L"a size Windows does not document; dumpcfg asks for a third of physical memory, as for a kernel dump"};
        // With 16384 MB, a size below 16385 is an Error and one below 16641 a Warning.
        return Need{L"a complete memory dump", ram + 1, ram + 257,
                    L"physical memory + 1 MB, and up to 256 MB more for secondary dump data"};
    case 2:
        // An errorBelow of 0 rules out Error, as no unsigned size is less than 0; too small a file
        // is a Warning at most.
        return Need{L"a kernel memory dump", 0, third,
                    L"about a third of physical memory: it holds kernel memory, typically about a third of it, and its size "
                    L"cannot be known before"};
    case 3: return Need{L"a small memory dump", 2, 2, L"at least 2 MB"};
    case 7:
        return Need{L"an automatic memory dump (a kernel dump)", 0, third,
                    L"about a third of physical memory when the page file has a fixed size, as a kernel dump does"};
    default: return std::nullopt;
    }
}

Severity Judge(ULONGLONG size, const Need& need) {
    // Both tests are strict, so a size equal to a limit passes it. The lower limit has to be
    // tested first, or an Error would come out as a Warning.
    if (size < need.errorBelow) return Severity::Error;
    if (size < need.warnBelow) return Severity::Warning;
    return Severity::Info;
}

} // namespace dumpcfg
