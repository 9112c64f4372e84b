/*
 * Gathers registry findings about crash dump settings and renders them as text or JSON. Diagnose
 * passes one Collector through four checks, which cover the crash debugger, the per-user
 * LocalDumps key, the machine-wide LocalDumps key and CrashControl; each appends what it finds.
 * The checks don't depend on one another, so their order only sets the order of the report.
 * DiagnoseText and DiagnoseJson read nothing from the registry: they format the list they are
 * given.
 */
#include "Diagnose.h"

#include "Registry.h"
#include "Settings.h"
#include "Text.h"

#include <nlohmann/json.hpp>

namespace dumpcfg {
namespace {

const wchar_t kAeDebugKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
// The path spells out Wow6432Node so that a read through the 64-bit view reaches the 32-bit copy.
const wchar_t kWow64LocalDumpsKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

// The expansion is added only for a REG_EXPAND_SZ whose text changes when expanded, so a path
// without variables is not shown twice. It uses the environment of the running process, which may
// differ from that of the application that crashes.
std::wstring Data(const std::wstring& name, const StoredValue& value) {
    std::wstring text = DescribeStored(name, value);
    if (value.present && value.type == REG_EXPAND_SZ) {
        const std::wstring expanded = Expand(value.text);
        if (expanded != value.text) text += L" (expands to " + expanded + L")";
    }
    return text;
}

struct Collector {
    std::vector<Finding> findings;
    void Add(const wchar_t* severity, const std::wstring& key, const std::wstring& value, const std::wstring& data,
             const std::wstring& message) {
        findings.push_back({severity, key, value, data, message});
    }
};

// An absent value counts as off. A DWORD must be exactly 1, and a value of another type must have
// the exact text "1", so "01" or "yes" is off.
bool AutoIsOn(const StoredValue& value) {
    if (!value.present) return false;
    if (value.type == REG_DWORD) return value.number == 1;
    return value.text == L"1";
}

void CheckAeDebug(Collector& c) {
    const StoredValue autoValue = ReadStored(HKEY_LOCAL_MACHINE, kAeDebugKey, L"Auto", kView64);
    const StoredValue debugger = ReadStored(HKEY_LOCAL_MACHINE, kAeDebugKey, L"Debugger", kView64);
    // Either value alone changes nothing worth a warning: a debugger with Auto off is not
    // reported, nor is Auto on with an empty debugger.
    if (AutoIsOn(autoValue) && debugger.present && !debugger.text.empty())
        c.Add(L"warning", L"HKLM\\" + std::wstring(kAeDebugKey), L"Debugger", Data(L"Debugger", debugger),
              L"with Auto 1 a crashing application goes straight to this debugger and LocalDumps writes no dump");
}

void CheckUserLocalDumps(Collector& c) {
    const std::wstring key = kLocalDumpsKey;
    if (!KeyExists(HKEY_CURRENT_USER, key, kView64)) return;
    // Each value gets its own finding, so a key that exists but holds no values adds nothing.
    for (const std::wstring& name : ValueNames(HKEY_CURRENT_USER, key, kView64))
        c.Add(L"warning", L"HKCU\\" + key, name, Data(name, ReadStored(HKEY_CURRENT_USER, key, name, kView64)),
              L"Windows Error Reporting reads LocalDumps only under HKLM; this value is ignored");
}

void CheckLocalDumps(Collector& c) {
    const std::wstring key = kLocalDumpsKey;
    const std::wstring shown = DisplayKey(key);
    if (!KeyExists(key)) {
        c.Add(L"info", shown, L"", L"(key absent)", L"user-mode crash dumps are not kept (LocalDumps is not configured)");
        return;
    }
    // Read once here for two uses: the list in the DumpCount message and the finding per
    // application below.
    const std::vector<std::wstring> apps = SubkeyNames(HKEY_LOCAL_MACHINE, key, kView64);
    const StoredValue count = ReadStored(key, L"DumpCount");
    // Only a stored DWORD of 0 matters here. An absent count leaves Windows' default in force,
    // which is not 0.
    if (count.present && count.type == REG_DWORD && count.number == 0) {
        std::wstring silenced;
        for (const auto& app : apps) silenced += (silenced.empty() ? L"" : L", ") + app;
        c.Add(L"warning", shown, L"DumpCount", Data(L"DumpCount", count),
              L"a global count of 0 keeps no dumps" +
                  (silenced.empty() ? std::wstring() : L"; it also silences the per-application keys without a count of their own: " + silenced));
    }

    const StoredValue type = ReadStored(key, L"DumpType");
    const StoredValue flags = ReadStored(key, L"CustomDumpFlags");
    if (flags.present) {
        // An absent DumpType, or one that is not a DWORD, counts as not custom, so the flags are
        // then reported as ignored.
        const bool custom = type.present && type.type == REG_DWORD && type.number == 0;
        c.Add(custom ? L"info" : L"warning", shown, L"CustomDumpFlags", Data(L"CustomDumpFlags", flags),
              custom ? L"used, since DumpType is 0 (custom)" : L"used only with DumpType 0 (custom); ignored here");
    }

    const StoredValue folder = ReadStored(key, L"DumpFolder");
    if (folder.present && (folder.type == REG_SZ || folder.type == REG_EXPAND_SZ)) {
        const std::wstring expanded = Expand(folder.text);
        const DWORD attributes = GetFileAttributesW(expanded.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test alone would take a
        // missing path for a folder; it has to be compared first. A plain file with that name also
        // gets the warning.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            c.Add(L"warning", shown, L"DumpFolder", Data(L"DumpFolder", folder),
                  L"the folder does not exist (expanded for this user); Windows Error Reporting creates it when it can");
    }

    for (const auto& app : apps) {
        const std::wstring appKey = key + L"\\" + app;
        std::wstring values;
        for (const auto& name : ValueNames(HKEY_LOCAL_MACHINE, appKey, kView64))
            values += (values.empty() ? L"" : L"; ") + name + L" = " +
                      DescribeStored(name, ReadStored(HKEY_LOCAL_MACHINE, appKey, name, kView64));
        // Added even for a subkey without values, so that each application with a key shows up in
        // the report.
        c.Add(L"info", DisplayKey(appKey), L"", values.empty() ? L"(no values)" : values,
              L"settings for " + app + L" alone; they replace the global ones for that application");
    }

    if (KeyExists(HKEY_LOCAL_MACHINE, kWow64LocalDumpsKey, kView64))
        c.Add(L"warning", L"HKLM\\" + std::wstring(kWow64LocalDumpsKey), L"", L"(key present)",
              L"a 32-bit view copy of LocalDumps; Windows Error Reporting reads the 64-bit key");
}

void CheckCrashControl(Collector& c) {
    const std::wstring key = kCrashControlKey;
    const std::wstring shown = DisplayKey(key);
    const StoredValue enabled = ReadStored(key, L"CrashDumpEnabled");
    // Values 0 to 3 and 7 are accepted: 5 gets this warning, 2 gets none, and 0 passes here and is
    // caught by the next branch. A value that is absent or not a DWORD matches neither branch.
    if (enabled.present && enabled.type == REG_DWORD && !(enabled.number <= 3 || enabled.number == 7))
        c.Add(L"warning", shown, L"CrashDumpEnabled", Data(L"CrashDumpEnabled", enabled),
              L"not one of 0 none, 1 complete, 2 kernel, 3 small, 7 automatic");
    else if (enabled.present && enabled.type == REG_DWORD && enabled.number == 0)
        c.Add(L"warning", shown, L"CrashDumpEnabled", Data(L"CrashDumpEnabled", enabled),
              L"the system writes no memory dump when it stops");
    // Each name adds a finding whether or not it is stored, so Diagnose returns at least these
    // three.
    for (const wchar_t* name : {L"MinidumpsCount", L"DumpFile", L"MinidumpDir"}) {
        const StoredValue value = ReadStored(key, name);
        c.Add(L"info", shown, name, Data(name, value), value.present ? L"as stored" : L"Windows' default applies");
    }
}

} // namespace

std::vector<Finding> Diagnose() {
    Collector c;
    CheckAeDebug(c);
    CheckUserLocalDumps(c);
    CheckLocalDumps(c);
    CheckCrashControl(c);
    return c.findings;
}

std::wstring DiagnoseText(const std::vector<Finding>& findings) {
    std::wstring text;
    for (const Finding& f : findings) {
        text += f.severity + L" " + f.key;
        // A finding about the key itself has no value name, so the line shows the key alone
        // without a trailing backslash.
        if (!f.value.empty()) text += L"\\" + f.value;
        text += L" = " + f.data + L": " + f.message + L"\n";
    }
    if (findings.empty()) text = L"No findings.\n";
    return text;
}

std::string DiagnoseJson(const std::vector<Finding>& findings) {
    // ordered_json keeps the members in the order they are assigned; the plain json type would
    // sort them by name.
    nlohmann::ordered_json doc;
    doc["version"] = 1;
    doc["findings"] = nlohmann::ordered_json::array();
    for (const Finding& f : findings) {
        nlohmann::ordered_json item;
        item["severity"] = ToUtf8(f.severity);
        item["key"] = ToUtf8(f.key);
        // A finding about the key itself gets null, which a reader can tell from a value name.
        item["value"] = f.value.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(ToUtf8(f.value));
        item["data"] = ToUtf8(f.data);
        item["message"] = ToUtf8(f.message);
        doc["findings"].push_back(item);
    }
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace dumpcfg
