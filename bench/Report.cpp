/*
 * Turns measured benchmarks into text and judges them. Print walks the rows twice, for a Markdown
 * table and then for plain lines, and both passes take goal, spread and verdict from the same
 * helpers, so the two forms agree. Timed packs a Timing into the Measured that those helpers read.
 */
#include "bench/Report.h"

#include <cstdio>

namespace bench {
namespace {

std::string GoalText(const Goal& goal) {
    switch (goal.kind) {
    case Goal::Kind::Report: return "report";
    case Goal::Kind::Condition: return goal.condition;
    case Goal::Kind::AtMost: break;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", goal.limit);
    return text;
}

std::string Spread(const Measured& m) {
    // Both ends zero stand for no spread, as in the leak row, which compares two snapshots.
    if (m.low == 0 && m.high == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f-%.3f", m.low, m.high);
    return text;
}

} // namespace

// Sets holds to true, so under an AtMost goal the ratio alone decides.
Measured Timed(const Timing& timing, std::string note) {
    return {Micros(timing.ours), Micros(timing.baseline), timing.ratio, timing.low, timing.high, std::move(note), true};
}

// Compares the unrounded ratio: 1.0204 against a limit of 1.02 is a miss, although the table shows
// 1.020.
const char* Verdict(const Row& row) {
    const Goal& goal = row.benchmark->goal;
    switch (goal.kind) {
    case Goal::Kind::Report: return "report";
    case Goal::Kind::Condition: return row.measured.holds ? "pass" : "miss";
    case Goal::Kind::AtMost: break;
    }
    // A figure that could not be measured holds no goal.
    return row.measured.holds && row.measured.ratio <= goal.limit ? "pass" : "miss";
}

void Print(const std::vector<Row>& rows) {
    std::printf("\n| benchmark | ours | baseline | ratio | spread | goal | result |\n|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        const Measured& m = row.measured;
        std::printf("| %s | %s | %s | %.3f | %s | %s | %s%s%s |\n", row.benchmark->name, m.ours.c_str(),
                    m.baseline.c_str(), m.ratio, Spread(m).c_str(), GoalText(row.benchmark->goal).c_str(), Verdict(row),
                    m.note.empty() ? "" : ": ", m.note.c_str());
    }
    std::printf("\n");
    for (const Row& row : rows)
        std::printf("bench %s ratio=%.3f spread=%s goal=%s %s\n", row.benchmark->name, row.measured.ratio,
                    Spread(row.measured).c_str(), GoalText(row.benchmark->goal).c_str(), Verdict(row));
    // Pushes buffered lines out now, even when stdout is redirected to a file.
    std::fflush(stdout);
}

} // namespace bench
