#include "tools/dumpcfg/apply/DesiredState.h"

#include "tools/dumpcfg/apply/DesiredApps.h"
#include "tools/dumpcfg/apply/DesiredKey.h"
#include "tools/dumpcfg/apply/FileEncoding.h"
#include "tools/dumpcfg/apply/ParseFault.h"
#include "tools/dumpcfg/apply/ParseTracker.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "base/win/DriveType.h"
#include "tools/dumpcfg/util/Text.h"

#include <functional>

namespace dumpcfg {
namespace {

using desired::Invalid;
using desired::Json;
using desired::Narrow;

// The file's JSON, its faults named by where the parser stopped.
Json ParseJson(const std::string& text) {
    desired::Tracker tracker;
    try {
        return Json::parse(text, std::ref(tracker));
    } catch (const Json::parse_error& e) {
        const std::string what = e.what();
        if (what.find("surrogate") != std::string::npos || what.find("UTF-8") != std::string::npos)
            throw Invalid{tracker.Path() + ": the text holds a lone surrogate or is not UTF-8 (" + what + ")"};
        throw Invalid{"not valid JSON near " + tracker.Path() + ": " + what};
    }
}

// One member of the document's top level, into state.
void ReadMember(const std::string& name, const Json& value, bool force, DesiredState& state) {
    if (name == "version") {
        if (!value.is_number_integer() || value.get<long long>() != 1) throw Invalid{"version: only version 1 is known"};
    } else if (name == MemoryKey().json) {
        state.memory = desired::Section(MemoryKey(), value, name, force);
    } else if (name == UserAppsKey().json) {
        state.userApps = desired::Section(UserAppsKey(), value, name, force);
    } else if (name == AppKey().json) {
        state.apps = desired::Apps(value, force);
    } else if (name == "exactApps") {
        if (!value.is_boolean())
            throw Invalid{"exactApps: expected true (apps lists every application's subkey) or false"};
        state.exactApps = value.get<bool>();
    } else {
        throw Invalid{name + ": unknown field"};
    }
}

// LocalDumps null and an application's subkey: the subkey makes LocalDumps exist.
void CheckAppsNeedLocalDumps(const DesiredState& state) {
    if (!state.userApps || !state.userApps->removeKey) return;
    for (const auto& [name, app] : state.apps)
        if (!app.removeKey)
            throw Invalid{"userApps: null asks for LocalDumps not to exist, and apps." + Narrow(name) +
                          " asks for a subkey of it, which makes it exist: give one or the other"};
}

// The document: an object of version 1 and the sections it gives.
void ReadDocument(const Json& doc, bool force, DesiredState& state) {
    if (!doc.is_object()) throw Invalid{"(document): expected an object"};
    if (!doc.contains("version")) throw Invalid{"version: required, 1"};
    for (const auto& item : doc.items()) ReadMember(item.key(), item.value(), force, state);
    CheckAppsNeedLocalDumps(state);
}

} // namespace

bool ParseDesiredState(const std::string& bytes, bool force, DesiredState& state, std::wstring& error) {
    const VyrWin::DriveTypeScope drives;
    try {
        ReadDocument(ParseJson(desired::Utf8Text(bytes)), force, state);
    } catch (const Invalid& invalid) {
        // Member names and texts of the file are in it: printed, they stay on one line.
        error = Shown(FromUtf8(invalid.message));
        return false;
    } catch (const Json::exception& e) {
        error = Shown(L"not valid JSON: " + FromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace dumpcfg
