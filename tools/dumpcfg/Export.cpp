/*
 * Exports the memory and user-application dump keys, with each application's subkey, as one JSON
 * document to a file or to the output. RunExport takes a snapshot of each key, turns its fields
 * into JSON and writes only after every read has succeeded. A failed read therefore ends the
 * export with an existing file untouched.
 */
#include "Commands.h"

#include "util/Text.h"
#include "ValueJson.h"

namespace dumpcfg {
namespace {

unsigned long WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    // Opened without sharing, and CREATE_ALWAYS discards what an existing file held.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD written = 0;
    unsigned long code = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        code = GetLastError();
    // Closing can fail too; its error is kept only if the write had none, so the first cause is
    // the one reported.
    if (!CloseHandle(file) && code == 0) code = GetLastError();
    return code;
}

} // namespace

Failure RunExport(const std::optional<std::wstring>& file) {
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
            // Null marks an absent key, unlike an object, which stands for a key that exists.
            doc[def->json] = nullptr;
        } else {
            OrderedJson section = OrderedJson::object();
            for (const Field& field : def->fields) section[field.json] = DesiredJson(field, key.Get(field.name));
            doc[def->json] = section;
        }
        // Compares addresses, so UserAppsKey() must return the same object on each call. Only this
        // key has application subkeys to export.
        if (def != &UserAppsKey()) continue;
        // Every application's subkey, so that apply puts each back.
        OrderedJson apps = OrderedJson::object();
        for (const std::wstring& name : key.subkeys) {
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
        // No "exported" message here: the output then holds the JSON alone and can be redirected
        // to a file.
        Out(FromUtf8(text));
        return {};
    }
    if (const unsigned long code = WriteWholeFile(*file, text)) return Win32Failure(L"cannot write " + Shown(*file), code);
    Out(L"exported the keys to " + Shown(*file) + L"\n");
    return {};
}

} // namespace dumpcfg
