/*
 * Converts MINIDUMP_TYPE flags between a DWORD and text. One table of bits and names serves
 * parsing, printing and the list the schema's pattern is made from, so a new row reaches all
 * three. MiniDumpNormal stands for 0 and has no bit, so it is not in the table and each function
 * handles it separately.
 */
#include "tools/dumpcfg/settings/DumpFlags.h"

#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace dumpcfg {
namespace {

// One bit and its name. The order of the table's rows is the order in which names are printed and
// listed.
struct FlagName {
    DWORD flag;
    const wchar_t* name;
};

// MINIDUMP_TYPE as dbghelp.h defines it.
constexpr FlagName kDumpFlags[] = {{0x00000001, L"MiniDumpWithDataSegs"},
                                   {0x00000002, L"MiniDumpWithFullMemory"},
                                   {0x00000004, L"MiniDumpWithHandleData"},
                                   {0x00000008, L"MiniDumpFilterMemory"},
                                   {0x00000010, L"MiniDumpScanMemory"},
                                   {0x00000020, L"MiniDumpWithUnloadedModules"},
                                   {0x00000040, L"MiniDumpWithIndirectlyReferencedMemory"},
                                   {0x00000080, L"MiniDumpFilterModulePaths"},
                                   {0x00000100, L"MiniDumpWithProcessThreadData"},
                                   {0x00000200, L"MiniDumpWithPrivateReadWriteMemory"},
                                   {0x00000400, L"MiniDumpWithoutOptionalData"},
                                   {0x00000800, L"MiniDumpWithFullMemoryInfo"},
                                   {0x00001000, L"MiniDumpWithThreadInfo"},
                                   {0x00002000, L"MiniDumpWithCodeSegs"},
                                   {0x00004000, L"MiniDumpWithoutAuxiliaryState"},
                                   {0x00008000, L"MiniDumpWithFullAuxiliaryState"},
                                   {0x00010000, L"MiniDumpWithPrivateWriteCopyMemory"},
                                   {0x00020000, L"MiniDumpIgnoreInaccessibleMemory"},
                                   {0x00040000, L"MiniDumpWithTokenInformation"},
                                   {0x00080000, L"MiniDumpWithModuleHeaders"},
                                   {0x00100000, L"MiniDumpFilterTriage"},
                                   {0x00200000, L"MiniDumpWithAvxXStateContext"},
                                   {0x00400000, L"MiniDumpWithIptTrace"},
                                   {0x00800000, L"MiniDumpScanInaccessiblePartialPages"}};

// Strips spaces only, not tabs; a text of nothing but spaces becomes empty.
std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

} // namespace

// The result is the error text, empty on success. A refused number leaves flags at 0, but a
// refused name leaves the bits of the names before it, so flags counts only when the result is
// empty.
std::wstring ParseDumpFlags(const std::wstring& text, DWORD& flags) {
    flags = 0;
    const std::wstring whole = Trimmed(text);
    // A leading digit settles that the whole text is one number, since no flag name starts with a
    // digit. Numbers and names therefore cannot be mixed in one list.
    if (!whole.empty() && whole[0] >= L'0' && whole[0] <= L'9') {
        // The prefix needs at least one character after it: "0x" alone is taken as decimal and
        // refused at the x.
        const bool hex = whole.size() > 2 && whole[0] == L'0' && (whole[1] == L'x' || whole[1] == L'X');
        unsigned long long number = 0;
        const size_t start = hex ? 2 : 0;
        // The length limit keeps the sum far below the range of unsigned long long, so it cannot
        // wrap. It counts leading zeros too: nine hex digits are refused even when the value is
        // small.
        bool digits = whole.size() > start && whole.size() - start <= (hex ? 8u : 10u);
        for (size_t i = start; digits && i < whole.size(); ++i) {
            const wchar_t c = whole[i];
            int digit = -1;
            if (c >= L'0' && c <= L'9') digit = c - L'0';
            else if (hex && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
            if (digit < 0) digits = false;
            // "0x121" runs through 1, 18 and 289. A bad character adds 0 here, and the loop then
            // stops because digits is false.
            number = number * (hex ? 16 : 10) + static_cast<unsigned>(digit < 0 ? 0 : digit);
        }
        // Ten decimal digits can still exceed a DWORD: 4294967296 passes the length limit and is
        // refused here.
        if (!digits || number > 0xFFFFFFFFull)
            return L"'" + Shown(text) + L"' is neither a number from 0 to 4294967295 nor MINIDUMP_TYPE names joined by |";
        flags = static_cast<DWORD>(number);
        return {};
    }
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(L'|', start);
        // An empty name, from an empty text, a doubled bar or a bar at the end, matches nothing
        // below and is refused.
        const std::wstring name = Trimmed(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        // Accepted without setting a bit, so joined to other names it changes nothing. Names are
        // compared with their exact case.
        bool known = name == L"MiniDumpNormal";
        for (const FlagName& f : kDumpFlags)
            if (name == f.name) {
                flags |= f.flag;
                known = true;
            }
        if (!known)
            return L"'" + Shown(name) + L"' is no MINIDUMP_TYPE name (MiniDumpWithFullMemory, MiniDumpWithHandleData, ...) and no number";
        if (bar == std::wstring::npos) return {};
        start = bar + 1;
    }
}

// 0x121 gives MiniDumpWithDataSegs|MiniDumpWithUnloadedModules|MiniDumpWithProcessThreadData.
std::wstring DumpFlagNames(DWORD flags) {
    if (flags == 0) return L"MiniDumpNormal";
    std::wstring text;
    DWORD rest = flags;
    for (const FlagName& f : kDumpFlags)
        if ((flags & f.flag) != 0) {
            text += (text.empty() ? L"" : L"|") + std::wstring(f.name);
            // What is left in rest after the loop are the bits no row names; they are printed
            // together as one hex number, so none is lost from the text.
            rest &= ~f.flag;
        }
    if (rest != 0) {
        // The longest text is "0x" with eight digits and the terminator, 11 characters.
        wchar_t hex[16];
        std::swprintf(hex, 16, L"0x%X", static_cast<unsigned>(rest));
        text += (text.empty() ? L"" : L"|") + std::wstring(hex);
    }
    return text;
}

std::vector<std::wstring> DumpFlagNameList() {
    std::vector<std::wstring> names{L"MiniDumpNormal"};
    std::transform(std::begin(kDumpFlags), std::end(kDumpFlags), std::back_inserter(names),
                   [](const FlagName& f) { return std::wstring(f.name); });
    return names;
}

} // namespace dumpcfg
