/*
 * Looks for registry settings that keep Windows Error Reporting from keeping local dumps, and adds
 * each to the Collector as a finding. The public checks share only that Collector; each takes its
 * own snapshot of a key and stops when it is not readable. CheckLocalDumps goes deepest: it
 * snapshots the global key and its subkeys, runs the global checks, then judges each application
 * by its own values merged with the global ones.
 */
#include "tools/dumpcfg/diagnose/Wer.h"

#include "tools/dumpcfg/settings/Effective.h"
#include "tools/dumpcfg/settings/ValueText.h"
#include "base/win/DriveType.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {

const wchar_t kAeDebugKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
const wchar_t kWerKey[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting";
const wchar_t kWerPolicyKey[] = L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Error Reporting";
const wchar_t kWow64LocalDumpsKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

namespace {

// Why Windows Error Reporting cannot write to the folder, or empty.
std::wstring FolderFault(const std::wstring& folder) {
    const std::wstring expanded = Expand(folder);
    // The size test comes first because the indexing here and the substr below rely on it. A
    // network share ("\\server\dumps") and a drive-relative path ("C:dumps") both fail.
    const bool drive = expanded.size() >= 3 && expanded[1] == L':' && (expanded[2] == L'\\' || expanded[2] == L'/');
    if (!drive)
        return L"not a local path (a drive letter and a folder, as C:\\CrashDumps): Windows Error Reporting writes "
               L"local dumps to a local folder; give one";
    // The drive type is asked for the root alone, so "Z:\dumps\app" is looked up as "Z:\". Testing
    // this before the attributes means a folder on a network drive gets this message whether or
    // not it exists.
    if (VyrWin::DriveTypeOf(expanded.substr(0, 2) + L"\\") == DRIVE_REMOTE)
        return L"on a network drive, not a local path: Windows Error Reporting writes local dumps to a local folder; "
               L"give one";
    // A path that names an ordinary file is treated like a missing folder, since no dump can be
    // placed in it.
    const DWORD attributes = GetFileAttributesW(expanded.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return L"the folder does not exist (expanded for this user); Windows Error Reporting creates it when it can: "
               L"create it, or give a folder that exists";
    return {};
}

// Auto may be stored as a number or as text, so both forms are accepted. A number settles it at
// once, and one other than 1 counts as off; text is tried only when AsNumber yields nothing, and
// must be exactly "1".
bool AutoIsOn(const std::optional<RawValue>& value) {
    if (!value) return false;
    if (const auto number = AsNumber(*value)) return *number == 1;
    const auto text = AsText(*value);
    return text && *text == L"1";
}

// What one application's own values make of its dumps.
void CheckApp(Collector& c, const KeySnapshot& global, const KeySnapshot& app, const std::wstring& name) {
    const std::wstring exe = Shown(name);
    const auto folder = app.Get(L"DumpFolder");
    // An absent DumpFolder is skipped, since the application then uses the global one, which
    // CheckGlobalFolder reports once. One that is not text is skipped too.
    if (const auto text = folder ? AsText(*folder) : std::nullopt) {
        const std::wstring fault = FolderFault(*text);
        if (!fault.empty())
            c.Add(Severity::Warning, app.Shown(), L"DumpFolder", Data(L"DumpFolder", folder),
                  fault + L" (dumpcfg app " + exe + L" --dump-folder PATH)");
    }
    // Flags or type of its own, with what the other comes to in effect.
    if (app.Find(L"CustomDumpFlags") == nullptr && app.Find(L"DumpType") == nullptr) return;
    // Reached only when the application sets at least one of the two values; a pair that is wholly
    // inherited is left to CheckGlobalFlags. The merge is needed because one half may be global:
    // flags set here with a global DumpType of 0 belong together and give no finding.
    const Effective effective = EffectiveSettings(global, app);
    const EffectiveValue& type = effective.Of(L"DumpType");
    const EffectiveValue& flags = effective.Of(L"CustomDumpFlags");
    // A DumpType of the wrong type is a finding of its own; it is no custom dump.
    const bool custom = type.value && AsNumber(*type.value).value_or(1) == 0;
    // Flags and type must agree. Flags set without a custom type are a warning, a custom type with
    // default flags is information, and the other two combinations give nothing.
    if (std::wstring(flags.from) != L"default" && !custom) {
        c.Add(Severity::Warning, app.Shown(), L"CustomDumpFlags", Data(L"CustomDumpFlags", flags.value),
              std::wstring(L"CustomDumpFlags (") + flags.from + L") are used only with DumpType 0 (custom), and DumpType is " +
                  Describe(L"DumpType", type.value) + L" (" + type.from + L"): set it to 0 (dumpcfg app " + exe +
                  L" --dump-type 0) or remove the flags (--custom-dump-flags 0)");
    } else if (std::wstring(flags.from) == L"default" && custom) {
        c.Add(Severity::Info, app.Shown(), L"DumpType", Data(L"DumpType", type.value),
              L"a custom dump without CustomDumpFlags: Windows' default flags apply (" +
                  Describe(L"CustomDumpFlags", flags.value) + L"); give them with dumpcfg app " + exe + L" --custom-dump-flags");
    }
}

// The same check serves the machine key and the policy key; how is the phrase that completes the
// message.
void CheckWerDisabled(Collector& c, const wchar_t* path, const wchar_t* how) {
    const KeySnapshot key = c.Take(HKEY_LOCAL_MACHINE, path);
    if (!c.Readable(key)) return;
    const auto disabled = key.Get(L"Disabled");
    // No Disabled value means nothing is switched off here.
    if (!disabled) return;
    const auto number = AsNumber(*disabled);
    if (!number) {
        c.Add(Severity::Error, key.Shown(), L"Disabled", Data(L"Disabled", disabled),
              L"stored with the wrong type; Windows reads a REG_DWORD here");
    } else if (*number != 0) {
        c.Add(Severity::Error, key.Shown(), L"Disabled", Data(L"Disabled", disabled),
              std::wstring(L"Windows Error Reporting is disabled ") + how + L"; LocalDumps keeps no dumps");
    }
}

// A global DumpCount of 0, and the applications it holds for.
void CheckGlobalCount(Collector& c, const KeySnapshot& key, const std::vector<KeySnapshot>& apps) {
    const auto count = key.Get(L"DumpCount");
    // An empty optional is unequal to 0, so a count that AsNumber cannot read also returns here.
    // Only a real 0 goes on.
    if (!count || AsNumber(*count) != 0u) return;
    std::wstring inheriting;
    // Lists the applications that the global 0 reaches. With a.exe holding a DumpCount of 5 and
    // b.exe holding none, only b.exe is named. A subkey that could not be read is left out,
    // because whether it has a count is unknown.
    for (size_t i = 0; i < apps.size(); ++i)
        if (apps[i].error == 0 && apps[i].Find(L"DumpCount") == nullptr)
            inheriting += (inheriting.empty() ? L"" : L", ") + Shown(key.subkeys[i]);
    c.Add(Severity::Warning, key.Shown(), L"DumpCount", Data(L"DumpCount", count),
          L"a global count of 0 keeps no dumps" +
              (inheriting.empty() ? std::wstring()
                                  : L"; it also holds for the per-application keys without a DumpCount of their own: " + inheriting));
}

// Global CustomDumpFlags: used only with DumpType 0.
void CheckGlobalFlags(Collector& c, const KeySnapshot& key) {
    const auto type = key.Get(L"DumpType");
    const auto flags = key.Get(L"CustomDumpFlags");
    if (!flags) return;
    // Without a DumpType, or with one that is no number, the flags count as unused and the finding
    // is a warning.
    const bool custom = type && AsNumber(*type) == 0u;
    c.Add(custom ? Severity::Info : Severity::Warning, key.Shown(), L"CustomDumpFlags", Data(L"CustomDumpFlags", flags),
          custom ? L"used, since DumpType is 0 (custom)"
                 : L"used only with DumpType 0 (custom); ignored here: set DumpType 0 (dumpcfg user-apps --dump-type 0) "
                   L"or remove the flags");
}

void CheckGlobalFolder(Collector& c, const KeySnapshot& key) {
    const auto folder = key.Get(L"DumpFolder");
    if (const auto text = folder ? AsText(*folder) : std::nullopt) {
        const std::wstring fault = FolderFault(*text);
        if (!fault.empty()) c.Add(Severity::Warning, key.Shown(), L"DumpFolder", Data(L"DumpFolder", folder), fault);
    }
}

// One application's subkey: what it holds and what is in effect for it, then
// its own findings.
void CheckAppSubkey(Collector& c, const KeySnapshot& key, const KeySnapshot& app, const std::wstring& name) {
    // Without this return, a subkey that cannot be read would be described as having no values and
    // as running on global settings.
    if (!c.Readable(app)) return;
    std::wstring values;
    for (const NamedValue& v : app.values)
        values += (values.empty() ? L"" : L"; ") + Shown(ValueName(v.name)) + L" " + Describe(v.name, v.value);
    std::wstring effective;
    // Each entry carries its source in brackets, so a reader can tell an application's own value
    // from an inherited or default one.
    for (const EffectiveValue& e : EffectiveSettings(key, app).values)
        effective += (effective.empty() ? L"" : L"; ") + std::wstring(e.name) + L" " + Describe(e.name, e.value) + L" (" +
                     e.from + L")";
    // Added even when the subkey is empty, and ahead of the type and consistency checks, so their
    // findings come after the settings they are about.
    c.Add(Severity::Info, app.Shown(), L"", values.empty() ? L"(no values)" : values,
          L"settings for " + Shown(name) +
              L" alone: each value here replaces the global one for that application, the others come from the global "
              L"key; in effect: " + effective + L"; whether its dumps really appear only a crash shows: dumpcfg test " +
              Shown(name));
    c.CheckTypes(app, AppKey());
    CheckApp(c, key, app, name);
}

void CheckWow64Copy(Collector& c) {
    const KeySnapshot wow64 = c.Take(HKEY_LOCAL_MACHINE, kWow64LocalDumpsKey);
    // Readable also lets an absent key pass, so exists must be tested as well; without it the
    // warning would appear on machines that have no such copy.
    if (c.Readable(wow64) && wow64.exists)
        c.Add(Severity::Warning, wow64.Shown(), L"", L"(key present)",
              L"a 32-bit view copy of LocalDumps; Windows Error Reporting reads the 64-bit key");
}

} // namespace

void CheckAeDebug(Collector& c, REGSAM view) {
    const KeySnapshot key = c.Take(HKEY_LOCAL_MACHINE, kAeDebugKey, view);
    if (!c.Readable(key)) return;
    const auto debugger = key.Get(L"Debugger");
    const auto text = debugger ? AsText(*debugger) : std::nullopt;
    // All three conditions must hold: Auto on, a Debugger stored as text, and that text not empty.
    // An empty command names no debugger that could take the crash.
    if (AutoIsOn(key.Get(L"Auto")) && text && !text->empty())
        c.Add(Severity::Warning, key.Shown(), L"Debugger", Data(L"Debugger", debugger),
              view == kView32 ? L"with Auto 1 a crashing 32-bit application goes straight to this debugger and "
                                L"LocalDumps writes no dump"
                              : L"with Auto 1 a crashing application goes straight to this debugger and LocalDumps "
                                L"writes no dump");
}

void CheckWerDisabledForMachine(Collector& c) { CheckWerDisabled(c, kWerKey, L"for the machine"); }
void CheckWerDisabledByPolicy(Collector& c) { CheckWerDisabled(c, kWerPolicyKey, L"by policy"); }

void CheckUserLocalDumps(Collector& c) {
    const KeySnapshot key = c.Take(HKEY_CURRENT_USER, kLocalDumpsKey);
    if (!c.Readable(key)) return;
    // One finding per value, so each ignored setting is named; a key without values gives none.
    for (const NamedValue& v : key.values)
        c.Add(Severity::Warning, key.Shown(), ValueName(v.name), Data(v.name, v.value),
              L"Windows Error Reporting reads LocalDumps only under HKLM; this value is ignored");
}

void CheckLocalDumps(Collector& c) {
    const KeySnapshot key = c.Take(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
    if (!c.Readable(key)) return;
    const std::wstring shown = key.Shown();
    // An absent key is a plain state and not a fault, hence information only.
    if (!key.exists) {
        c.Add(Severity::Info, shown, L"", L"(key absent)", L"user-mode crash dumps are not kept (LocalDumps is not configured)");
        return;
    }
    c.CheckTypes(key, UserAppsKey());
    c.Add(Severity::Info, shown, L"", L"(key present)",
          L"these settings say what Windows Error Reporting is asked to keep; whether a dump really appears (its "
          L"service, a policy, the rights of the account that crashes) only a crash shows: dumpcfg test crashes a canary "
          L"under them and checks the dump");

    // Snapshots are taken in the order of key.subkeys, and one that fails keeps its place with its
    // error set. CheckGlobalCount and the loop below rely on apps[i] belonging to key.subkeys[i],
    // so do not filter or sort either list alone.
    std::vector<KeySnapshot> apps;
    std::transform(key.subkeys.begin(), key.subkeys.end(), std::back_inserter(apps),
                   [&](const std::wstring& app) { return c.Take(HKEY_LOCAL_MACHINE, key.path + L"\\" + app); });
    CheckGlobalCount(c, key, apps);
    CheckGlobalFlags(c, key);
    CheckGlobalFolder(c, key);
    for (size_t i = 0; i < apps.size(); ++i) CheckAppSubkey(c, key, apps[i], key.subkeys[i]);
    CheckWow64Copy(c);
}

} // namespace dumpcfg
