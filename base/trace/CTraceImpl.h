#pragma once

#include "base/trace/RecordBuffer.h"
#include "base/trace/TraceConsole.h"
#include "base/trace/TraceSettings.h"

#include <locale.h>

#include <cstdarg>
#include <cstdint>
#include <memory>

namespace VyrBase {

// Trace engine of one module: settings, console, formatting locale, and
// the records. Any thread may trace at once; Reload only while none does.
class CTraceImpl {
public:
    explicit CTraceImpl(const wchar_t* moduleName);
    virtual ~CTraceImpl();

    CTraceImpl(const CTraceImpl&) = delete;
    CTraceImpl& operator=(const CTraceImpl&) = delete;

    virtual bool Reload();
    virtual bool IsEnabled() const;
    virtual bool IsLevelEnabled(uint32_t level) const;
    virtual bool IsContext(int32_t context) const;
    virtual bool IsTimeEnabled() const;
    virtual bool IsMsecEnabled() const;

    // The gates are inline: a record that is not written costs one query.
    void TraceV(uint32_t level, const char* format, va_list args) {
        if (Accepts(level) && format != nullptr && *format != '\0') WriteTraceV(level, format, args);
    }
    void TraceVW(uint32_t level, const wchar_t* format, va_list args) {
        if (Accepts(level) && format != nullptr && *format != L'\0') WriteTraceVW(level, format, args);
    }
    void TraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size, uint32_t flags) {
        if (data != nullptr && size != 0 && Accepts(level)) WriteTraceDump(level, caption, data, size, flags);
    }

    void BuildRecordA(uint32_t level, const char* text, size_t length, RecordBuffer& record);
    void BuildRecordW(uint32_t level, const wchar_t* text, size_t length, RecordBuffer& record);
    void WriteRecord(uint32_t level, const RecordBuffer& record);

    // Bytes in front of a long message's text in its record's block: the
    // longest header (105 bytes) fits.
    static constexpr size_t kHeaderRoom = 128;

    const TraceSettings& GetSettings() const noexcept { return Settings; }
    const TraceConsole& GetConsole() const noexcept { return Console; }

protected:
    TraceSettings Settings;
    TraceConsole Console;

private:
    struct LocaleDeleter {
        void operator()(_locale_t locale) const noexcept { _free_locale(locale); }
    };

    void ApplySettings();
    void WriteTraceV(uint32_t level, const char* format, va_list args);
    void WriteTraceVW(uint32_t level, const wchar_t* format, va_list args);
    void WriteTraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size, uint32_t flags);
    // Formats the header into out (kHeaderRoom bytes); returns its length.
    size_t FormatHeader(uint32_t level, char* out);
    void BuildHeader(uint32_t level, RecordBuffer& record);
    void BuildRecordInPlaceA(uint32_t level, size_t length, RecordBuffer& record);
    void BuildRecordInPlaceW(uint32_t level, size_t length, RecordBuffer& record);
    bool Accepts(uint32_t level) const { return IsEnabled() && IsLevelEnabled(level); }

    // "[ModuleName] " in 8-bit text, cut to fit its 48-byte area.
    char modulePart_[48] = {};
    size_t modulePartLength_ = 0;

    std::unique_ptr<std::remove_pointer_t<_locale_t>, LocaleDeleter> Locale;
};

} // namespace VyrBase
