/*
 * Turns a JSON document into a DesiredState and lays such a state over existing settings.
 * ParseDesiredState hands each object to Fields with a table of readers, one per known field name,
 * and each reader checks its value and stores it in an optional member. A bad value throws a
 * Failure that carries the dotted path of the field, which ParseDesiredState turns into its error
 * text. The Overlay functions later copy just the members that were given and record their
 * registry value names.
 */
#include "DesiredState.h"

#include "Text.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

namespace dumpcfg {
namespace {

using Json = nlohmann::json;

// Thrown by the readers and caught in ParseDesiredState, so it does not leave this code. The
// message is UTF-8 and starts with the field's path.
struct Failure {
    std::string message;
};

DWORD Number32(const Json& value, const std::string& path) {
    if (value.is_number_unsigned() && value.get<unsigned long long>() <= 0xFFFFFFFFull)
        return static_cast<DWORD>(value.get<unsigned long long>());
    // is_number_integer also holds for unsigned numbers, so one that failed the test above arrives
    // here too: 4294967296 is over the limit and is refused. Fractions such as 1.0 match neither
    // test.
    if (value.is_number_integer() && value.get<long long>() >= 0 && value.get<long long>() <= 0xFFFFFFFFll)
        return static_cast<DWORD>(value.get<long long>());
    throw Failure{path + ": expected an integer from 0 to 4294967295"};
}

bool Boolean(const Json& value, const std::string& path) {
    // No conversion from numbers: 0 and 1 are refused as flags.
    if (!value.is_boolean()) throw Failure{path + ": expected true or false"};
    return value.get<bool>();
}

// allowEmpty is true only for dumpFolder; the memory paths must have text.
std::wstring Text(const Json& value, const std::string& path, bool allowEmpty) {
    if (!value.is_string()) throw Failure{path + ": expected a string"};
    const std::string text = value.get<std::string>();
    if (!allowEmpty && text.empty()) throw Failure{path + ": must not be empty"};
    return FromUtf8(text);
}

void RequireObject(const Json& value, const std::string& path) {
    if (!value.is_object()) throw Failure{path + ": expected an object"};
}

// Each field of an object through its reader; any other field is refused.
void Fields(const Json& object, const std::string& path,
            const std::map<std::string, std::function<void(const Json&, const std::string&)>>& readers) {
    // Has to come before the loop, because items() also accepts arrays and would report an index
    // as an unknown field.
    RequireObject(object, path);
    for (const auto& [name, value] : object.items()) {
        // At the top level the path is empty and the name stands alone; below it the two are
        // joined, as in memory.dumpFile.
        const std::string field = path.empty() ? name : path + "." + name;
        const auto reader = readers.find(name);
        // Refusing unknown names keeps a misspelled setting from being silently ignored.
        if (reader == readers.end()) throw Failure{field + ": unknown field"};
        reader->second(value, field);
    }
}

} // namespace

// Use state only when the result is true. The sections are stored one by one, so a fault in
// userApps can leave memory already filled in.
bool ParseDesiredState(const std::string& utf8, DesiredState& state, std::wstring& error) {
    std::string text = utf8;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // for the UTF-8 byte order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    try {
        const Json doc = Json::parse(text);
        // Comes before the search for version, which would otherwise report an array as a document
        // that lacks its version. It also gives the error a name, since the top level path is
        // empty.
        if (!doc.is_object()) throw Failure{"(document): expected an object"};
        if (!doc.contains("version")) throw Failure{"version: required, 1"};
        bool versionOk = false;
        Fields(doc, "",
               {{"version",
                 [&](const Json& v, const std::string& p) {
                     if (!v.is_number_integer() || v.get<long long>() != 1) throw Failure{p + ": only version 1 is known"};
                     versionOk = true;
                 }},
                {"memory",
                 [&](const Json& v, const std::string& p) {
                     // Filled on the side and stored after all its fields have passed. An empty
                     // object still sets the section, with no member given, while a section left
                     // out stays unset.
                     MemoryDesired m;
                     Fields(v, p,
                            {{"crashDumpEnabled", [&](const Json& x, const std::string& q) { m.crashDumpEnabled = Number32(x, q); }},
                             {"dumpFile", [&](const Json& x, const std::string& q) { m.dumpFile = Text(x, q, false); }},
                             {"minidumpDir", [&](const Json& x, const std::string& q) { m.minidumpDir = Text(x, q, false); }},
                             {"minidumpsCount", [&](const Json& x, const std::string& q) { m.minidumpsCount = Number32(x, q); }},
                             {"alwaysKeepMemoryDump", [&](const Json& x, const std::string& q) { m.alwaysKeepMemoryDump = Boolean(x, q); }},
                             {"autoReboot", [&](const Json& x, const std::string& q) { m.autoReboot = Boolean(x, q); }},
                             {"logEvent", [&](const Json& x, const std::string& q) { m.logEvent = Boolean(x, q); }},
                             {"overwrite", [&](const Json& x, const std::string& q) { m.overwrite = Boolean(x, q); }},
                             {"sendAlert", [&](const Json& x, const std::string& q) { m.sendAlert = Boolean(x, q); }}});
                     state.memory = m;
                 }},
                {"userApps", [&](const Json& v, const std::string& p) {
                     UserAppsDesired u;
                     Fields(v, p,
                            {{"dumpFolder", [&](const Json& x, const std::string& q) { u.dumpFolder = Text(x, q, true); }},
                             {"dumpCount", [&](const Json& x, const std::string& q) { u.dumpCount = Number32(x, q); }},
                             {"dumpType", [&](const Json& x, const std::string& q) { u.dumpType = Number32(x, q); }}});
                     state.userApps = u;
                 }}});
        static_cast<void>(versionOk);
    } catch (const Failure& failure) {
        error = FromUtf8(failure.message);
        return false;
    } catch (const Json::exception& e) {
        error = L"not valid JSON: " + FromUtf8(e.what());
        return false;
    }
    return true;
}

// s is a copy of the current settings, so members that d leaves out keep their values. If d holds
// only autoReboot = false, the result differs at most in that flag, and named gains AutoReboot.
MemorySettings Overlay(MemorySettings s, const MemoryDesired& d, std::set<std::wstring>& named) {
    const auto take = [&](const auto& from, auto& into, const wchar_t* name) {
        // Asks whether a value was given, not what it is; a given false or 0 is still copied.
        if (!from) return;
        into = *from;
        named.insert(name);
    };
    take(d.crashDumpEnabled, s.crashDumpEnabled, L"CrashDumpEnabled");
    take(d.dumpFile, s.dumpFile, L"DumpFile");
    take(d.minidumpDir, s.minidumpDir, L"MinidumpDir");
    take(d.minidumpsCount, s.minidumpsCount, L"MinidumpsCount");
    take(d.alwaysKeepMemoryDump, s.alwaysKeepMemoryDump, L"AlwaysKeepMemoryDump");
    take(d.autoReboot, s.autoReboot, L"AutoReboot");
    take(d.logEvent, s.logEvent, L"LogEvent");
    take(d.overwrite, s.overwrite, L"Overwrite");
    take(d.sendAlert, s.sendAlert, L"SendAlert");
    return s;
}

UserAppsSettings Overlay(UserAppsSettings s, const UserAppsDesired& d, std::set<std::wstring>& named) {
    // A given but empty folder counts as a value and replaces the current one.
    if (d.dumpFolder) {
        s.dumpFolder = *d.dumpFolder;
        named.insert(L"DumpFolder");
    }
    if (d.dumpCount) {
        s.dumpCount = *d.dumpCount;
        named.insert(L"DumpCount");
    }
    if (d.dumpType) {
        s.dumpType = *d.dumpType;
        named.insert(L"DumpType");
    }
    return s;
}

} // namespace dumpcfg
