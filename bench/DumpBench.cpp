// Hex dumps of the engine of the trace's archive: no export makes one.
#include "bench/Baselines.h"
#include "bench/Families.h"
#include "bench/Fixtures.h"
#include "base/trace/TraceDump.h"

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

// Unit flags handed to the engine's dump, DumpText, NaiveDump and TableDump alike; 0 dumps as
// bytes. Code that loops over them makes three dumps, so one timed call there covers 3 x 64 KiB of
// input.
const uint32_t kUnits[] = {0u, 0x40u, 0x80u};

// A 1 MiB block dumped as bytes to the log file, and its record's bytes,
// read back once from the dump itself.
struct MibDump {
    // Members initialise in declaration order, so the engine exists before the body dumps through
    // it. The log is emptied first because HexdumpFile and HexdumpFileWrite share its name: text
    // left by an earlier one would otherwise end up in the record read back, and the baseline
    // would write more than one dump's bytes.
    explicit MibDump(const Context& context)
        : mib(1u << 20), engine(Engine(context, 0x0001, L"bench-dumpfile")),
          enginePath(context.InWork(L"bench-dumpfile.log")), baselinePath(context.InWork(L"bench-dumpfile-baseline.log")) {
        // The low byte of i * 7 repeats every 256 bytes; adding i >> 9 shifts the pattern by one
        // every 512. Byte 0 is 0, while byte 512 is 3584 + 1, which narrows to 1.
        for (size_t i = 0; i < mib.size(); ++i) mib[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
        EmptyFile(enginePath);
        Dump();
        // Taken from the file rather than computed, so the baselines write exactly as many bytes
        // as one dump does.
        record = ReadWhole(enginePath);
    }
    void Dump() const { engine->TraceDump(1, L"dump", mib.data(), static_cast<uint32_t>(mib.size()), 0); }
    // Passed to Compare as the reset step, so neither log keeps growing over the rounds and both
    // sides append to files of like size.
    void EmptyBoth() const {
        EmptyFile(enginePath);
        EmptyFile(baselinePath);
    }

    std::vector<unsigned char> mib;
    std::unique_ptr<VyrBase::CTraceImpl> engine;
    std::wstring enginePath;
    std::wstring baselinePath;
    std::string record;
};

} // namespace

Measured Hexdump(const Context& context) {
    const auto& block = context.block;
    auto engine = Engine(context, 0x0001, L"bench-dump");
    const std::wstring baselinePath = context.InWork(L"bench-dump-baseline.log");
    const std::wstring enginePath = context.InWork(L"bench-dump.log");
    // Both sides format and write to a file of their own, in the same three units, so the ratio
    // compares the whole path from bytes to disk and not the formatting alone.
    return Timed(Compare(
                     [&] {
                         for (uint32_t flags : kUnits)
                             engine->TraceDump(1, L"dump", block.data(), static_cast<uint32_t>(block.size()), flags);
                     },
                     [&] {
                         for (uint32_t flags : kUnits)
                             WriteDumpLikeARecord(baselinePath,
                                                  NaiveDump(L"dump", block.data(), static_cast<uint32_t>(block.size()), flags));
                     },
                     context.Iter(5), context.Rounds(11), 1,
                     [&] {
                         EmptyFile(enginePath);
                         EmptyFile(baselinePath);
                     }),
                 "64 KiB in each unit to the file, against one swprintf a value");
}

Measured HexdumpText(const Context& context) {
    const auto& block = context.block;
    const auto size = static_cast<uint32_t>(block.size());
    // Built before the timing starts, so filling its tables is not charged to the baseline.
    const TableDump table;
    size_t longest = 0;
    // One pair of buffers serves all units, so it is sized for the longest of the three texts.
    for (uint32_t flags : kUnits) longest = std::max(longest, VyrBase::DumpText(L"dump", size, flags).Length());
    // TableDump stores four bytes at a time and needs 4 bytes of slack behind its text; the 8
    // extra cover that.
    std::vector<char> ours(longest + 8), theirs(longest + 8);
    bool same = true;
    // An untimed check that both formatters do the same work, since a ratio between different
    // texts would mean nothing. The lengths are compared before memcmp, so it runs only over bytes
    // both sides wrote. One mismatch keeps the flag false for the remaining units; it changes the
    // note but does not stop the run.
    for (uint32_t flags : kUnits) {
        const VyrBase::DumpText text(L"dump", size, flags);
        const size_t a = static_cast<size_t>(text.Write(ours.data(), block.data()) - ours.data());
        const size_t b = static_cast<size_t>(table.Write(theirs.data(), "dump", block.data(), size, flags) - theirs.data());
        same = same && a == b && std::memcmp(ours.data(), theirs.data(), a) == 0;
    }
    return Timed(Compare(
                     [&] {
                         for (uint32_t flags : kUnits) {
                             // Constructed inside the timed part, so the engine's side pays for
                             // its setup as well as for the writing. Nothing touches a file here.
                             const VyrBase::DumpText text(L"dump", size, flags);
                             text.Write(ours.data(), block.data());
                         }
                     },
                     [&] {
                         for (uint32_t flags : kUnits) table.Write(theirs.data(), "dump", block.data(), size, flags);
                     },
                     context.Iter(10), context.Rounds(21), context.Slices(4)),
                 same ? "64 KiB in each unit, the same bytes as a table formatter of the bench's own" : "THE TEXTS DIFFER");
}

Measured HexdumpFile(const Context& context) {
    const MibDump dump(context);
    // The baseline allocates and fills a block for each call, so it carries the memory cost of a
    // large record as well as the file's.
    return Timed(Compare([&] { dump.Dump(); }, [&] { WriteThroughFreshBlock(dump.baselinePath, dump.record); },
                         context.Iter(2), context.Rounds(21), context.Slices(2), [&] { dump.EmptyBoth(); }),
                 "1 MiB as bytes, against a fresh block of its record's size, filled once, opened (checked), written, closed, freed");
}

Measured HexdumpFileWrite(const Context& context) {
    const MibDump dump(context);
    return Timed(Compare([&] { dump.Dump(); },
                         [&] {
                             // The record is already in memory, so unlike HexdumpFile the ratio
                             // also shows what producing the text costs on top of the file work.
                             AppendToCheckedFile(dump.baselinePath, dump.record.data(),
                                                 static_cast<DWORD>(dump.record.size()));
                         },
                         context.Iter(2), context.Rounds(11), context.Slices(2), [&] { dump.EmptyBoth(); }),
                 "the same, against one open (checked), write and close of its record, bytes already in memory");
}

// Tests whether the cost per byte stays flat as a dump grows. 256 blocks of 64 KiB are 16 MiB, so
// in a full run both sides dump the same amount and a ratio near 1 means linear cost.
Measured HexdumpScale(const Context& context) {
    const auto& block = context.block;
    auto engine = Engine(context, 0x0001, L"bench-scale");
    const std::wstring enginePath = context.InWork(L"bench-scale.log");
    std::vector<unsigned char> big(16u << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 13);
    const Timing t = Compare(
        [&] {
            // A smoke run dumps only the first 64 KiB of the big buffer, matching the single small
            // dump on the other side.
            engine->TraceDump(1, L"big", big.data(), static_cast<uint32_t>(context.smoke ? block.size() : big.size()), 0);
        },
        [&] {
            for (int i = 0; i < (context.smoke ? 1 : 256); ++i)
                engine->TraceDump(1, L"small", block.data(), static_cast<uint32_t>(block.size()), 0);
        },
        1, context.Rounds(9), 1, [&] { EmptyFile(enginePath); });
    // With one iteration per sample, a full run's time stands for 16 MiB, so dividing by 16 << 20
    // gives the time per byte.
    return {Micros(t.ours / (16u << 20)) + "/byte", Micros(t.baseline / (16u << 20)) + "/byte", t.ratio, t.low, t.high,
            "16 MiB once against 64 KiB 256 times, the file emptied between samples"};
}

} // namespace bench
