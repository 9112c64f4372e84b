/*
 * Writes the listed registry keys as one JSON document. ListingJson places the two global keys and
 * then the applications, each through KeyJson, which adds the nested subkeys through the recursive
 * TreesJson. For an application it also adds the values that take effect, with their source.
 */
#include "tools/dumpcfg/output/ListingJson.h"

#include "tools/dumpcfg/settings/ValueJson.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// The keys below an application's subkey: {"name": {"values", "subkeys"}}.
OrderedJson TreesJson(const std::vector<KeyTree>& trees) {
    // Starts as an object so that a key with no subkeys gives {} and not null; this also ends the
    // recursion.
    OrderedJson json = OrderedJson::object();
    for (const KeyTree& tree : trees) {
        OrderedJson below;
        if (tree.link) below["link"] = true;
        OrderedJson values = OrderedJson::object();
        for (const NamedValue& value : tree.values) values[ToUtf8(value.name)] = ShownJson(value.name, value.value);
        below["values"] = values;
        below["subkeys"] = TreesJson(tree.subkeys);
        json[ToUtf8(tree.name)] = below;
    }
    return json;
}

OrderedJson KeyJson(const ListedKey& listed) {
    const KeySnapshot& key = listed.key;
    OrderedJson section;
    section["key"] = ToUtf8(key.Shown());
    section["exists"] = key.exists;
    // The reason, when there is one, goes before the system's error text as "why: error".
    if (key.error != 0) section["error"] = ToUtf8((key.why.empty() ? L"" : key.why + L": ") + DescribeError(key.error));
    OrderedJson values = OrderedJson::object();
    for (const ListedValue& value : listed.values)
        values[ToUtf8(value.name)] = value.value ? ShownJson(value.name, *value.value) : OrderedJson(nullptr);
    section["values"] = values;
    // Left out when the subkeys were not read, which differs from an empty object, where they were
    // read and none was found.
    if (key.treesRead) section["subkeys"] = TreesJson(key.trees);
    if (listed.effective) {
        OrderedJson effective = OrderedJson::object();
        for (const EffectiveValue& e : listed.effective->values) {
            // Without a value the item is still an object, because "from" is added to it next.
            OrderedJson item = e.value ? ShownJson(e.name, *e.value) : OrderedJson::object();
            item["from"] = ToUtf8(e.from);
            for (const IgnoredValue& i : e.ignored) {
                OrderedJson ignored = ShownJson(e.name, i.value);
                ignored["from"] = ToUtf8(i.from);
                ignored["error"] = ToUtf8(L"ignored: Windows reads only " + std::wstring(i.needs) + L" here");
                // The first push_back turns the new null member into an array, so "ignored" exists
                // only when something was ignored.
                item["ignored"].push_back(ignored);
            }
            effective[ToUtf8(e.name)] = item;
        }
        section["effective"] = effective;
    }
    return section;
}

} // namespace

std::string ListingJson(const Listing& listing) {
    OrderedJson doc;
    doc["version"] = 1;
    if (!listing.onlyApps) {
        doc[MemoryKey().json] = KeyJson(listing.memory);
        doc[UserAppsKey().json] = KeyJson(listing.userApps);
    }
    OrderedJson apps = OrderedJson::object();
    for (const ListedKey& app : listing.apps) apps[ToUtf8(app.app)] = KeyJson(app);
    doc[AppKey().json] = apps;
    // Replaces invalid UTF-8 with a substitute character; the default handler would throw and lose
    // the whole listing.
    return doc.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

} // namespace dumpcfg
