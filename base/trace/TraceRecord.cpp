// Formatting one trace call into one record and sending it to the outputs.
#include "base/trace/CTraceImpl.h"

#include "base/trace/Cp1251.h"
#include "base/trace/ITrace.h"
#include "base/trace/LastErrorGuard.h"
#include "base/trace/LogFile.h"
#include "base/trace/MessageBound.h"

#include "base/win/Handles.h"
#include "base/win/HexText.h"

#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <cstring>

namespace VyrBase {
namespace {

constexpr size_t kFirstMessageBytes = 256;
// Messages grow to this size at most; longer ones are cut there.
constexpr size_t kMaxMessageBytes = size_t{1} << 20;

const char kBreakLine[] = "W> A break is requested after last output, but ommitted in release.\n";

char* PutDigits(char* out, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

char* PutBytes(char* out, const char* bytes, size_t length) {
    std::memcpy(out, bytes, length);
    return out + length;
}

// The header's fields, each written at out; each returns where the next goes.

// "dd.mm.yyyy "
char* PutDate(char* out, const SYSTEMTIME& now) {
    out = PutDigits(out, now.wDay, 2);
    *out++ = '.';
    out = PutDigits(out, now.wMonth, 2);
    *out++ = '.';
    out = PutDigits(out, now.wYear, 4);
    *out++ = ' ';
    return out;
}

// "hh:mm:ss", or "hh:mm:ss.mmm" with milliseconds.
char* PutTime(char* out, const SYSTEMTIME& now, bool milliseconds) {
    out = PutDigits(out, now.wHour, 2);
    *out++ = ':';
    out = PutDigits(out, now.wMinute, 2);
    *out++ = ':';
    out = PutDigits(out, now.wSecond, 2);
    if (milliseconds) {
        *out++ = '.';
        out = PutDigits(out, now.wMilliseconds, 3);
    }
    return out;
}

// "[ssssssss] ", FFFFFFFF when the session cannot be read.
char* PutSessionId(char* out) {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0xFFFFFFFF;
    *out++ = '[';
    out = VyrWin::PutHexPadded(out, session, 8);
    *out++ = ']';
    *out++ = ' ';
    return out;
}

// "[process:thread] "
char* PutProcessThread(char* out) {
    *out++ = '[';
    out = VyrWin::PutHexPadded(out, GetCurrentProcessId(), 1);
    *out++ = ':';
    out = VyrWin::PutHexPadded(out, GetCurrentThreadId(), 1);
    *out++ = ']';
    *out++ = ' ';
    return out;
}

// "W> " for a warning, "E> " for an error, nothing for the other levels.
char* PutLevelMark(char* out, uint32_t level) {
    if (level == TraceLevel::Warning) return PutBytes(out, "W> ", 3);
    if (level == TraceLevel::Error) return PutBytes(out, "E> ", 3);
    return out;
}

// The formatted message: the first attempt in place; a longer one is sized
// once (by the bound its format and arguments give, else measured) and
// formatted once into a record's block of that size, up to the bound, behind
// the room its header needs: such a record is then built in that one block.
// Should the measure fail, the block doubles as far as the bound.
template <typename Char>
class MessageText {
public:
    template <typename Formatter, typename Counter>
    bool Format(const Char* format, va_list args, Formatter formatInto, Counter count) {
        constexpr size_t kMaxUnits = kMaxMessageBytes / sizeof(Char);
        size_t units = kFirstMessageBytes;
        Char* text = first_;
        bool measured = false;
        for (;;) {
            text[units - 1] = Char{};
            if (const int result = Run(formatInto, text, units, format, args); result >= 0) {
                return Done(text, static_cast<size_t>(result));
            }
            if (FilledEveryUnit(formatInto, text, units, format, args)) {
                if (units >= kMaxUnits) return Done(text, units);  // cut at the bound
                size_t next = units * 2;
                if (!measured) {
                    measured = true;
                    // Its bound, read off the format, spares a pass over the message.
                    if (const size_t bound = MessageBound(format, args); bound > units) {
                        next = bound + 1;
                    } else if (const int needed = Count(count, format, args); needed >= 0) {
                        next = static_cast<size_t>(needed) + 1;
                    }
                }
                units = next < kMaxUnits ? next : kMaxUnits;
                // The record's end of line and its NUL follow the text.
                if (!record_.Reset(CTraceImpl::kHeaderRoom + units * sizeof(Char) + 3)) return false;
                text = reinterpret_cast<Char*>(record_.Block() + CTraceImpl::kHeaderRoom);
                continue;
            }
            // Once more into a zeroed buffer: the record holds what was produced, nothing else.
            std::memset(text, 0, units * sizeof(Char));
            Run(formatInto, text, units, format, args);
            size_t length = 0;
            while (length < units && text[length] != Char{}) ++length;
            return Done(text, length);
        }
    }

    const Char* Text() const { return text_; }
    size_t Length() const { return length_; }
    // True when the text lies in the record's block, behind the header's room.
    bool InRecord() const { return text_ != first_; }
    RecordBuffer& Record() { return record_; }

private:
    template <typename Formatter>
    static int Run(Formatter formatInto, Char* text, size_t units, const Char* format, va_list args) {
        va_list copy;
        va_copy(copy, args);
        const int result = formatInto(text, units, format, copy);
        va_end(copy);
        return result;
    }

    // Out of room, the formatting fills every unit; a failure of another kind
    // (an argument that will not convert) stops short and leaves the last
    // unit as it was. A message may put a NUL of its own there: formatted
    // once more over another unit, it shows which it was.
    template <typename Formatter>
    static bool FilledEveryUnit(Formatter formatInto, Char* text, size_t units, const Char* format, va_list args) {
        if (text[units - 1] != Char{}) return true;
        text[units - 1] = Char{1};
        Run(formatInto, text, units, format, args);
        return text[units - 1] != Char{1};
    }

    template <typename Counter>
    static int Count(Counter count, const Char* format, va_list args) {
        va_list copy;
        va_copy(copy, args);
        const int result = count(format, copy);
        va_end(copy);
        return result;
    }

    bool Done(const Char* text, size_t length) {
        text_ = text;
        length_ = length;
        return true;
    }

    // Left uninitialised on purpose: the formatting writes it, and zeroing it
    // would cost every record; the one failure path zeroes it itself.
    // cppcheck-suppress uninitMemberVarPrivate
    Char first_[kFirstMessageBytes];
    RecordBuffer record_{0};
    const Char* text_ = nullptr;
    size_t length_ = 0;
};

// Formats the message, builds the record around it and sends it: a short
// message from the stack into a block of its own, a long one where it was
// formatted. Either way the record is one block.
template <typename Char, typename Formatter, typename Counter>
void WriteMessage(CTraceImpl& engine, uint32_t level, const Char* format, va_list args, Formatter formatInto,
                  Counter count, void (CTraceImpl::*build)(uint32_t, const Char*, size_t, RecordBuffer&),
                  void (CTraceImpl::*buildInPlace)(uint32_t, size_t, RecordBuffer&)) {
    MessageText<Char> message;
    if (!message.Format(format, args, formatInto, count)) return;
    if (message.InRecord()) {
        (engine.*buildInPlace)(level, message.Length(), message.Record());
        if (!message.Record().Failed()) engine.WriteRecord(level, message.Record());
        return;
    }
    RecordBuffer record(message.Length() + 256);
    (engine.*build)(level, message.Text(), message.Length(), record);
    if (!record.Failed()) engine.WriteRecord(level, record);
}

} // namespace

// The gates only read fields: a dropped record touches no last error, and
// only the writers below save and restore it.
void CTraceImpl::WriteTraceV(uint32_t level, const char* format, va_list args) {
    LastErrorGuard lastError;
    _locale_t locale = Locale.get();
    WriteMessage(*this, level, format, args,
                 [locale](char* text, size_t units, const char* f, va_list a) { return _vsnprintf_l(text, units, f, locale, a); },
                 [locale](const char* f, va_list a) { return _vscprintf_l(f, locale, a); }, &CTraceImpl::BuildRecordA,
                 &CTraceImpl::BuildRecordInPlaceA);
}

void CTraceImpl::WriteTraceVW(uint32_t level, const wchar_t* format, va_list args) {
    LastErrorGuard lastError;
    _locale_t locale = Locale.get();
    WriteMessage(*this, level, format, args,
                 [locale](wchar_t* text, size_t units, const wchar_t* f, va_list a) {
                     return _vsnwprintf_l(text, units, f, locale, a);
                 },
                 [locale](const wchar_t* f, va_list a) { return _vscwprintf_l(f, locale, a); }, &CTraceImpl::BuildRecordW,
                 &CTraceImpl::BuildRecordInPlaceW);
}

size_t CTraceImpl::FormatHeader(uint32_t level, char* header) {
    const uint32_t params = Settings.Params();
    // One reading of the clock per record, and none when no field shows it.
    const bool date = (params & TraceParam::Date) != 0;
    const bool time = IsTimeEnabled();
    SYSTEMTIME now{};
    if (date || time) GetLocalTime(&now);

    char* out = header;
    if (date) out = PutDate(out, now);
    if (time) out = PutTime(out, now, IsMsecEnabled());
    const bool module = Settings.Common() || (params & TraceParam::ModuleName) != 0;
    if (module) out = PutBytes(out, modulePart_, modulePartLength_);
    if ((params & TraceParam::SessionId) != 0) out = PutSessionId(out);
    if ((params & TraceParam::ProcessThread) != 0) out = PutProcessThread(out);
    out = PutLevelMark(out, level);
    return static_cast<size_t>(out - header);
}

void CTraceImpl::BuildHeader(uint32_t level, RecordBuffer& record) {
    char header[kHeaderRoom];
    record.Append(header, FormatHeader(level, header));
}

void CTraceImpl::BuildRecordA(uint32_t level, const char* text, size_t length, RecordBuffer& record) {
    BuildHeader(level, record);
    record.Append(text, length);
    record.Append("\r\n", 3);
}

void CTraceImpl::BuildRecordW(uint32_t level, const wchar_t* text, size_t length, RecordBuffer& record) {
    BuildHeader(level, record);
    if (length != 0) {
        // One byte per unit at most in code page 1251, converted straight into
        // the record; only what the conversion produced is committed.
        char* out = record.Reserve(length);
        if (out == nullptr) return;
        record.Commit(ConvertTo1251(text, length, out));
    }
    record.Append("\r\n", 3);
}

// The narrow text lies in the block behind the header's room: the header
// goes right in front of it, and the record begins there.
void CTraceImpl::BuildRecordInPlaceA(uint32_t level, size_t length, RecordBuffer& record) {
    char header[kHeaderRoom];
    const size_t headerLength = FormatHeader(level, header);
    record.StartAt(kHeaderRoom - headerLength);
    record.Append(header, headerLength);
    record.Commit(length);
    record.Append("\r\n", 3);
}

// The wide text lies in the block behind the header's room: the header goes
// at the block's start and the text is narrowed in place right behind it,
// each byte landing on units already read.
void CTraceImpl::BuildRecordInPlaceW(uint32_t level, size_t length, RecordBuffer& record) {
    const auto* text = reinterpret_cast<const wchar_t*>(record.Block() + kHeaderRoom);
    BuildHeader(level, record);
    if (length != 0) {
        char* out = record.Reserve(length);
        if (out == nullptr) return;
        record.Commit(ConvertTo1251(text, length, out));
    }
    record.Append("\r\n", 3);
}

void CTraceImpl::WriteRecord(uint32_t level, const RecordBuffer& record) {
    const uint32_t params = Settings.Params();
    // The buffer ends in NUL for the debugger; the file and console get the bytes before it.
    const DWORD length = static_cast<DWORD>(record.Size() - 1);

    if ((params & TraceParam::Debugger) != 0) OutputDebugStringA(record.Data());

    if ((params & TraceParam::File) != 0) {
        VyrWin::FileHandle file(OpenForAppend(Settings.FilePath.c_str(), false));
        if (file.Valid()) {
            DWORD written = 0;
            WriteFile(file.Get(), record.Data(), length, &written, nullptr);
        }
    }

    if ((params & TraceParam::Console) != 0 && Console.Usable()) {
        DWORD written = 0;
        WriteConsoleA(Console.Handle, record.Data(), length, &written, nullptr);
    }

    if (level == TraceLevel::Break) {
        OutputDebugStringA(record.Data());
        OutputDebugStringA(kBreakLine);
    }
}

} // namespace VyrBase
