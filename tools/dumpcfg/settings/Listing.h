#pragma once

#include "tools/dumpcfg/settings/Effective.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

// One value as show lists it; a field the key lacks is listed absent.
struct ListedValue {
    std::wstring name;
    std::optional<RawValue> value;
};

// One key as show lists it: its fields first, then every other value; an
// application's subkey with the keys below it (key.trees).
struct ListedKey {
    KeySnapshot key;
    std::vector<ListedValue> values;   // none when the key cannot be read
    std::wstring app;                  // an application's subkey: its name
    std::optional<Effective> effective;   // an application's: what holds for it
};

// Both keys and each application's subkey, read once, for the text and
// the JSON writers alike.
struct Listing {
    ListedKey memory;
    ListedKey userApps;
    std::vector<ListedKey> apps;   // in LocalDumps' order
    bool onlyApps = false;         // one application's view: memory and userApps are not listed
};

// Reads CrashControl, LocalDumps and then each application's subkey.
Listing ReadListing();

// One application's subkey alone, read only: what holds for it, from the
// global values and Windows' defaults as long as LocalDumps exists, even
// when the subkey does not.
Listing ReadAppListing(const std::wstring& exeName);

// The first key that could not be read, or null.
const ListedKey* FirstUnreadable(const Listing& listing);

} // namespace dumpcfg
