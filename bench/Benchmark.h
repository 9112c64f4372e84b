#pragma once

// One benchmark: what it measured, the goal it is held to, and the context
// every benchmark runs in. The table of all of them is Table.cpp.
#include "bench/Harness.h"

#include <string>
#include <vector>

namespace bench {

// What a run gives every benchmark: its size (a smoke run makes one batch of
// everything), the work folder, the folder of this program with the DLL
// beside it, and a 64 KiB block of varied bytes.
struct Context {
    bool smoke = false;
    std::wstring work;
    std::wstring bin;
    std::vector<unsigned char> block;

    int Iter(int n) const { return smoke ? 1 : n; }
    int Rounds(int n) const { return smoke ? 1 : n; }
    int Slices(int n) const { return smoke ? 1 : n; }
    std::wstring InWork(const wchar_t* name) const { return work + L"\\" + name; }
};

// The figures of one benchmark; its name and goal come from the table.
struct Measured {
    std::string ours;      // per call, or the measured figure
    std::string baseline;
    double ratio = 0;
    double low = 0;        // spread of the per-round ratios; both 0: none
    double high = 0;
    std::string note;
    bool holds = true;     // for a goal that is a condition: whether it holds
};

// Seconds per call of both sides, their ratio and its spread.
Measured Timed(const Timing& timing, std::string note = {});

struct Goal {
    enum class Kind { AtMost, Report, Condition };
    Kind kind;
    double limit;            // AtMost: the ratio must not exceed it
    const char* condition;   // Condition: what must hold, in a few words
};
constexpr Goal AtMost(double limit) { return {Goal::Kind::AtMost, limit, nullptr}; }
constexpr Goal Report() { return {Goal::Kind::Report, 0, nullptr}; }
constexpr Goal Holds(const char* condition) { return {Goal::Kind::Condition, 0, condition}; }

struct Benchmark {
    const char* name;
    Goal goal;
    Measured (*run)(const Context&);
};

// Every benchmark, in the order they run and are printed.
const std::vector<Benchmark>& Benchmarks();

} // namespace bench
