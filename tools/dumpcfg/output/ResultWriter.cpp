/*
 * Picks the output form once, in CreateWriter, and hides it behind ResultWriter. Its Print
 * overloads hand a result to the matching text or JSON function and send the finished string to
 * Out.
 */
#include "tools/dumpcfg/output/ResultWriter.h"

#include "tools/dumpcfg/output/CrashTestJson.h"
#include "tools/dumpcfg/output/CrashTestText.h"
#include "tools/dumpcfg/output/FindingsJson.h"
#include "tools/dumpcfg/output/FindingsText.h"
#include "tools/dumpcfg/output/ListingJson.h"
#include "tools/dumpcfg/output/ListingText.h"
#include "tools/dumpcfg/output/ReportJson.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

class TextWriter final : public ResultWriter {
public:
    void Print(const Listing& listing) const override { Out(ListingText(listing)); }
    void Print(const std::vector<Finding>& findings) const override { Out(DiagnoseText(findings)); }
    // The exit code is not part of the text form; only the JSON document carries it.
    void Print(const CrashTestResult& result, int) const override { Out(CrashTestText(result)); }
    // Prints nothing because a report's text already goes out during the run through Report::Say.
    void Print(const Report&, const Failure&) const override {}
};

class JsonWriter final : public ResultWriter {
public:
    // The JSON functions return UTF-8 while Out takes wide text, hence the conversion in each
    // overload.
    void Print(const Listing& listing) const override { Out(FromUtf8(ListingJson(listing))); }
    void Print(const std::vector<Finding>& findings) const override { Out(FromUtf8(DiagnoseJson(findings))); }
    void Print(const CrashTestResult& result, int exitCode) const override {
        Out(FromUtf8(CrashTestDocument(result, exitCode)));
    }
    void Print(const Report& report, const Failure& result) const override { Out(FromUtf8(ReportJson(report, result))); }
};

} // namespace

// The caller owns the writer, which can only be used through const methods.
std::unique_ptr<const ResultWriter> CreateWriter(bool json) {
    if (json) return std::make_unique<JsonWriter>();
    return std::make_unique<TextWriter>();
}

} // namespace dumpcfg
