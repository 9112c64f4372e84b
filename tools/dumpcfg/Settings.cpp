#include "Settings.h"

#include <utility>

namespace dumpcfg {

const wchar_t kCrashControlKey[] = L"System\\CurrentControlSet\\Control\\CrashControl";
const wchar_t kLocalDumpsKey[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

std::wstring DisplayKey(const std::wstring& key) { return L"HKLM\\" + key; }

const std::vector<std::wstring>& MemoryValueNames() {
    static const std::vector<std::wstring> names{L"CrashDumpEnabled",     L"DumpFile",   L"MinidumpDir",
                                                 L"MinidumpsCount",       L"AlwaysKeepMemoryDump",
                                                 L"AutoReboot",           L"LogEvent",   L"Overwrite",
                                                 L"SendAlert"};
    return names;
}

const std::vector<std::wstring>& UserAppsValueNames() {
    static const std::vector<std::wstring> names{L"DumpFolder", L"DumpCount", L"DumpType"};
    return names;
}

std::wstring Meaning(const std::wstring& name, DWORD number) {
    if (name == L"CrashDumpEnabled") {
        switch (number) {
        case 0: return L"none";
        case 1: return L"complete";
        case 2: return L"kernel";
        case 3: return L"small";
        case 7: return L"automatic";
        default: return L"unknown";
        }
    }
    if (name == L"DumpType") {
        switch (number) {
        case 0: return L"custom";
        case 1: return L"mini";
        case 2: return L"full";
        default: return L"unknown";
        }
    }
    return {};
}

namespace {

std::optional<DWORD> StoredNumber(const std::wstring& key, const wchar_t* name) {
    const StoredValue value = ReadStored(key, name);
    if (value.present && value.type == REG_DWORD && value.size == sizeof(DWORD)) return value.number;
    return std::nullopt;
}

std::optional<std::wstring> StoredText(const std::wstring& key, const wchar_t* name) {
    const StoredValue value = ReadStored(key, name);
    if (value.present && (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) return value.text;
    return std::nullopt;
}

void Take(const std::wstring& key, const wchar_t* name, bool& flag) {
    if (auto number = StoredNumber(key, name)) flag = *number != 0;
}

std::wstring Number(const std::wstring& name, DWORD number) {
    std::wstring text = L"REG_DWORD " + std::to_wstring(number);
    const std::wstring meaning = Meaning(name, number);
    if (!meaning.empty()) text += L" (" + meaning + L")";
    return text;
}

std::wstring Expandable(const std::wstring& text) { return L"REG_EXPAND_SZ " + text; }

PlannedValue Row(const std::wstring& key, const std::wstring& name, std::wstring after, bool leftAlone = false) {
    PlannedValue row;
    row.name = name;
    row.before = DescribeStored(name, ReadStored(key, name));
    row.after = std::move(after);
    row.changes = !leftAlone && row.after != row.before;
    return row;
}

} // namespace

std::wstring DescribeStored(const std::wstring& name, const StoredValue& value) {
    if (!value.present) return L"(absent)";
    if (value.type == REG_DWORD && value.size == sizeof(DWORD)) return Number(name, value.number);
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) return TypeName(value.type) + L" " + value.text;
    return TypeName(value.type) + L" (" + std::to_wstring(value.size) + L" bytes)";
}

MemorySettings ReadMemorySettings() {
    MemorySettings s;
    const std::wstring key = kCrashControlKey;
    if (auto text = StoredText(key, L"DumpFile"); text && !text->empty()) s.dumpFile = *text;
    if (auto text = StoredText(key, L"MinidumpDir"); text && !text->empty()) s.minidumpDir = *text;
    if (auto number = StoredNumber(key, L"CrashDumpEnabled")) s.crashDumpEnabled = *number;
    if (auto number = StoredNumber(key, L"MinidumpsCount")) s.minidumpsCount = *number;
    Take(key, L"AlwaysKeepMemoryDump", s.alwaysKeepMemoryDump);
    Take(key, L"AutoReboot", s.autoReboot);
    Take(key, L"LogEvent", s.logEvent);
    Take(key, L"Overwrite", s.overwrite);
    Take(key, L"SendAlert", s.sendAlert);
    return s;
}

UserAppsSettings ReadUserAppsSettings() {
    UserAppsSettings s;
    const std::wstring key = kLocalDumpsKey;
    s.dumpFolder = StoredText(key, L"DumpFolder");
    if (auto number = StoredNumber(key, L"DumpCount")) s.dumpCount = *number;
    if (auto number = StoredNumber(key, L"DumpType")) s.dumpType = *number;
    return s;
}

std::vector<PlannedValue> PlanMemory(const MemorySettings& s) {
    const std::wstring key = kCrashControlKey;
    const auto flag = [](bool on) { return Number(L"", on ? 1u : 0u); };
    return {Row(key, L"CrashDumpEnabled", Number(L"CrashDumpEnabled", s.crashDumpEnabled)),
            Row(key, L"DumpFile", Expandable(s.dumpFile)),
            Row(key, L"MinidumpDir", Expandable(s.minidumpDir)),
            Row(key, L"MinidumpsCount",
                s.minidumpsCount == 0 ? std::wstring(L"(absent)") : Number(L"MinidumpsCount", s.minidumpsCount)),
            Row(key, L"AlwaysKeepMemoryDump", flag(s.alwaysKeepMemoryDump)),
            Row(key, L"AutoReboot", flag(s.autoReboot)),
            Row(key, L"LogEvent", flag(s.logEvent)),
            Row(key, L"Overwrite", flag(s.overwrite)),
            Row(key, L"SendAlert", flag(s.sendAlert))};
}

std::vector<PlannedValue> PlanUserApps(const UserAppsSettings& s) {
    const std::wstring key = kLocalDumpsKey;
    std::vector<PlannedValue> rows;
    if (s.dumpFolder) {
        rows.push_back(Row(key, L"DumpFolder", Expandable(*s.dumpFolder)));
    } else {
        rows.push_back(Row(key, L"DumpFolder", L"(left alone)", true));
    }
    rows.push_back(
        Row(key, L"DumpCount", s.dumpCount == 0 ? std::wstring(L"(absent)") : Number(L"DumpCount", s.dumpCount)));
    rows.push_back(Row(key, L"DumpType", Number(L"DumpType", s.dumpType)));
    return rows;
}

} // namespace dumpcfg
