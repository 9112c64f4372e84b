#include "output/ResultWriter.h"

#include "output/CrashTestJson.h"
#include "output/CrashTestText.h"
#include "output/FindingsJson.h"
#include "output/FindingsText.h"
#include "output/ListingJson.h"
#include "output/ListingText.h"
#include "output/ReportJson.h"
#include "util/Text.h"

namespace dumpcfg {
namespace {

class TextWriter final : public ResultWriter {
public:
    void Print(const Listing& listing) const override { Out(ListingText(listing)); }
    void Print(const std::vector<Finding>& findings) const override { Out(DiagnoseText(findings)); }
    void Print(const CrashTestResult& result, int) const override { Out(CrashTestText(result)); }
    void Print(const Report&, const Failure&) const override {}
};

class JsonWriter final : public ResultWriter {
public:
    void Print(const Listing& listing) const override { Out(FromUtf8(ListingJson(listing))); }
    void Print(const std::vector<Finding>& findings) const override { Out(FromUtf8(DiagnoseJson(findings))); }
    void Print(const CrashTestResult& result, int exitCode) const override {
        Out(FromUtf8(CrashTestDocument(result, exitCode)));
    }
    void Print(const Report& report, const Failure& result) const override { Out(FromUtf8(ReportJson(report, result))); }
};

} // namespace

std::unique_ptr<const ResultWriter> CreateWriter(bool json) {
    if (json) return std::make_unique<JsonWriter>();
    return std::make_unique<TextWriter>();
}

} // namespace dumpcfg
