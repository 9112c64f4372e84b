#pragma once

#include "tools/dumpcfg/crashtest/CrashTest.h"
#include "tools/dumpcfg/diagnose/Finding.h"
#include "tools/dumpcfg/output/Report.h"
#include "tools/dumpcfg/settings/Listing.h"
#include "tools/dumpcfg/util/Exit.h"

#include <memory>
#include <vector>

namespace dumpcfg {

// Prints each result of the tool on standard output, as text or as JSON:
// a command builds its result once and hands it to the writer --json chose.
class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    // show: both keys and each application's subkey.
    virtual void Print(const Listing& listing) const = 0;
    // diagnose: the findings.
    virtual void Print(const std::vector<Finding>& findings) const = 0;
    // test: the outcome, and the run's exit status, which the object names.
    virtual void Print(const CrashTestResult& result, int exitCode) const = 0;
    // The end of a command that plans: the text has gone out as the run
    // went, the object holds the whole run and its exit status.
    virtual void Print(const Report& report, const Failure& result) const = 0;
};

// The JSON writer with json, else the text one.
std::unique_ptr<const ResultWriter> CreateWriter(bool json);

} // namespace dumpcfg
