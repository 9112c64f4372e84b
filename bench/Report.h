#pragma once

#include "bench/Benchmark.h"

#include <string>
#include <vector>

namespace bench {

struct Row {
    const Benchmark* benchmark;
    Measured measured;
};

// "pass", "miss" or "report", by the row's goal.
const char* Verdict(const Row& row);

// The table in Markdown, then one "bench <name> ratio=... goal=... <verdict>" line a row.
void Print(const std::vector<Row>& rows);

} // namespace bench
