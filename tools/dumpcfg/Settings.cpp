#include "Settings.h"

#include "Text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace dumpcfg {

const wchar_t kCrashControlKey[] = L"System\\CurrentControlSet\\Control\\CrashControl";
const wchar_t kLocalDumpsKey[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

namespace {

const std::vector<Field>& MemoryFields() {
    static const std::vector<Field> fields{
        {L"CrashDumpEnabled", "crashDumpEnabled", "--crash-dump-enabled", Shape::Number, RawValue::Dword(7), {0, 1, 2, 3, 7}},
        {L"DumpFile", "dumpFile", "--dump-file", Shape::Path, RawValue::Text(L"%SystemRoot%\\MEMORY.DMP"), {}},
        {L"MinidumpDir", "minidumpDir", "--minidump-dir", Shape::Path, RawValue::Text(L"%SystemRoot%\\Minidump"), {}},
        {L"MinidumpsCount", "minidumpsCount", "--minidumps-count", Shape::Count, std::nullopt, {}},
        {L"AlwaysKeepMemoryDump", "alwaysKeepMemoryDump", "--always-keep-memory-dump", Shape::Flag, RawValue::Dword(0), {}},
        {L"AutoReboot", "autoReboot", "--auto-reboot", Shape::Flag, RawValue::Dword(1), {}},
        {L"LogEvent", "logEvent", "--log-event", Shape::Flag, RawValue::Dword(1), {}},
        {L"Overwrite", "overwrite", "--overwrite", Shape::Flag, RawValue::Dword(1), {}},
        {L"SendAlert", "sendAlert", "--send-alert", Shape::Flag, RawValue::Dword(0), {}}};
    return fields;
}

const std::vector<Field>& UserAppsFields() {
    static const std::vector<Field> fields{
        {L"DumpFolder", "dumpFolder", "--dump-folder", Shape::Folder, std::nullopt, {}},
        {L"DumpCount", "dumpCount", "--dump-count", Shape::Count, std::nullopt, {}},
        {L"DumpType", "dumpType", "--dump-type", Shape::Number, RawValue::Dword(1), {0, 1, 2}}};
    return fields;
}

std::wstring Hex(const std::vector<BYTE>& data) {
    std::wstring text;
    for (BYTE b : data) {
        wchar_t digits[4];
        std::swprintf(digits, 4, L"%02X", static_cast<unsigned>(b));
        if (!text.empty()) text += L' ';
        text += digits;
    }
    return text.empty() ? L"(no data)" : text;
}

bool IsNumberShape(Shape shape) { return shape == Shape::Number || shape == Shape::Count || shape == Shape::Flag; }

} // namespace

const KeyDef& MemoryKey() {
    static const KeyDef key{kCrashControlKey, "memory", MemoryFields(), true};
    return key;
}

const KeyDef& UserAppsKey() {
    static const KeyDef key{kLocalDumpsKey, "userApps", UserAppsFields(), false};
    return key;
}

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

std::wstring AllowedChoices(const Field& field) {
    std::wstring text;
    for (DWORD n : field.allowed)
        text += (text.empty() ? L"" : L", ") + std::to_wstring(n) + L" " + Meaning(field.name, n);
    return text;
}

bool IsAllowed(const Field& field, DWORD number) {
    return field.allowed.empty() || std::find(field.allowed.begin(), field.allowed.end(), number) != field.allowed.end();
}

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
        if (field.shape == Shape::Count && *number == 0) {
            asWritten.reset();
        } else {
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
    if (field.shape == Shape::Path && text->empty())
        return Win32Failure(L"cannot keep " + where + L": the DLL cannot write it empty; give " +
                                std::wstring(field.option, field.option + std::strlen(field.option)),
                            ERROR_INVALID_DATA);
    asWritten = RawValue::Text(*text);
    return {};
}

bool IsPlain(const Field& field, const RawValue& value) {
    if (IsNumberShape(field.shape)) {
        const auto number = AsNumber(value);
        if (!number) return false;
        if (field.shape == Shape::Flag) return *number <= 1;
        if (field.shape == Shape::Count) return *number != 0;
        return true;
    }
    if (value.type != REG_EXPAND_SZ) return false;
    const auto text = AsText(value);
    if (!text || text->find(L'\0') != std::wstring::npos || FindLoneSurrogate(*text) != std::wstring::npos) return false;
    if (field.shape == Shape::Path && text->empty()) return false;
    return RawValue::Text(*text) == value;
}

} // namespace dumpcfg
