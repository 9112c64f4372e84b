// Long records of the engine of the trace's archive, formatted from a wide
// message, to the log file.
#include "bench/Baselines.h"
#include "bench/Families.h"
#include "bench/Fixtures.h"

#include <locale.h>

#include <cstdio>

namespace bench {
namespace {

// A message of `length` ASCII characters traced with "%s" to its own log
// file, and the record's bytes (no header: level 1, no header bits).
struct LongRecord {
    LongRecord(const Context& context, size_t length, const wchar_t* name)
        : engine(Engine(context, 0x0001, name)), enginePath(context.InWork((std::wstring(name) + L".log").c_str())),
          baselinePath(context.InWork((std::wstring(name) + L"-baseline.log").c_str())), message(length, L'\0'),
          locale(_create_locale(LC_ALL, "Russian")) {
        for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<wchar_t>(L'a' + i % 26);
        record = std::string(message.begin(), message.end()) + "\r\n";
    }
    ~LongRecord() { _free_locale(locale); }
    LongRecord(const LongRecord&) = delete;
    LongRecord& operator=(const LongRecord&) = delete;

    void Trace() const { TraceW(*engine, 1, L"%s", message.c_str()); }
    // The floor of a formatted record: the first attempt, one formatting pass
    // into one fresh block, narrowed in place and written.
    void Floor() const { WriteFormattedOnce(baselinePath, locale, message.size(), L"%s", message.c_str()); }
    void EmptyBoth() const {
        EmptyFile(enginePath);
        EmptyFile(baselinePath);
    }

    std::unique_ptr<VyrBase::CTraceImpl> engine;
    std::wstring enginePath;
    std::wstring baselinePath;
    std::wstring message;
    std::string record;
    _locale_t locale;
};

std::string OfFloor(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f of floor", ratio);
    return text;
}

} // namespace

Measured RecordLong(const Context& context) {
    const LongRecord record(context, 70000, L"bench-long");
    return Timed(Compare([&] { record.Trace(); }, [&] { record.Floor(); }, context.Iter(10), context.Rounds(21),
                         context.Slices(4), [&] { record.EmptyBoth(); }),
                 "70000 characters to the file, against the first attempt into 256 units and one formatting pass into a fresh block for the wide text, narrowed in place, opened (checked), written, closed, freed");
}

Measured RecordLongWrite(const Context& context) {
    const LongRecord record(context, 70000, L"bench-long");
    return Timed(Compare([&] { record.Trace(); },
                         [&] {
                             AppendToCheckedFile(record.baselinePath, record.record.data(),
                                                 static_cast<DWORD>(record.record.size()));
                         },
                         context.Iter(10), context.Rounds(21), context.Slices(4), [&] { record.EmptyBoth(); }),
                 "the same, against one open (checked), write and close of its bytes, already in memory");
}

// Each length against its own floor: what a character costs beyond the
// bytes it needs, at 70000 characters against 1000.
Measured RecordScale(const Context& context) {
    const LongRecord longRecord(context, 70000, L"bench-scale-long");
    const LongRecord shortRecord(context, 1000, L"bench-scale-short");
    const Timing t = CompareRelative([&] { longRecord.Trace(); }, [&] { longRecord.Floor(); }, context.Iter(10),
                                     [&] { shortRecord.Trace(); }, [&] { shortRecord.Floor(); }, context.Iter(40),
                                     context.Rounds(21), context.Slices(4), [&] {
                                         longRecord.EmptyBoth();
                                         shortRecord.EmptyBoth();
                                     });
    return {OfFloor(t.ours), OfFloor(t.baseline), t.ratio, t.low, t.high,
            "70000 characters against their floor, over 1000 characters against theirs, both to the file"};
}

// Built and sent nowhere: what the length costs, without the open of the
// file that dominates a short record.
Measured RecordScaleBuilt(const Context& context) {
    auto engine = Engine(context, 0x0002, L"bench-scale-record");
    const std::wstring longMessage(70000, L'l');
    const std::wstring shortMessage(1000, L's');
    const Timing t = Compare([&] { TraceW(*engine, 1, L"%s", longMessage.c_str()); },
                             [&] {
                                 for (int i = 0; i < 70; ++i) TraceW(*engine, 1, L"%s", shortMessage.c_str());
                             },
                             context.Iter(10), context.Rounds(21), context.Slices(4));
    return {Micros(t.ours / 70000) + "/char", Micros(t.baseline / 70000) + "/char", t.ratio, t.low, t.high,
            "built alone, 70000 characters once against 1000 characters 70 times"};
}

} // namespace bench
