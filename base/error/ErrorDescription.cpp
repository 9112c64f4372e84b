#include "base/error/ErrorDescription.h"

#include "base/error/MessageModule.h"
#include "base/error/ProductLocale.h"

#include "base/win/Handles.h"

#include <atomic>
#include <cwchar>

namespace VyrBase {
namespace {

constexpr uint32_t kRussian = 0x0419;

// Set on first use; racing first users store the same value.
std::atomic<uint32_t> g_messageLanguage{0};

} // namespace

const wchar_t* GetMessageModuleName(uint32_t code) {
    // Both bits must be set: 0x06000001 matches, 0x02000001 does not. This test comes first and
    // wins over the ranges below.
    if ((code & 0x06000000u) == 0x06000000u) return L"VyrError.dll";
    // The mask ignores the top bit, so 0x00005011 and 0x80005011 both match.
    if ((code & 0x7FFFF000u) == 0x00005000u) return L"ActiveDS.dll";
    if ((code & 0xFFFF0000u) == 0xC0020000u) return L"NtDll.dll";
    if ((code >= 0x80041001u && code <= 0x80041099u) || (code >= 0x80042001u && code <= 0x80042003u) ||
        (code >= 0x80044001u && code <= 0x80044031u))
        return L"wbem\\wmiutils.dll";
    return nullptr;
}

uint32_t GetMessageLanguage() {
    // Relaxed order is enough, as the number stands alone and guards no other data. 0 means not
    // looked up yet.
    uint32_t language = g_messageLanguage.load(std::memory_order_relaxed);
    if (language != 0) return language;
    wchar_t name[8] = {};
    uint32_t capacity = 8;
    if (GetProductLocale(HKEY_LOCAL_MACHINE, name, &capacity) == ERROR_SUCCESS)
        language = static_cast<uint32_t>(LocaleNameToLCID(name, 0));
    // Reached when the locale cannot be read and also when its name is unknown, for which
    // LocaleNameToLCID returns 0.
    if (language == 0) language = kRussian;
    g_messageLanguage.store(language, std::memory_order_relaxed);
    return language;
}

std::wstring TrimMessage(std::wstring text) {
    const size_t cr = text.rfind(L'\r');
    if (cr != std::wstring::npos) text.resize(cr);
    // "Drive %1 not ready" becomes "Drive not ready", while in "%1." only the two characters go
    // and the dot stays. A percent sign at the very end is removed alone. Each pass erases the
    // sign it found, so the loop ends.
    for (size_t percent = text.find(L'%'); percent != std::wstring::npos; percent = text.find(L'%')) {
        size_t count = text.size() - percent;
        if (count > 3) count = 3;
        if (count == 3 && text[percent + 2] != L' ') count = 2;
        text.erase(percent, count);
    }
    return text;
}

std::wstring FormatErrorMessage(uint32_t id, HMODULE module) {
    const uint32_t language = GetMessageLanguage();
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    VyrWin::LocalBlock text;
    DWORD length =
        FormatMessageW(flags, module, id, language, reinterpret_cast<wchar_t*>(text.OutAs<wchar_t>()), 0, nullptr);
    if (length == 0)
        length = FormatMessageW(flags, module, id, 0, reinterpret_cast<wchar_t*>(text.OutAs<wchar_t>()), 0, nullptr);
    if (length == 0 || !text.Valid()) {
        wchar_t fallback[64] = {};
        std::swprintf(fallback, 64, L"0x%08X (%d)", static_cast<unsigned>(id), static_cast<int>(id));
        return fallback;
    }
    return TrimMessage(std::wstring(static_cast<const wchar_t*>(text.Get()), length));
}

std::wstring GetErrorDescription(uint32_t code) {
    // Read before anything else here, since loading a module can change the last error.
    if (code == 0xFFFFFFFFu) code = GetLastError();
    wchar_t name[41] = {};
    if (const wchar_t* moduleName = GetMessageModuleName(code)) {
        if (lstrcpynW(name, moduleName, 41) == nullptr) name[0] = L'\0';
    }
    // Must outlive the lookup, which reads from the mapped module. An empty name or a failed load
    // gives null, and the system's table is used.
    const MessageModule module(name);
    return FormatErrorMessage(code, module.Get());
}

} // namespace VyrBase
