/*
 * Defines which registry values the tool manages and the rules for reading, checking and
 * describing them. Each key definition joins a path, a table of fields and a writer, and a field's
 * shape decides which types and contents are accepted. ReadForDll turns a stored value into what
 * the DLL must be given to keep it, while IsPlain tells whether a value already has exactly the
 * form used on that route. The remaining functions check application names and dump flags, and
 * word values for messages. The tables are built on first use and do not change afterwards.
 */
#include "Settings.h"

#include "util/Text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace dumpcfg {

const wchar_t kCrashControlKey[] = L"System\\CurrentControlSet\\Control\\CrashControl";
const wchar_t kLocalDumpsKey[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

namespace {

const std::vector<Field>& MemoryFields() {
    // A function-local static is built on the first call and lives until the program exits, so
    // pointers to its fields, such as ValueStep::field, stay valid.
    static const std::vector<Field> fields{
        {L"CrashDumpEnabled", "crashDumpEnabled", "--crash-dump-enabled", Shape::Number, RawValue::Dword(7), {0, 1, 2, 3, 7}},
        {L"DumpFile", "dumpFile", "--dump-file", Shape::Path, RawValue::Text(L"%SystemRoot%\\MEMORY.DMP"), {}},
        {L"MinidumpDir", "minidumpDir", "--minidump-dir", Shape::Path, RawValue::Text(L"%SystemRoot%\\Minidump"), {}},
        {L"MinidumpsCount", "minidumpsCount", "--minidumps-count", Shape::Count, std::nullopt, {}},
        {L"AlwaysKeepMemoryDump", "alwaysKeepMemoryDump", "--always-keep-memory-dump", Shape::Flag, RawValue::Dword(0), {}},
        {L"AutoReboot", "autoReboot", "--auto-reboot", Shape::Flag, RawValue::Dword(1), {}},
        {L"LogEvent", "logEvent", "--log-event", Shape::Flag, RawValue::Dword(1), {}},
        {L"Overwrite", "overwrite", "--overwrite", Shape::Flag, RawValue::Dword(1), {}},
        {L"SendAlert", "sendAlert", "--send-alert", Shape::Flag, RawValue::Dword(0), {}},
        {L"DedicatedDumpFile", "dedicatedDumpFile", "--dedicated-dump-file", Shape::File, std::nullopt, {}, 1},
        {L"DumpFileSize", "dumpFileSize", "--dump-file-size", Shape::Count, std::nullopt, {}, 1},
        {L"IgnorePagefileSize", "ignorePagefileSize", "--ignore-pagefile-size", Shape::Switch, std::nullopt, {}, 1},
        {L"FilterPages", "filterPages", "--filter-pages", Shape::Switch, std::nullopt, {}, 1}};
    return fields;
}

// Has no CustomDumpFlags row, unlike the two tables below it that serve the same LocalDumps path.
const std::vector<Field>& UserAppsFields() {
    static const std::vector<Field> fields{
        {L"DumpFolder", "dumpFolder", "--dump-folder", Shape::Folder, std::nullopt, {}},
        {L"DumpCount", "dumpCount", "--dump-count", Shape::Count, std::nullopt, {}},
        {L"DumpType", "dumpType", "--dump-type", Shape::Number, RawValue::Dword(1), {0, 1, 2}}};
    return fields;
}

const std::vector<Field>& AppFields() {
    static const std::vector<Field> fields{
        {L"DumpFolder", "dumpFolder", "--dump-folder", Shape::Folder, std::nullopt, {}},
        {L"DumpCount", "dumpCount", "--dump-count", Shape::Count, std::nullopt, {}},
        {L"DumpType", "dumpType", "--dump-type", Shape::Number, RawValue::Dword(1), {0, 1, 2}, 0, true},
        {L"CustomDumpFlags", "customDumpFlags", "--custom-dump-flags", Shape::DumpFlags, std::nullopt, {}}};
    return fields;
}

// Differs from AppFields in DumpType: here an absent value has no number to stand for it, so
// ReadForDll leaves it absent instead of giving 1.
const std::vector<Field>& StopFields() {
    static const std::vector<Field> fields{
        {L"DumpFolder", "dumpFolder", "--dump-folder", Shape::Folder, std::nullopt, {}},
        {L"DumpCount", "dumpCount", "--dump-count", Shape::Count, std::nullopt, {}},
        {L"DumpType", "dumpType", "--dump-type", Shape::Number, std::nullopt, {0, 1, 2}},
        {L"CustomDumpFlags", "customDumpFlags", "--custom-dump-flags", Shape::DumpFlags, std::nullopt, {}}};
    return fields;
}

// One bit and its name. MiniDumpNormal is 0 and has no bit to test, so it is not in the table, and
// the parser and the formatter each handle it by themselves.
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

// Strips spaces only; a tab stays and makes a flag name unknown. A text of nothing but spaces
// comes back empty.
std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

std::wstring Hex(const std::vector<BYTE>& data) {
    std::wstring text;
    for (BYTE b : data) {
        // Room for two digits and the terminator. The bytes 0A FF come out as "0A FF".
        wchar_t digits[4];
        std::swprintf(digits, 4, L"%02X", static_cast<unsigned>(b));
        if (!text.empty()) text += L' ';
        text += digits;
    }
    return text.empty() ? L"(no data)" : text;
}

} // namespace

// Defined as the opposite of IsTextShape, so a new shape counts as a number until it is added
// there.
bool IsNumberShape(Shape shape) { return !IsTextShape(shape); }
bool IsTextShape(Shape shape) { return shape == Shape::Path || shape == Shape::Folder || shape == Shape::File; }
// For these shapes, zero or an empty text stands for "no value". ReadForDll therefore turns a
// stored 0 of such a number into an absent value, and IsPlain does not accept it.
bool RemovesWhenEmpty(Shape shape) {
    return shape == Shape::Count || shape == Shape::Switch || shape == Shape::File || shape == Shape::DumpFlags;
}
// A File is stored as REG_SZ, so variables in it are not marked for expansion; the other text
// shapes are REG_EXPAND_SZ.
DWORD TextType(Shape shape) { return shape == Shape::File ? REG_SZ : REG_EXPAND_SZ; }
RawValue PlainText(Shape shape, const std::wstring& text) { return RawValue::Text(text, TextType(shape)); }

const KeyDef& MemoryKey() {
    static const KeyDef key{kCrashControlKey, "memory", MemoryFields(), Writer::Memory};
    return key;
}

const KeyDef& UserAppsKey() {
    static const KeyDef key{kLocalDumpsKey, "userApps", UserAppsFields(), Writer::UserApps};
    return key;
}

// Holds the path of LocalDumps itself, not of an application's subkey; AppPath builds that one
// from the executable's name.
const KeyDef& AppKey() {
    static const KeyDef key{kLocalDumpsKey, "apps", AppFields(), Writer::App};
    return key;
}

// Shares path and label with UserAppsKey, so only the writer and the field table tell the two
// apart.
const KeyDef& StopKey() {
    static const KeyDef key{kLocalDumpsKey, "userApps", StopFields(), Writer::Stop};
    return key;
}

// Joins the name unchecked. A backslash in it would address a deeper key, which is why
// CheckExeName refuses separators.
std::wstring AppPath(const std::wstring& exeName) { return std::wstring(kLocalDumpsKey) + L"\\" + exeName; }

// Returns the message to show, or an empty text when the name is accepted.
std::wstring CheckExeName(const std::wstring& name) {
    if (name.empty()) return L"the application's name must not be empty";
    if (name.find_first_of(L"\\/") != std::wstring::npos)
        return L"'" + Shown(name) + L"' is no plain file name (no folder, as app.exe)";
    // Key paths reach the registry as terminated strings, so a NUL would cut the name short and
    // address another key.
    if (name.find(L'\0') != std::wstring::npos) return L"the name holds a NUL (U+0000)";
    const size_t lone = FindLoneSurrogate(name);
    if (lone != std::wstring::npos) return L"the name holds a lone surrogate (" + Shown(name.substr(lone, 1)) + L")";
    // 255 characters is the registry's own limit for the name of a key.
    if (name.size() > 255) return L"the name is longer than 255 characters";
    return {};
}

// Returns an empty text on success and the message otherwise. The first character decides the
// reading: a digit means the whole text is one number, anything else a list of names. Callers must
// check the message before using flags, because a list that fails at its second name has already
// set the bits of the first.
std::wstring ParseDumpFlags(const std::wstring& text, DWORD& flags) {
    flags = 0;
    const std::wstring whole = Trimmed(text);
    if (!whole.empty() && whole[0] >= L'0' && whole[0] <= L'9') {
        // A bare "0x" is too short to count as hex, so it is read as decimal and refused at the x.
        // A leading zero does not mean octal: "010" is 10.
        const bool hex = whole.size() > 2 && whole[0] == L'0' && (whole[1] == L'x' || whole[1] == L'X');
        unsigned long long number = 0;
        const size_t start = hex ? 2 : 0;
        // Eight hex digits fill a DWORD exactly. Ten decimal digits can exceed it, so 4294967296
        // passes here and is refused by the range check below, but the 64-bit sum cannot overflow.
        bool digits = whole.size() > start && whole.size() - start <= (hex ? 8u : 10u);
        for (size_t i = start; digits && i < whole.size(); ++i) {
            const wchar_t c = whole[i];
            int digit = -1;
            if (c >= L'0' && c <= L'9') digit = c - L'0';
            else if (hex && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
            if (digit < 0) digits = false;
            number = number * (hex ? 16 : 10) + static_cast<unsigned>(digit < 0 ? 0 : digit);
        }
        if (!digits || number > 0xFFFFFFFFull)
            return L"'" + Shown(text) + L"' is neither a number from 0 to 4294967295 nor MINIDUMP_TYPE names joined by |";
        flags = static_cast<DWORD>(number);
        return {};
    }
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(L'|', start);
        // An empty piece matches no name, so an empty text, a doubled bar or a bar at the end is
        // refused.
        const std::wstring name = Trimmed(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        bool known = name == L"MiniDumpNormal";
        for (const FlagName& f : kDumpFlags)
            if (name == f.name) {
                // Names are joined with OR, so their order and repeats do not matter:
                // MiniDumpWithDataSegs|MiniDumpWithHandleData gives 1 | 4 = 5.
                flags |= f.flag;
                known = true;
            }
        if (!known)
            return L"'" + Shown(name) + L"' is no MINIDUMP_TYPE name (MiniDumpWithFullMemory, MiniDumpWithHandleData, ...) and no number";
        if (bar == std::wstring::npos) return {};
        start = bar + 1;
    }
}

// Lists names from the lowest bit up. Bits without a name follow as one hex number, so none is
// hidden: 0x01000005 gives MiniDumpWithDataSegs|MiniDumpWithHandleData|0x1000000. That mixed form
// is for reading; ParseDumpFlags takes a number only when it is the whole text.
std::wstring DumpFlagNames(DWORD flags) {
    if (flags == 0) return L"MiniDumpNormal";
    std::wstring text;
    DWORD rest = flags;
    for (const FlagName& f : kDumpFlags)
        if ((flags & f.flag) != 0) {
            text += (text.empty() ? L"" : L"|") + std::wstring(f.name);
            rest &= ~f.flag;
        }
    if (rest != 0) {
        wchar_t hex[16];
        std::swprintf(hex, 16, L"0x%X", static_cast<unsigned>(rest));
        text += (text.empty() ? L"" : L"|") + std::wstring(hex);
    }
    return text;
}

// An empty result means the value's numbers have no wording, and Describe then leaves out the
// parentheses.
std::wstring Meaning(const std::wstring& name, DWORD number) {
    if (SameName(name, L"CrashDumpEnabled")) {
        switch (number) {
        case 0: return L"none";
        case 1: return L"complete";
        case 2: return L"kernel";
        case 3: return L"small";
        case 7: return L"automatic";
        default: return L"unknown";
        }
    }
    if (SameName(name, L"CustomDumpFlags")) return DumpFlagNames(number);
    if (SameName(name, L"DumpType")) {
        switch (number) {
        case 0: return L"custom";
        case 1: return L"mini";
        case 2: return L"full";
        default: return L"unknown";
        }
    }
    return {};
}

// For DumpType this gives "0 custom, 1 mini, 2 full".
std::wstring AllowedChoices(const Field& field) {
    std::wstring text;
    for (DWORD n : field.allowed)
        text += (text.empty() ? L"" : L", ") + std::to_wstring(n) + L" " + Meaning(field.name, n);
    return text;
}

bool IsAllowed(const Field& field, DWORD number) {
    // An empty list sets no limit, so any DWORD passes.
    return field.allowed.empty() || std::find(field.allowed.begin(), field.allowed.end(), number) != field.allowed.end();
}

// Tries number, then text, then raw bytes, so malformed data can still be shown: a REG_DWORD of
// three bytes falls through to hex. A DumpType of 2 reads "REG_DWORD 2 (full)".
std::wstring Describe(const std::wstring& name, const std::optional<RawValue>& value) {
    if (!value) return L"(absent)";
    if (const auto number = AsNumber(*value)) {
        std::wstring text = L"REG_DWORD " + std::to_wstring(*number);
        const std::wstring meaning = Meaning(name, *number);
        if (!meaning.empty()) text += L" (" + meaning + L")";
        return text;
    }
    if (const auto text = AsText(*value)) return TypeName(value->type) + L" " + Shown(*text);
    return TypeName(value->type) + L" " + Hex(value->data);
}

// Works out what the DLL has to be given so that a stored value survives the write. On success
// asWritten may be empty, which stands for no value; on failure it is left untouched, so the
// returned Failure must be checked first. The result can differ from what is stored, as numbers
// and string types are brought to the form the shape calls for.
Failure ReadForDll(const KeySnapshot& key, const Field& field, const std::optional<RawValue>& stored,
                   std::optional<RawValue>& asWritten) {
    const std::wstring where = key.Shown() + L"\\" + field.name;
    if (!stored) {
        asWritten = field.absentMeans;
        return {};
    }
    if (IsNumberShape(field.shape)) {
        const auto number = AsNumber(*stored);
        if (!number)
            return Win32Failure(L"cannot read " + where + L" (" + Describe(field.name, stored) +
                                    L", where a REG_DWORD is needed)",
                                ERROR_DATATYPE_MISMATCH);
        if (RemovesWhenEmpty(field.shape) && *number == 0) {
            asWritten.reset();
        } else {
            // A flag counts as set for any nonzero number, so a stored 5 becomes 1; other numbers
            // pass unchanged, even those outside the field's allowed list.
            asWritten = RawValue::Dword(field.shape == Shape::Flag ? (*number != 0 ? 1u : 0u) : *number);
        }
        return {};
    }
    const auto text = AsText(*stored);
    if (!text)
        return Win32Failure(L"cannot read " + where + L" (" + Describe(field.name, stored) +
                                L", where a REG_EXPAND_SZ or REG_SZ is needed)",
                            ERROR_DATATYPE_MISMATCH);
    // The DLL takes a terminated string: text past a NUL would be lost.
    if (text->find(L'\0') != std::wstring::npos)
        return Win32Failure(L"cannot keep " + where + L" (" + Describe(field.name, stored) +
                                L"): the DLL cannot write a text that holds a NUL",
                            ERROR_INVALID_DATA);
    // A Folder may be empty and goes on to the line below; a Path or File may not, and the message
    // names the option that supplies a text.
    if ((field.shape == Shape::Path || field.shape == Shape::File) && text->empty())
        return Win32Failure(L"cannot keep " + where + L": the DLL cannot write it empty; give " +
                                std::wstring(field.option, field.option + std::strlen(field.option)),
                            ERROR_INVALID_DATA);
    // The type follows the shape, not the stored value: a DumpFile held as REG_SZ comes out as
    // REG_EXPAND_SZ.
    asWritten = PlainText(field.shape, *text);
    return {};
}

// Stricter than ReadForDll: that one adapts a value, this one accepts only a value that needs no
// adapting. The allowed list is not consulted, so IsAllowed has to be asked separately.
bool IsPlain(const Field& field, const RawValue& value) {
    if (IsNumberShape(field.shape)) {
        const auto number = AsNumber(value);
        if (!number) return false;
        // Each shape admits just the numbers that ReadForDll would leave alone: 0 or 1 for a flag,
        // nonzero for a count or dump flags. A switch is narrower still and must be 1.
        if (field.shape == Shape::Flag) return *number <= 1;
        if (field.shape == Shape::Switch) return *number == 1;
        if (RemovesWhenEmpty(field.shape)) return *number != 0;
        return true;
    }
    if (value.type != TextType(field.shape)) return false;
    const auto text = AsText(value);
    if (!text || text->find(L'\0') != std::wstring::npos || FindLoneSurrogate(*text) != std::wstring::npos) return false;
    if ((field.shape == Shape::Path || field.shape == Shape::File) && text->empty()) return false;
    // Rebuilding the value and comparing bytes catches what AsText tolerates: "a" stored without
    // its terminator is two bytes, the rebuilt one four, so it is not plain.
    return PlainText(field.shape, *text) == value;
}

} // namespace dumpcfg
