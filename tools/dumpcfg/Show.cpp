/*
 * Reads the crash dump keys from the registry and lists their values, as indented text or as a
 * JSON document. One pass builds both forms side by side, and the json argument only picks which
 * is printed at the end. A key that cannot be read does not stop the listing: its error goes into
 * its own section, and the first such error becomes the returned failure. Applications' subkeys
 * are found through the snapshot of LocalDumps, which also supplies the global values behind their
 * effective settings.
 */
#include "Commands.h"

#include "Effective.h"
#include "Settings.h"
#include "util/Text.h"
#include "ValueJson.h"

namespace dumpcfg {
namespace {

std::wstring Pad(std::wstring text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), L' ');
    return text;
}

std::wstring ValueName(const std::wstring& name) { return name.empty() ? L"(default)" : Shown(name); }

bool IsField(const KeyDef& def, const std::wstring& name) {
    for (const Field& f : def.fields)
        if (SameName(f.name, name)) return true;
    return false;
}

std::wstring Line(const std::wstring& name, const std::optional<RawValue>& value) {
    std::wstring line = L"  " + Pad(ValueName(name), 22);
    if (!value) return line + L"(absent)\n";
    const std::wstring described = Describe(name, value);
    // Describe puts the type first, as in "REG_DWORD 7 (automatic)". The type has its own column
    // here, so only what follows the first space is kept: "7 (automatic)". With no space, npos + 1
    // is 0 and the whole text stays.
    return line + Pad(TypeName(value->type), 15) + described.substr(described.find(L' ') + 1) + L"\n";
}

// The key's header line and its values: the fields first, then every other one.
OrderedJson ListKey(const KeyDef& def, const KeySnapshot& key, std::wstring& text, Failure& failure) {
    if (key.error != 0 && !failure) failure = Win32Failure(L"cannot read " + key.Shown(), key.error);
    text += key.Shown() + L" (64-bit view)";
    if (key.error != 0) {
        text += L"  [cannot read: " + DescribeError(key.error) + L"]\n";
    } else {
        text += key.exists ? L"\n" : L"  [key absent]\n";
    }
    OrderedJson section;
    section["key"] = ToUtf8(key.Shown());
    section["exists"] = key.exists;
    if (key.error != 0) section["error"] = ToUtf8(DescribeError(key.error));
    OrderedJson values = OrderedJson::object();
    if (key.error == 0) {
        for (const Field& field : def.fields) {
            const auto value = key.Get(field.name);
            text += Line(field.name, value);
            values[ToUtf8(field.name)] = value ? ShownJson(field.name, *value) : OrderedJson(nullptr);
        }
        for (const NamedValue& other : key.values) {
            // The fields were listed above, absent ones included; without this a stored field
            // would appear twice.
            if (IsField(def, other.name)) continue;
            text += Line(other.name, other.value);
            values[ToUtf8(other.name)] = ShownJson(other.name, other.value);
        }
    }
    section["values"] = values;
    return section;
}

// Each application's subkey, and what holds for it.
OrderedJson ListApps(const KeySnapshot& localDumps, std::wstring& text, Failure& failure) {
    OrderedJson apps = OrderedJson::object();
    for (const std::wstring& name : localDumps.subkeys) {
        const KeySnapshot app = TakeSnapshot(HKEY_LOCAL_MACHINE, AppPath(name));
        OrderedJson section = ListKey(AppKey(), app, text, failure);
        if (app.error == 0) {
            OrderedJson effective = OrderedJson::object();
            text += L"  effective for " + Shown(name) + L" (its own values over the global ones, then Windows' defaults):\n";
            for (const EffectiveValue& e : EffectiveSettings(localDumps, app)) {
                text += L"    " + Pad(e.name, 20) + Describe(e.name, e.value) + L"   (" + e.from + L")\n";
                // Even a setting without a value has a source to report, so it gets an object to
                // hold "from" rather than null.
                OrderedJson item = e.value ? ShownJson(e.name, *e.value) : OrderedJson::object();
                item["from"] = ToUtf8(e.from);
                effective[ToUtf8(e.name)] = item;
            }
            section["effective"] = effective;
        }
        apps[ToUtf8(name)] = section;
    }
    return apps;
}

} // namespace

Failure RunShow(bool json) {
    Failure failure;
    OrderedJson doc;
    doc["version"] = 1;
    std::wstring text;
    for (const KeyDef* def : {&MemoryKey(), &UserAppsKey()}) {
        const KeySnapshot key = TakeSnapshot(HKEY_LOCAL_MACHINE, def->path);
        doc[def->json] = ListKey(*def, key, text, failure);
        // The snapshot just listed is passed on, so the subkey names and the global values come
        // from one reading.
        if (def == &UserAppsKey()) doc[AppKey().json] = ListApps(key, text, failure);
    }
    if (json) {
        // With the replace handler, dump substitutes bytes that are not valid UTF-8 instead of
        // throwing.
        Out(FromUtf8(doc.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n"));
    } else {
        Out(text);
    }
    return failure;
}

} // namespace dumpcfg
