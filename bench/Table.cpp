// Every benchmark with its goal, in the order they run and are printed. A
// new benchmark is one row here and one function in its family's file.
#include "bench/Families.h"

namespace bench {

// The table is built on the first call, and later calls return the same vector. It is const and
// lives until the program ends, so a Row can keep a pointer to one of its elements.
const std::vector<Benchmark>& Benchmarks() {
    // Run in this order, first-failure-off pays for the child processes whose samples the next two
    // rows reuse, and tool-apply does the same for the other tool rows. A limit bounds the ratio:
    // 1.02 lets ours cost 2% more than its baseline, while in record-scale and tool-apply-scale it
    // bounds one ratio over another.
    static const std::vector<Benchmark> table = {
        {"memory-set", AtMost(1.02), MemorySet},
        {"userapps-set", AtMost(1.02), UserAppsSet},
        {"trace-off", AtMost(1.5), TraceOff},
        {"trace-off-engine", Report(), TraceOffEngine},
        {"trace-file", AtMost(1.05), TraceFile},
        {"trace-file-checks", Report(), TraceFileChecks},
        {"trace-build", Report(), TraceBuild},
        {"trace-debugger", AtMost(1.05), TraceDebugger},
        {"first-failure-off", AtMost(1.3), FirstFailureOff},
        {"first-failure-later", Report(), FirstFailureLater},
        {"first-open", Report(), FirstOpen},
        {"hexdump", AtMost(0.33), Hexdump},
        {"hexdump-text", AtMost(1.5), HexdumpText},
        {"hexdump-file", AtMost(1.2), HexdumpFile},
        {"hexdump-file-write", Report(), HexdumpFileWrite},
        {"hexdump-scale", AtMost(1.1), HexdumpScale},
        {"record-long", AtMost(1.1), RecordLong},
        {"record-long-write", Report(), RecordLongWrite},
        {"record-scale", AtMost(1.1), RecordScale},
        {"record-scale-built", Report(), RecordScaleBuilt},
        {"load", AtMost(1.1), Load},
        {"load-bare", Report(), LoadBare},
        {"load-unstripped", Report(), LoadUnstripped},
        {"describe", AtMost(1.05), Describe},
        {"describe-load", Report(), DescribeLoad},
        {"error-object", Report(), ErrorObject},
        {"tool-apply", AtMost(2), ToolApply},
        {"tool-apply-scale", AtMost(1.2), ToolApplyScale},
        {"tool-plan", AtMost(2), ToolPlan},
        {"tool-export", AtMost(2), ToolExport},
        {"tool-vs-reg", Report(), ToolVsReg},
        {"leak", Holds("no growth"), Leak},
    };
    return table;
}

} // namespace bench
