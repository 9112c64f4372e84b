/*
 * Reads the registry keys into a Listing, either all of them or one application's. ListKey turns
 * each snapshot into rows for display, and effective settings are added where the keys could be
 * read. Read errors are stored in the snapshots rather than thrown, so callers look for them with
 * FirstUnreadable.
 */
#include "tools/dumpcfg/settings/Listing.h"

#include <algorithm>

namespace dumpcfg {
namespace {

ListedKey ListKey(const KeyDef& def, KeySnapshot key) {
    ListedKey listed;
    if (key.error == 0) {
        // Each known field gets an entry in table order, whatever the key holds; values without a
        // row follow. After a read error the list stays empty.
        for (const Field& field : def.fields) listed.values.push_back({field.name, key.Get(field.name)});
        for (const NamedValue& other : key.values)
            if (!IsField(def, other.name)) listed.values.push_back({other.name, other.value});
    }
    // Moved last, because the loops above still read from key.
    listed.key = std::move(key);
    return listed;
}

} // namespace

Listing ReadListing() {
    Listing listing;
    listing.memory = ListKey(MemoryKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, MemoryKey().path));
    listing.userApps = ListKey(UserAppsKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, UserAppsKey().path));
    const KeySnapshot& localDumps = listing.userApps.key;
    for (const std::wstring& name : localDumps.subkeys) {
        ListedKey app = ListKey(AppKey(), TakeTreeSnapshot(HKEY_LOCAL_MACHINE, AppPath(name)));
        app.app = name;
        if (app.key.error == 0) app.effective = EffectiveSettings(localDumps, app.key);
        listing.apps.push_back(std::move(app));
    }
    return listing;
}

Listing ReadAppListing(const std::wstring& exeName) {
    Listing listing;
    listing.onlyApps = true;
    listing.userApps.key = TakeSnapshot(HKEY_LOCAL_MACHINE, UserAppsKey().path);
    const KeySnapshot& localDumps = listing.userApps.key;
    ListedKey app;
    app.app = exeName;
    if (localDumps.error != 0) {
        // The parent's error is passed on as the application's, so it is found in the entry that
        // is shown.
        app.key = localDumps;
    } else {
        app = ListKey(AppKey(), TakeTreeSnapshot(HKEY_LOCAL_MACHINE, AppPath(exeName)));
        // ListKey returned a new object, so the name has to be set again.
        app.app = exeName;
        if (app.key.error == 0 && localDumps.exists) app.effective = EffectiveSettings(localDumps, app.key);
    }
    listing.apps.push_back(std::move(app));
    return listing;
}

const ListedKey* FirstUnreadable(const Listing& listing) {
    if (listing.memory.key.error != 0) return &listing.memory;
    // With onlyApps the parent's error already stands in the application's entry, which is
    // returned below instead. The pointer goes into listing and is valid only as long as it.
    if (listing.userApps.key.error != 0 && !listing.onlyApps) return &listing.userApps;
    const auto app = std::find_if(listing.apps.begin(), listing.apps.end(),
                                  [](const ListedKey& listed) { return listed.key.error != 0; });
    return app == listing.apps.end() ? nullptr : &*app;
}

} // namespace dumpcfg
