// Hex dump records: the layout in all three units, index widths, partial
// lines, reads that stay inside the block, and the same bytes as the
// formatter the dump had before.
#include "tests/support/CaseName.h"
#include "tests/trace/ReferenceDump.h"
#include "base/trace/TraceDump.h"
#include "tests/trace/TraceFixture.h"

#include <random>
#include <vector>

namespace {

// The dump text as the record gets it, in code page 1251.
std::string BuildDumpText(const wchar_t* caption, const void* data, uint32_t size, uint32_t flags) {
    // The text object is built from caption, size and flags alone, so its length is known before
    // data is read. A length of 0 means no text, and data stays untouched.
    const VyrBase::DumpText text(caption, size, flags);
    std::string bytes(text.Length(), '\0');
    if (bytes.empty()) return bytes;
    // Write returns the end of what it wrote. Cutting the string there keeps unused zero bytes out
    // of the comparison.
    bytes.resize(static_cast<size_t>(text.Write(bytes.data(), data) - bytes.data()));
    return bytes;
}

std::string To1251(const std::wstring& text) {
    if (text.empty()) return {};
    std::string bytes(text.size(), '\0');
    // Code page 1251 has one byte per character, so one byte per UTF-16 unit is enough room.
    // Characters the page lacks come out as substitutes; a failed call returns 0 and gives an
    // empty string.
    const int produced = WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                             static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<size_t>(produced > 0 ? produced : 0));
    return bytes;
}

std::vector<unsigned char> Bytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    // Each byte holds its own offset modulo 256, so the expected texts below can be read as
    // offsets.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

std::string Dump(const std::vector<unsigned char>& bytes, uint32_t flags, const wchar_t* caption = L"Buffer") {
    return BuildDumpText(caption, bytes.data(), static_cast<uint32_t>(bytes.size()), flags);
}

struct LayoutCase {
    const char* name;
    size_t size;
    uint32_t flags;
    std::string expected;
};

class DumpLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DumpLayout, ExactText) {
    EXPECT_EQ(Dump(Bytes(GetParam().size), GetParam().flags), GetParam().expected);
}

// Units are little-endian: bytes 00 01 print as the word 0100. The line index counts units, not
// bytes, so the second line of 40 bytes as double words starts at 08, which is byte 32. Bytes that
// do not fill a unit are dropped: 3 bytes as words print 0100 alone, and as double words leave
// just the caption. A partly filled line ends with CR LF, a full last line does not. With both
// 0x40 and 0x80 set, double words win.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpLayout,
    ::testing::Values(
        LayoutCase{"TwentyBytes", 20, 0,
                   "Buffer\r\n 00: 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F - 10 11 12 13\r\n"},
        LayoutCase{"TwentyBytesAsWords", 20, 0x40,
                   "Buffer\r\n 00: 0100 0302 0504 0706 0908 0B0A 0D0C 0F0E - 1110 1312\r\n"},
        LayoutCase{"TwentyBytesAsDoubleWords", 20, 0x80,
                   "Buffer\r\n 00: 03020100 07060504 0B0A0908 0F0E0D0C 13121110\r\n"},
        LayoutCase{"FlagsC0AreDoubleWords", 8, 0xC0, "Buffer\r\n 00: 03020100 07060504\r\n"},
        LayoutCase{"OtherFlagBitsIgnored", 2, 0x13F, "Buffer\r\n 00: 00 01\r\n"},
        LayoutCase{"FullLineEndsWithoutLineBreak", 32, 0,
                   "Buffer\r\n 00: 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F - 10 11 12 13 14 15 16 17 - 18 "
                   "19 1A 1B 1C 1D 1E 1F"},
        LayoutCase{"FortyBytesAsDoubleWords", 40, 0x80,
                   "Buffer\r\n 00: 03020100 07060504 0B0A0908 0F0E0D0C 13121110 17161514 1B1A1918 1F1E1D1C\r\n 08: "
                   "23222120 27262524\r\n"},
        LayoutCase{"OddSizeAsWords", 3, 0x40, "Buffer\r\n 00: 0100\r\n"},
        LayoutCase{"TooSmallForADoubleWord", 3, 0x80, "Buffer"}),
    vyrtest::CaseName());

TEST(DumpIndex, WidthFollowsTheNumberOfUnits) {
    struct Row {
        size_t size;
        uint32_t flags;
        const char* secondLine;
        const char* lastIndex;
    };
    // Up to 255 units the index has two digits, from 256 four, from 0x10000 eight. The word rows
    // show that units count, not bytes: 0x1FFFE bytes are 0xFFFF words and keep four digits, while
    // 0x20000 bytes are 0x10000 words and take eight. A line holds 32 bytes or 16 words, hence
    // second lines at 20 and 10.
    for (const Row& row : {Row{255, 0, "\r\n 20:", "\r\n E0:"}, Row{256, 0, "\r\n 0020:", "\r\n 00E0:"},
                           Row{0xFFFF, 0, "\r\n 0020:", "\r\n FFE0:"}, Row{0x10000, 0, "\r\n 00000020:", "\r\n 0000FFE0:"},
                           Row{0x1FFFE, 0x40, "\r\n 0010:", "\r\n FFF0:"}, Row{0x20000, 0x40, "\r\n 00000010:", "\r\n 0000FFF0:"}}) {
        SCOPED_TRACE(row.size);
        const std::string text = Dump(Bytes(row.size), row.flags);
        EXPECT_NE(text.find(row.secondLine), std::string::npos);
        EXPECT_NE(text.find(row.lastIndex), std::string::npos);
    }
}

TEST(DumpFormatHex, PadsAndNeverCuts) {
    EXPECT_EQ(vyrtest::Narrow(VyrBase::FormatHex(0xA, 2)), "0A");
    EXPECT_EQ(vyrtest::Narrow(VyrBase::FormatHex(0, 4)), "0000");
    // The width is a minimum: five digits asked for in two stay five.
    EXPECT_EQ(vyrtest::Narrow(VyrBase::FormatHex(0x12345, 2)), "12345");
    EXPECT_EQ(vyrtest::Narrow(VyrBase::FormatHex(0xFFFFFFFF, 8)), "FFFFFFFF");
}

// A block that ends right before a page that cannot be read: reading one
// byte past the block faults.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t size) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        // Rounds the size up to whole pages and adds one for the guard. With 4096-byte pages, 4097
        // bytes take 2 + 1 pages.
        const size_t pages = (size + page - 1) / page + 1;
        base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
        // The block ends exactly where the guard page begins. For 4097 bytes it starts at offset
        // 4095 of the first page, so odd sizes also make word and double-word reads unaligned.
        data_ = base_ + (pages - 1) * page - size;
        for (size_t i = 0; i < size; ++i) data_[i] = static_cast<unsigned char>(i * 7);
    }
    // MEM_RELEASE needs the address VirtualAlloc returned and a size of 0, which is why base_ is
    // kept beside data_.
    ~GuardedBlock() { VirtualFree(base_, 0, MEM_RELEASE); }
    // A copy would release the same pages a second time.
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    const unsigned char* Data() const { return data_; }

private:
    unsigned char* base_ = nullptr;
    unsigned char* data_ = nullptr;
};

TEST(DumpGuardPage, NeverReadsPastTheBlock) {
    // The sizes lie around the unit sizes, the 32-byte line, the 4096-byte page and the points
    // where the index gets wider.
    for (uint32_t size : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 15u, 16u, 31u, 32u, 33u, 255u, 256u, 257u, 4095u, 4096u, 4097u,
                          0xFFFFu, 0x10000u, 0x10001u}) {
        for (uint32_t flags : {0u, 0x40u, 0x80u}) {
            GuardedBlock block(size);
            const std::vector<unsigned char> copy(block.Data(), block.Data() + size);
            // A read past the block faults; the text matches a dump of a copy.
            EXPECT_EQ(BuildDumpText(L"g", block.Data(), size, flags), BuildDumpText(L"g", copy.data(), size, flags))
                << size << " flags " << flags;
        }
    }
}

TEST(DumpGuardPage, HugeSizesAreDroppedBeforeAnythingIsRead) {
    // Reserved address space, nothing committed: any read faults.
    const size_t reserved = size_t{1} << 32;
    // Four GiB of address space covers each size below, so a read at any offset inside the claimed
    // block would hit this range and fault.
    void* base = VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(base, nullptr);
    // Even as double words, at nine characters a unit, 0x7FFFFFFF bytes would need about 4.8
    // billion characters. The length comes back as 0 and BuildDumpText returns before Write.
    for (uint32_t size : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        for (uint32_t flags : {0u, 0x40u, 0x80u})
            EXPECT_TRUE(BuildDumpText(L"big", base, size, flags).empty()) << size << " flags " << flags;
    }
    VirtualFree(base, 0, MEM_RELEASE);
}

// Sizes at every line, group and index-width edge of each unit, and random
// ones between; random blocks; captions empty, absent, Cyrillic and outside
// code page 1251. The seed is fixed: a failure repeats.
TEST(DumpDifferential, SameBytesAsTheReferenceFormatter) {
    std::mt19937 random(20261223);
    std::vector<uint32_t> sizes;
    for (uint32_t unit : {1u, 2u, 4u}) {
        for (uint32_t units : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 31u, 32u, 33u, 0xFFu, 0x100u, 0x101u,
                               0xFFFFu, 0x10000u, 0x10001u}) {
            // The extra bytes leave an incomplete unit at the end: unit 4, units 8 and extra 3
            // give 35 bytes, eight double words and three bytes over.
            for (uint32_t extra = 0; extra < unit; ++extra) sizes.push_back(units * unit + extra);
        }
    }
    for (int i = 0; i < 200; ++i) sizes.push_back(std::uniform_int_distribution<uint32_t>(1, 70000)(random));
    const wchar_t* const captions[] = {L"", nullptr, L"Buffer", L"\x0411\x0443\x0444\x0435\x0440 \x2116 1",
                                       L"\x4E2D\xD83D\xDE00 dump", L"tab\tand\r\nbreak"};
    const uint32_t flagsList[] = {0u, 0x40u, 0x80u, 0xC0u, 0x13Fu};
    std::vector<unsigned char> block;
    size_t cases = 0;
    for (uint32_t size : sizes) {
        // The first size is 0, so block.data() may be null in that round.
        block.resize(size);
        for (unsigned char& byte : block) byte = static_cast<unsigned char>(random());
        for (uint32_t flags : flagsList) {
            // The counter runs on across sizes. With five flag values and six captions, each flag
            // value meets a different caption at the next size and has met all six after six
            // sizes.
            const wchar_t* caption = captions[cases++ % (sizeof captions / sizeof captions[0])];
            const std::string expected = To1251(vyrtest::ReferenceDumpText(caption, block.data(), size, flags));
            ASSERT_EQ(BuildDumpText(caption, block.data(), size, flags), expected) << "size " << size << " flags " << flags;
            // Length must be exact, not just large enough: BuildDumpText cuts its string to what
            // was written and would hide a length that is too big.
            EXPECT_EQ(VyrBase::DumpText(caption, size, flags).Length(), expected.size()) << size << " flags " << flags;
        }
    }
}

class DumpRecords : public vyrtest::TraceTest {};

TEST_F(DumpRecords, GoThroughTheRecordBuilder) {
    auto engine = FileEngine(TraceParam::File, 0xFF);
    const auto bytes = Bytes(20);
    // Level 1 gets no prefix in the log, level 8 gets "E> ".
    engine->TraceDump(1, L"Buffer", bytes.data(), 20, 0);
    engine->TraceDump(8, L"", bytes.data(), 2, 0);
    // Two bytes do not fill a double word and the caption is empty, so the text is empty and no
    // record is written. Null data and size 0 below leave no record either.
    engine->TraceDump(8, L"", bytes.data(), 2, 0x80);
    engine->TraceDump(8, L"null", nullptr, 20, 0);
    engine->TraceDump(8, L"empty", bytes.data(), 0, 0);
    // A null caption gives the same text as an empty one.
    engine->TraceDump(8, nullptr, bytes.data(), 1, 0);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()),
              "Buffer\r\n 00: 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F - 10 11 12 13\r\n\r\n"
              "E> \r\n 00: 00 01\r\n\r\n"
              "E> \r\n 00: 00\r\n\r\n");
}

// Header, text and the builder's CR LF, as a log reader finds them.
TEST_F(DumpRecords, RecordsHoldTheReferenceText) {
    auto engine = FileEngine(TraceParam::File, 0xFF);
    std::mt19937 random(14);
    std::string expected;
    for (uint32_t size : {1u, 33u, 4097u, 70001u}) {
        std::vector<unsigned char> block(size);
        for (unsigned char& byte : block) byte = static_cast<unsigned char>(random());
        for (uint32_t flags : {0u, 0x40u, 0x80u}) {
            engine->TraceDump(TraceLevel::Error, L"\x0414\x0430\x043C\x043F", block.data(), size, flags);
            // A one-byte block still makes a record as words or double words, because the caption
            // remains. The CR LF added here comes after the one that ends a partly filled line.
            expected += "E> " + To1251(vyrtest::ReferenceDumpText(L"\x0414\x0430\x043C\x043F", block.data(), size, flags)) + "\r\n";
        }
    }
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), expected);
}

TEST_F(DumpRecords, ALevelThatFailsReadsNothing) {
    auto engine = FileEngine(TraceParam::File, 8);
    void* noAccess = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    // Level 4 shares no bit with the enable mask 8, so the call must return before it touches the
    // block; a read would fault.
    engine->TraceDump(4, L"x", noAccess, 4096, 0);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "");
    VirtualFree(noAccess, 0, MEM_RELEASE);
}

} // namespace
