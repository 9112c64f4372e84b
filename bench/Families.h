#pragma once

// The benchmarks, one function each, by family; Table.cpp lists them with
// their goals.
#include "bench/Benchmark.h"

namespace bench {

// SetterBench.cpp: the setters through the DLL against the same registry calls inline.
Measured MemorySet(const Context& context);
Measured UserAppsSet(const Context& context);

// TraceBench.cpp: a failing call's record through the DLL, and the engine's dispatch.
Measured TraceOff(const Context& context);
Measured TraceOffEngine(const Context& context);
Measured TraceFile(const Context& context);
Measured TraceFileChecks(const Context& context);
Measured TraceBuild(const Context& context);
Measured TraceDebugger(const Context& context);

// ProcessBench.cpp: what a process pays once: its first failure, the load, and what stays behind.
Measured FirstFailureOff(const Context& context);
Measured FirstFailureLater(const Context& context);
Measured FirstOpen(const Context& context);
Measured Load(const Context& context);
Measured LoadBare(const Context& context);
Measured LoadUnstripped(const Context& context);
Measured Leak(const Context& context);

// DumpBench.cpp: hex dumps of the engine.
Measured Hexdump(const Context& context);
Measured HexdumpText(const Context& context);
Measured HexdumpFile(const Context& context);
Measured HexdumpFileWrite(const Context& context);
Measured HexdumpScale(const Context& context);

// RecordBench.cpp: long records of the engine.
Measured RecordLong(const Context& context);
Measured RecordLongWrite(const Context& context);
Measured RecordScale(const Context& context);
Measured RecordScaleBuilt(const Context& context);

// ToolBench.cpp: dumpcfg.exe on a machine of many applications, whole processes.
Measured ToolApply(const Context& context);
Measured ToolApplyScale(const Context& context);
Measured ToolPlan(const Context& context);
Measured ToolExport(const Context& context);
Measured ToolVsReg(const Context& context);

// ErrorBench.cpp: the error description and the error object.
Measured Describe(const Context& context);
Measured DescribeLoad(const Context& context);
Measured ErrorObject(const Context& context);

} // namespace bench
