#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds per call of a batch of `iterations` calls.
inline double Sample(const std::function<void()>& body, int iterations) {
    const double start = Now();
    for (int i = 0; i < iterations; ++i) body();
    return (Now() - start) / iterations;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Timing {
    double ours = 0;       // seconds per call, median of the rounds
    double baseline = 0;
};

// The contenders take turns, round after round, each starting half the
// rounds, so that a noisy moment of the machine hits both alike.
inline Timing Compare(const std::function<void()>& ours, const std::function<void()>& baseline, int iterations,
                      int rounds) {
    ours();
    baseline();
    std::vector<double> a, b;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            a.push_back(Sample(ours, iterations));
            b.push_back(Sample(baseline, iterations));
        } else {
            b.push_back(Sample(baseline, iterations));
            a.push_back(Sample(ours, iterations));
        }
    }
    return {Median(a), Median(b)};
}

struct Row {
    std::string name;
    std::string ours;         // per call, or the measured figure
    std::string baseline;
    double ratio = 0;
    double goal = 0;          // the ratio must be at most this; 0: report only
    std::string note;
};

inline std::string Micros(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
    return text;
}

inline std::string Goal(const Row& row) {
    if (row.goal == 0) return "report";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", row.goal);
    return text;
}

inline const char* Verdict(const Row& row) { return row.goal == 0 || row.ratio <= row.goal ? "pass" : "miss"; }

inline void Print(const std::vector<Row>& rows) {
    std::printf("\n| benchmark | ours | baseline | ratio | goal | result |\n|---|---|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %.3f | %s | %s%s%s |\n", row.name.c_str(), row.ours.c_str(), row.baseline.c_str(),
                    row.ratio, Goal(row).c_str(), row.goal == 0 ? "report" : Verdict(row),
                    row.note.empty() ? "" : ": ", row.note.c_str());
    std::printf("\n");
    for (const Row& row : rows)
        std::printf("bench %s ratio=%.3f goal=%s %s\n", row.name.c_str(), row.ratio, Goal(row).c_str(), Verdict(row));
    std::fflush(stdout);
}

} // namespace bench
