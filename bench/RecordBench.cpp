// Long records of the engine of the trace's archive, formatted from a wide
// message, to the log file.
#include "Baselines.h"
#include "Families.h"
#include "Fixtures.h"

#include <locale.h>

#include <cstdio>

namespace bench {
namespace {

// A message of `length` ASCII characters traced with "%s" to its own log
// file, and the record's bytes (no header: level 1, no header bits).
struct LongRecord {
    LongRecord(const Context& context, size_t length, const wchar_t* name)
        : engine(Engine(context, 0x0001, name)), enginePath(context.InWork((std::wstring(name) + L".log").c_str())),
          baselinePath(context.InWork((std::wstring(name) + L"-baseline.log").c_str())), message(length, L'\0') {
        for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<wchar_t>(L'a' + i % 26);
        record = std::string(message.begin(), message.end()) + "\r\n";
    }
    void Trace() const { TraceW(*engine, 1, L"%s", message.c_str()); }
    void Floor() const { WriteThroughFreshBlock(baselinePath, record); }
    void EmptyBoth() const {
        EmptyFile(enginePath);
        EmptyFile(baselinePath);
    }

    std::unique_ptr<VyrBase::CTraceImpl> engine;
    std::wstring enginePath;
    std::wstring baselinePath;
    std::wstring message;
    std::string record;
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
                 "70000 characters to the file, against a fresh block of the record's size, filled once, opened (checked), written, closed, freed");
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

// One formatting pass into a fresh block of the message's size, narrowed
// into another and written.
Measured RecordLongFormat(const Context& context) {
    const LongRecord record(context, 70000, L"bench-long");
    _locale_t russian = _create_locale(LC_ALL, "Russian");
    const Measured measured =
        Timed(Compare([&] { record.Trace(); },
                      [&] { FormatOnceAndWrite(record.baselinePath, russian, L"%s", record.message.c_str()); },
                      context.Iter(10), context.Rounds(11), context.Slices(4), [&] { record.EmptyBoth(); }),
              "the same, against one formatting pass into a fresh block of its size, narrowed and written");
    _free_locale(russian);
    return measured;
}

// Each length against its own floor: what a character costs beyond the
// bytes it needs, at 70000 characters against 1000.
Measured RecordScale(const Context& context) {
    const LongRecord longRecord(context, 70000, L"bench-scale-long");
    const LongRecord shortRecord(context, 1000, L"bench-scale-short");
    const Timing t = CompareRelative([&] { longRecord.Trace(); }, [&] { longRecord.Floor(); }, context.Iter(4),
                                     [&] { shortRecord.Trace(); }, [&] { shortRecord.Floor(); }, context.Iter(20),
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
