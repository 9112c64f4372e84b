#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/settings/ValueJson.h"
#include "tools/dumpcfg/util/File.h"
#include "tools/dumpcfg/util/KeyTree.h"
#include "tools/dumpcfg/util/Snapshot.h"
#include "tools/dumpcfg/util/Text.h"

#include <cwchar>
#include <optional>

namespace dumpcfg {
namespace {

// The JSON text with DEL, C1 controls and format characters (U+202E) as
// \u escapes: the same JSON, which standard output prints unchanged
// rather than escaped for reading. The JSON writer has escaped the other
// controls already; what is left of them is the layout's line ends.
std::wstring Escaped(const std::wstring& json) {
    std::wstring text;
    for (size_t i = 0; i < json.size(); ++i) {
        const wchar_t c = json[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < json.size() && json[i + 1] >= 0xDC00 && json[i + 1] <= 0xDFFF;
        const unsigned code = pair ? 0x10000u + ((static_cast<unsigned>(c) - 0xD800u) << 10) + (json[i + 1] - 0xDC00u)
                                   : static_cast<unsigned>(c);
        if (c < 0x20 || !(IsControlCharacter(c) || IsFormatCharacter(code))) {
            text += c;
            continue;
        }
        for (size_t unit = i; unit <= i + (pair ? 1 : 0); ++unit) {
            // Backslash, u, four digits and the terminator take seven of the eight places.
            wchar_t escape[8];
            std::swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(json[unit]));
            text += escape;
        }
        // The low half was written with the high one, so the loop must not meet it again.
        if (pair) ++i;
    }
    return text;
}

// JSON text is Unicode: a name with a lone surrogate would come back as another.
Failure Uncarried(const std::wstring& key, const std::wstring& what) {
    return Win32Failure(L"cannot export " + Shown(key) + L": " + what +
                            L" holds a lone surrogate, which a JSON file cannot carry; nothing exported",
                        ERROR_NO_UNICODE_TRANSLATION);
}

// Every value outside the fields (all of them without a KeyDef), by name.
Failure OtherValuesJson(const KeyDef* def, const std::vector<NamedValue>& values, const std::wstring& key,
                        OrderedJson& json) {
    // Starts from an empty object, so that a key without other values gives {} and not null.
    json = OrderedJson::object();
    for (const NamedValue& value : values) {
        // The caller has already written the fields under their own names; listing them here would
        // give the same value twice.
        if (def != nullptr && IsField(*def, value.name)) continue;
        if (FindLoneSurrogate(value.name) != std::wstring::npos)
            return Uncarried(key, L"the name of its value " + Shown(value.name));
        json[ToUtf8(value.name)] = ExactJson(value.value);
    }
    return {};
}

// The keys below an application's subkey, level by level.
Failure SubkeysJson(const std::vector<KeyTree>& trees, const std::wstring& parent, OrderedJson& json) {
    // A key with nothing below it leaves {} here, which also ends the recursion.
    json = OrderedJson::object();
    for (const KeyTree& tree : trees) {
        // Messages about the key itself use this full path. A name that cannot be carried is
        // reported against its parent instead, and is tested before the link.
        const std::wstring key = parent + L"\\" + tree.name;
        if (FindLoneSurrogate(tree.name) != std::wstring::npos) return Uncarried(parent, L"the name of its key " + Shown(tree.name));
        if (tree.link)
            return Win32Failure(L"cannot export " + Shown(key) +
                                    L": it is a registry link, which apply would not make again; nothing exported",
                                kStoppedOnLink);
        // The key's values and everything below it are complete before it is attached to json, so
        // a failure further down returns without adding a half-filled entry.
        OrderedJson below;
        below["otherValues"] = OrderedJson::object();
        if (Failure failure = OtherValuesJson(nullptr, tree.values, key, below["otherValues"])) return failure;
        if (Failure failure = SubkeysJson(tree.subkeys, key, below["subkeys"])) return failure;
        json[ToUtf8(tree.name)] = below;
    }
    return {};
}

// export [FILE]: both keys and every application's subkey in the form apply
// takes, to the file or to standard output.
class Export final : public Command {
public:
    explicit Export(CLI::App& cmd) {
        cmd.add_option("FILE", file_, "A new file to write it to (JSON); - or none: standard output")->type_name("");
        cmd.add_flag("--force", force_, "Replace FILE if it exists");
        AddJsonFlag(cmd);
    }

    Failure Run(const CLI::App&) override {
        // No argument, an empty one and - all mean standard output.
        const bool toOutput = file_.empty() || file_ == "-";
        if (toOutput && TheReport().json)
            return {kExitUsage, L"--json: without FILE the export itself is standard output; give FILE"};
        TheReport().file = toOutput ? std::wstring() : FromUtf8(file_);
        return Write(toOutput ? std::nullopt : std::optional<std::wstring>(FromUtf8(file_)), force_);
    }

private:
    static Failure Write(const std::optional<std::wstring>& file, bool replace) {
        OrderedJson doc;
        doc["version"] = 1;
        for (const KeyDef* def : {&MemoryKey(), &UserAppsKey()}) {
            const KeySnapshot key = TakeSnapshot(HKEY_LOCAL_MACHINE, def->path);
            if (key.error != 0) {
                Failure failure = ReadFailure(key);
                failure.message += L"; nothing exported";
                return failure;
            }
            if (!key.exists) {
                doc[def->json] = nullptr;
            } else {
                OrderedJson section = OrderedJson::object();
                for (const Field& field : def->fields) section[field.json] = DesiredJson(field, key.Get(field.name));
                if (Failure failure = OtherValuesJson(def, key.values, RootedName(key.root, key.path), section["otherValues"]))
                    return failure;
                doc[def->json] = section;
            }
            if (def != &UserAppsKey()) continue;
            // Every application's subkey, so that apply puts each back.
            OrderedJson apps = OrderedJson::object();
            for (const std::wstring& name : key.subkeys) {
                // JSON text is Unicode: such a name would come back as another key.
                if (FindLoneSurrogate(name) != std::wstring::npos)
                    return Win32Failure(L"cannot export " + key.Shown() + L"\\" + Shown(name) +
                                            L": the name holds a lone surrogate, which a JSON file cannot carry; "
                                            L"nothing exported",
                                        ERROR_NO_UNICODE_TRANSLATION);
                const KeySnapshot app = TakeTreeSnapshot(HKEY_LOCAL_MACHINE, AppPath(name));
                if (app.error != 0) {
                    Failure failure = ReadFailure(app);
                    failure.message += L"; nothing exported";
                    return failure;
                }
                OrderedJson section = OrderedJson::object();
                for (const Field& field : AppKey().fields) section[field.json] = DesiredJson(field, app.Get(field.name));
                const std::wstring at = RootedName(app.root, app.path);
                if (Failure failure = OtherValuesJson(&AppKey(), app.values, at, section["otherValues"])) return failure;
                if (Failure failure = SubkeysJson(app.trees, at, section["subkeys"])) return failure;
                apps[ToUtf8(name)] = section;
            }
            // The list is the machine's every subkey: apply of it removes any other.
            doc["exactApps"] = true;
            doc[AppKey().json] = apps;
        }
        const std::string text = ToUtf8(Escaped(FromUtf8(doc.dump(2)))) + "\n";
        if (!file) {
            Out(FromUtf8(text));
            return {};
        }
        const FileWrite written = WriteNewFile(*file, text, replace);
        if (!written.refused.empty()) return {kExitUsage, L"cannot write " + Shown(*file) + L": " + written.refused};
        if (written.error == ERROR_FILE_EXISTS) {
            Failure failure = Win32Failure(L"cannot write " + Shown(*file), written.error);
            failure.message += L" export writes a new file; --force replaces it";
            return failure;
        }
        if (written.error != 0) return Win32Failure(L"cannot write " + Shown(*file), written.error);
        Report& report = TheReport();
        for (const KeyDef* def : {&MemoryKey(), &UserAppsKey()})
            report.keys.emplace_back(RootedName(HKEY_LOCAL_MACHINE, def->path), L"exported");
        report.Say(L"exported the keys to " + Shown(*file) + L"\n");
        return {};
    }

    std::string file_;
    bool force_ = false;
};

} // namespace

std::unique_ptr<Command> SetupExport(CLI::App& cmd) { return std::make_unique<Export>(cmd); }

} // namespace dumpcfg
