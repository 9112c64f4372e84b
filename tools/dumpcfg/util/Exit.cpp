/*
 * Maps failures to exit statuses and statuses back to words. Win32Exit and Win32Failure make the
 * status on the way out; ExitMeaning reads it back, taking the tool's own codes from the help text
 * itself, so that the help and the explanations cannot differ.
 */
#include "tools/dumpcfg/util/Exit.h"

#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {

int Win32Exit(unsigned long code) {
    if (code == 0) return kExitSuccess;
    // 5 becomes 1005, while an HRESULT such as 0x80070005 is past the range and becomes 9.
    if (code > 0xFFFF) return kExitInternal;
    return kExitWin32Base + static_cast<int>(code);
}

// The code must not be 0: that gives the success status, and the Failure would test as none.
Failure Win32Failure(const std::wstring& what, unsigned long code) {
    return {Win32Exit(code), what + L": " + DescribeError(code)};
}

// ExitMeaning parses this text: a row is two blanks, the number, blanks and the meaning. A line
// that continues a row needs at least three blanks and must not begin with a digit, and each line
// ends in a line feed.
const wchar_t* ExitCodeHelp() {
    return L"Exit status:\n"
           L"  0          success; apply --check: the machine matches; diagnose: nothing above info\n"
           L"  1          apply --check: the machine differs from the file\n"
           L"  2          usage error\n"
           L"  3          apply: the file is not a valid desired state\n"
           L"  4          diagnose: the highest finding is a warning\n"
           L"  5          diagnose: the highest finding is an error\n"
           L"  6          test: a dump appeared, but not of the configured kind\n"
           L"  7          test: no dump appeared within the timeout\n"
           L"  8          test: the canary did not crash as planned\n"
           L"  9          internal error of the tool\n"
           L"  10         test --in-place: refused, the folder holds DumpCount dumps already\n"
           L"  11         user-apps --stop, apply: LocalDumps stays (applications' subkeys or other values are\n"
           L"             left), so every application is still dumped (--stop --all removes them too)\n"
           L"  12         apply: a key the file gives as null stays, holding keys or values the tool does not\n"
           L"             manage (named, with how to remove them); the rest is written\n"
           L"  13         test: files or folders the run made could not be taken away; the result names them\n"
           L"  1000 + N   Win32 error N (1005: access denied, 1008: out of memory, 1123: a registry name that\n"
           L"             holds a NUL, 2307: the machine-wide lock made by another account, 2460: the lock held by\n"
           L"             another run for 5 minutes)\n";
}

std::wstring ExitMeaning(int code) {
    if (code > kExitWin32Base) return L"Win32 error " + DescribeError(static_cast<unsigned long>(code - kExitWin32Base));
    const std::wstring table = ExitCodeHelp();
    const std::wstring number = std::to_wstring(code);
    // Starting at the first line feed skips the heading.
    for (size_t line = table.find(L'\n'); line != std::wstring::npos && line + 1 < table.size();) {
        const size_t end = table.find(L'\n', line + 1);
        const std::wstring row = table.substr(line + 1, end - line - 1);
        line = end;
        const size_t first = row.find_first_not_of(L' ');
        if (first == std::wstring::npos || row.compare(first, number.size(), number) != 0) continue;
        const size_t after = first + number.size();
        // For code 1 the row of 10 begins alike; the blank after the number tells them apart.
        if (after < row.size() && row[after] != L' ') continue;
        const size_t text = row.find_first_not_of(L' ', after);
        std::wstring meaning = text == std::wstring::npos ? std::wstring() : row.substr(text);
        // A row goes on over the lines that begin with blanks and no number.
        for (size_t next = line; next != std::wstring::npos && next + 1 < table.size();) {
            const size_t stop = table.find(L'\n', next + 1);
            const std::wstring more = table.substr(next + 1, stop - next - 1);
            const size_t start = more.find_first_not_of(L' ');
            // A new row has its number after two blanks, so fewer than three, or a digit, ends the
            // meaning.
            if (start == std::wstring::npos || start < 3 || (more[start] >= L'0' && more[start] <= L'9')) break;
            meaning += L" " + more.substr(start);
            next = stop;
        }
        return meaning;
    }
    // A code without a row gives an empty text.
    return L"";
}

} // namespace dumpcfg
