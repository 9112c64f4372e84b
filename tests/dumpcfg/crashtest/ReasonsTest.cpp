// What dumpcfg test says when no dump appeared: each circumstance it can see
// gives its own reason, in order, and nothing else does.
#include "tools/dumpcfg/crashtest/Reasons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dumpcfg::Circumstances;

// The expected ids are the complete list in the order NoDumpReasons gives them. An empty list says
// the change must produce no reason.
struct ReasonCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // edits the one Circumstances it is handed.
    void (*change)(Circumstances&);
    std::vector<std::string> ids;
};

// A machine on which a dump would appear: only what each case changes is wrong.
Circumstances Sound() {
    // Fields not set here keep the defaults of Circumstances, so those defaults must describe a
    // healthy machine. The NothingWrong case fails if one does not.
    Circumstances c;
    c.service = Circumstances::Service::Running;
    c.folder = L"C:\\CrashDumps";
    c.dumpCount = 10;
    return c;
}

class NoDumpReasonTable : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(NoDumpReasonTable, EachCircumstanceItsReason) {
    Circumstances c = Sound();
    GetParam().change(c);
    std::vector<std::string> ids;
    for (const auto& reason : dumpcfg::NoDumpReasons(c)) {
        ids.push_back(reason.id);
        EXPECT_FALSE(reason.what.empty());
        EXPECT_FALSE(reason.fix.empty());
    }
    // Whole lists are compared, so a reason that is missing, extra, doubled or out of order fails
    // the case.
    EXPECT_EQ(ids, GetParam().ids);
}

// A service state of Unknown and a dumpCount without a value both expect an empty list: what could
// not be read is not reported as a cause.
const ReasonCase kCases[] = {
    {"NothingWrong", [](Circumstances&) {}, {}},
    {"LocalDumpsAbsent", [](Circumstances& c) { c.localDumpsExists = false; }, {"localDumpsAbsent"}},
    {"DisabledByValue", [](Circumstances& c) { c.werDisabled = true; }, {"werDisabled"}},
    {"DisabledByPolicy", [](Circumstances& c) { c.werDisabledByPolicy = true; }, {"werDisabledByPolicy"}},
    {"ServiceMissing", [](Circumstances& c) { c.service = Circumstances::Service::Missing; }, {"serviceMissing"}},
    {"ServiceDisabled", [](Circumstances& c) { c.service = Circumstances::Service::Disabled; }, {"serviceDisabled"}},
    {"ServiceStopped", [](Circumstances& c) { c.service = Circumstances::Service::Stopped; }, {"serviceStopped"}},
    {"ServiceUnknown", [](Circumstances& c) { c.service = Circumstances::Service::Unknown; }, {}},
    {"AutoDebugger", [](Circumstances& c) { c.autoDebugger = L"winedbg --auto %ld %ld"; }, {"autoDebugger"}},
    {"FolderMissing", [](Circumstances& c) { c.folderExists = false; }, {"folderMissing"}},
    {"FolderNotWritable", [](Circumstances& c) { c.folderWriteError = 5; }, {"folderNotWritable"}},
    // A folder that is not there cannot be written either: said once.
    {"MissingFolderNotAlsoUnwritable",
     [](Circumstances& c) {
         c.folderExists = false;
         c.folderWriteError = 3;
     },
     {"folderMissing"}},
    {"DumpCountZero", [](Circumstances& c) { c.dumpCount = 0; }, {"dumpCountZero"}},
    {"DumpCountUnreadable", [](Circumstances& c) { c.dumpCount.reset(); }, {}},
    {"StillInCrashHandling", [](Circumstances& c) { c.canaryStillRunning = true; }, {"stillInCrashHandling"}},
    {"All",
     [](Circumstances& c) {
         // The service holds one state at a time, so eight ids is what this combination can give:
         // of the service reasons only serviceDisabled appears, and the missing folder stands
         // alone for the folder.
         c.localDumpsExists = false;
         c.werDisabled = c.werDisabledByPolicy = true;
         c.service = Circumstances::Service::Disabled;
         c.autoDebugger = L"x";
         c.folderExists = false;
         c.dumpCount = 0;
         c.canaryStillRunning = true;
     },
     {"localDumpsAbsent", "werDisabled", "werDisabledByPolicy", "serviceDisabled", "autoDebugger", "folderMissing",
      "dumpCountZero", "stillInCrashHandling"}},
};

INSTANTIATE_TEST_SUITE_P(Table, NoDumpReasonTable, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(NoDumpReasons, TheCountFixNamesTheApplication) {
    Circumstances c = Sound();
    c.dumpCount = 0;
    c.image = L"MyAgent.exe";
    // Index 0 is the count's reason because DumpCount is the one thing wrong here. With an image
    // the command in the fix is for that application; once the image is cleared below, it is the
    // user-apps form.
    EXPECT_NE(dumpcfg::NoDumpReasons(c)[0].fix.find(L"dumpcfg app MyAgent.exe --dump-count"), std::wstring::npos);
    c.image.clear();
    EXPECT_NE(dumpcfg::NoDumpReasons(c)[0].fix.find(L"dumpcfg user-apps --dump-count"), std::wstring::npos);
}

} // namespace
