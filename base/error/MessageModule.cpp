#include "base/error/MessageModule.h"

#include "base/error/ModulePath.h"

#include <string>

namespace VyrBase {
namespace {

constexpr wchar_t kProductModule[] = L"VyrError.dll";

HMODULE LoadAsData(const std::wstring& path) {
    if (path.empty()) return nullptr;
    return LoadLibraryExW(path.c_str(), nullptr, kMessageModuleLoadFlags);
}

} // namespace

MessageModule::MessageModule(const wchar_t* name) {
    if (name == nullptr || name[0] == L'\0') return;
    // The comparison ignores case, and any name but the product's is sought in the system folder
    // alone.
    if (lstrcmpiW(name, kProductModule) != 0) {
        module_ = LoadAsData(SystemModulePath(name));
        return;
    }
    const std::wstring besideCode = PathBesideModule(OwnModule(), name);
    module_ = LoadAsData(besideCode);
    if (module_ != nullptr) return;
    const std::wstring besideProgram = PathBesideModule(nullptr, name);
    // When code and program share a folder both paths are equal, and a second attempt would only
    // repeat the failure.
    if (besideProgram != besideCode) module_ = LoadAsData(besideProgram);
}

MessageModule::~MessageModule() {
    if (module_ != nullptr) FreeLibrary(module_);
}

} // namespace VyrBase
