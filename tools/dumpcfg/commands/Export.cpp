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
        cmd.add_option("FILE", file_, "A new file to write it to (JSON); - or none: standard output")->type_name("");
        cmd.add_flag("--force", force_, "Replace FILE if it exists");
        AddJsonFlag(cmd);
    }

    Failure Run(const CLI::App&) override {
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
