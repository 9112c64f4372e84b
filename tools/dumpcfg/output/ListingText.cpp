/*
 * Prints the listed registry keys as aligned text. ListingText runs KeyText over the global keys,
 * unless only applications were asked for, and then over each application. KeyText writes a
 * header, the values through Line, the subkeys through TreesText and last what takes effect for
 * the application.
 */
#include "tools/dumpcfg/output/ListingText.h"

#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// Text already as long as the width comes back unchanged; it is never cut.
std::wstring Pad(std::wstring text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), L' ');
    return text;
}

std::wstring Line(const ListedValue& listed) {
    std::wstring line = L"  " + Pad(Shown(ValueName(listed.name)), 22);
    if (!listed.value) return line + L"(absent)\n";
    const std::wstring described = Describe(listed.name, listed.value);
    // Drops the first word of the description, since the type has its own column here. If there is
    // no space, find returns npos, npos + 1 wraps to 0 and the whole description stays.
    return line + Pad(TypeName(listed.value->type), 15) + described.substr(described.find(L' ') + 1) + L"\n";
}

// The keys below an application's subkey, each with its values.
std::wstring TreesText(const std::vector<KeyTree>& trees, const std::wstring& above) {
    std::wstring text;
    for (const KeyTree& tree : trees) {
        // Each level hands its path down, so a subkey "b" under "a" is headed "a\b\" and not just
        // "b\".
        const std::wstring path = above.empty() ? tree.name : above + L"\\" + tree.name;
        text += L"  " + Shown(path) + L"\\" + (tree.link ? L"  [a registry link, not followed]" : L"") + L"\n";
        // The extra two spaces set values deeper than the heading of their subkey.
        for (const NamedValue& value : tree.values) text += L"  " + Line({value.name, value.value});
        text += TreesText(tree.subkeys, path);
    }
    return text;
}

std::wstring KeyText(const ListedKey& listed) {
    const KeySnapshot& key = listed.key;
    std::wstring text = key.Shown() + L" (64-bit view)";
    // A key that cannot be read is not called absent, because the failed read does not show
    // whether it exists.
    if (key.error != 0) {
        text += L"  [cannot read: " + (key.why.empty() ? L"" : key.why + L": ") + DescribeError(key.error) + L"]\n";
    } else {
        text += key.exists ? L"\n" : L"  [key absent]\n";
    }
    for (const ListedValue& value : listed.values) text += Line(value);
    text += TreesText(key.trees, L"");
    if (listed.effective) {
        text += L"  effective for " + Shown(listed.app) + L" (its own values over the global ones, then Windows' defaults):\n";
        for (const EffectiveValue& e : listed.effective->values) {
            text += L"    " + Pad(e.name, 20) + Describe(e.name, e.value) + L"   (" + e.from + L")\n";
            // Explains why a stored value did not count: its registry type is not the one Windows
            // reads.
            for (const IgnoredValue& i : e.ignored)
                text += L"      error: the " + std::wstring(i.from) + L" " + e.name + L" is ignored: stored as " +
                        TypeName(i.value.type) + L", where Windows reads only " + i.needs + L"\n";
        }
    }
    return text;
}

} // namespace

std::wstring ListingText(const Listing& listing) {
    std::wstring text = listing.onlyApps ? std::wstring() : KeyText(listing.memory) + KeyText(listing.userApps);
    for (const ListedKey& app : listing.apps) text += KeyText(app);
    return text;
}

} // namespace dumpcfg
