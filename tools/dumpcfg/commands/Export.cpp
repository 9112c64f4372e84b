#include "commands/Command.h"
#include "commands/Report.h"
#include "settings/ValueJson.h"
#include "util/File.h"
#include "util/Snapshot.h"
#include "util/Text.h"

#include <optional>

namespace dumpcfg {
namespace {

// export [FILE]: both keys and every application's subkey in the form apply
// takes, to the file or to standard output.
class Export final : public Command {
public:
    explicit Export(CLI::App& cmd) {
        cmd.add_option("FILE", file_, "Where to write it (JSON); standard output when not given")->type_name("");
        AddJsonFlag(cmd);
    }

    Failure Run(const CLI::App&) override {
        if (file_.empty() && TheReport().json)
            return {kExitUsage, L"--json: without FILE the export itself is standard output; give FILE"};
        TheReport().file = FromUtf8(file_);
        return Write(file_.empty() ? std::nullopt : std::optional<std::wstring>(FromUtf8(file_)));
    }

private:
    static Failure Write(const std::optional<std::wstring>& file) {
        OrderedJson doc;
        doc["version"] = 1;
        for (const KeyDef* def : {&MemoryKey(), &UserAppsKey()}) {
            const KeySnapshot key = TakeSnapshot(HKEY_LOCAL_MACHINE, def->path);
            if (key.error != 0) {
                Failure failure = Win32Failure(L"cannot read " + key.Shown(), key.error);
                failure.message += L"; nothing exported";
                return failure;
            }
            if (!key.exists) {
                doc[def->json] = nullptr;
            } else {
                OrderedJson section = OrderedJson::object();
                for (const Field& field : def->fields) section[field.json] = DesiredJson(field, key.Get(field.name));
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
                const KeySnapshot app = TakeSnapshot(HKEY_LOCAL_MACHINE, AppPath(name));
                if (app.error != 0) {
                    Failure failure = Win32Failure(L"cannot read " + app.Shown(), app.error);
                    failure.message += L"; nothing exported";
                    return failure;
                }
                OrderedJson section = OrderedJson::object();
                for (const Field& field : AppKey().fields) section[field.json] = DesiredJson(field, app.Get(field.name));
                apps[ToUtf8(name)] = section;
            }
            doc[AppKey().json] = apps;
        }
        const std::string text = doc.dump(2) + "\n";
        if (!file) {
            Out(FromUtf8(text));
            return {};
        }
        if (const unsigned long code = WriteWholeFile(*file, text)) return Win32Failure(L"cannot write " + Shown(*file), code);
        Report& report = TheReport();
        for (const KeyDef* def : {&MemoryKey(), &UserAppsKey()})
            report.keys.emplace_back(RootedName(HKEY_LOCAL_MACHINE, def->path), L"exported");
        report.Say(L"exported the keys to " + Shown(*file) + L"\n");
        return {};
    }

    std::string file_;
};

} // namespace

std::unique_ptr<Command> SetupExport(CLI::App& cmd) { return std::make_unique<Export>(cmd); }

} // namespace dumpcfg
