// The table of diagnose checks, in process: each check it holds is run by the
// advice before a write exactly when the write changes a key it reads.
#include "tools/dumpcfg/diagnose/Checks.h"
#include "tools/dumpcfg/diagnose/CrashControl.h"
#include "tools/dumpcfg/diagnose/Wer.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The checks of the table that name the key, as a write of it would change it.
std::vector<const DiagnoseCheck*> Naming(const std::wstring& path) {
    std::vector<const DiagnoseCheck*> naming;
    for (const DiagnoseCheck& check : DiagnoseChecks())
        for (const CheckedKey& key : check.reads)
            if (key.root == HKEY_LOCAL_MACHINE && key.view == kView64 && SameName(key.path, path)) {
                naming.push_back(&check);
                break;
            }
    return naming;
}

TEST(CoreChecks, EachCheckRunsBeforeAWriteOfAKeyItReads) {
    ASSERT_FALSE(DiagnoseChecks().empty());
    EXPECT_TRUE(ChecksReading({}).empty());
    for (const DiagnoseCheck& check : DiagnoseChecks()) {
        EXPECT_FALSE(check.reads.empty()) << "a check that names no key is never run before a write";
        for (const CheckedKey& key : check.reads) {
            if (key.root != HKEY_LOCAL_MACHINE || key.view != kView64) continue;
            SCOPED_TRACE(Narrow(key.path));
            // Exactly the checks naming the key, in the table's order; a
            // path given in another case is the same key.
            EXPECT_EQ(ChecksReading({key.path}), Naming(key.path));
            std::wstring upper = key.path;
            for (wchar_t& ch : upper) ch = static_cast<wchar_t>(towupper(ch));
            EXPECT_EQ(ChecksReading({upper}), Naming(key.path));
        }
    }
    // The two keys a write changes reach the checks of those keys alone, in
    // the order diagnose lists them.
    const std::vector<const DiagnoseCheck*> both = ChecksReading({kCrashControlKey, kLocalDumpsKey});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->run, &CheckLocalDumps);
    EXPECT_EQ(both[1]->run, &CheckCrashControl);
}

} // namespace
