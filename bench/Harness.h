#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency;
}

// Seconds for a batch of `iterations` calls; the body is called directly,
// so what is timed is the body and the loop around it.
template <typename Body>
double Sample(Body& body, int iterations) {
    const double start = Now();
    for (int i = 0; i < iterations; ++i) body();
    return Now() - start;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The p-th quantile (0 to 1), interpolated between the nearest values.
inline double Quantile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

struct Timing {
    double ours = 0;       // seconds per call, median of the rounds
    double baseline = 0;
    double ratio = 0;      // median of the per-round ratios
    double low = 0;        // 10th and 90th percentile of the per-round ratios
    double high = 0;
};

inline Timing FromRounds(const std::vector<double>& ours, const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < baseline.size(); ++i)
        if (baseline[i] > 0) ratios.push_back(ours[i] / baseline[i]);
    return {Median(ours), Median(baseline), Median(ratios), Quantile(ratios, 0.1), Quantile(ratios, 0.9)};
}

struct Nothing {
    void operator()() const {}
};

// The contenders take turns: each round is `slices` pairs of batches, the
// pair's order alternating (ours first, then the baseline first), so that a
// noisy moment of the machine hits both alike. `between` runs before every
// batch, untimed. A round's figure for each side is the median of its
// batches, per call: a batch that a burst of the machine's other work hit
// does not move it. The ratio is the median of the rounds' ratios.
template <typename Ours, typename Baseline, typename Between = Nothing>
Timing Compare(Ours&& ours, Baseline&& baseline, int iterations, int rounds, int slices = 1, Between between = {}) {
    between();
    ours();
    between();
    baseline();
    std::vector<double> a, b, sliceA(static_cast<size_t>(slices)), sliceB(static_cast<size_t>(slices));
    bool oursFirst = true;
    for (int round = 0; round < rounds; ++round) {
        for (size_t slice = 0; slice < sliceA.size(); ++slice, oursFirst = !oursFirst) {
            if (oursFirst) {
                between();
                sliceA[slice] = Sample(ours, iterations);
                between();
                sliceB[slice] = Sample(baseline, iterations);
            } else {
                between();
                sliceB[slice] = Sample(baseline, iterations);
                between();
                sliceA[slice] = Sample(ours, iterations);
            }
        }
        a.push_back(Median(sliceA) / iterations);
        b.push_back(Median(sliceB) / iterations);
    }
    return FromRounds(a, b);
}

struct Row {
    std::string name;
    std::string ours;         // per call, or the measured figure
    std::string baseline;
    double ratio = 0;
    double goal = 0;          // the ratio must be at most this; 0: report only
    std::string note;
    double low = 0;           // spread of the per-round ratios; 0: none
    double high = 0;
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

inline std::string Spread(const Row& row) {
    if (row.low == 0 && row.high == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f-%.3f", row.low, row.high);
    return text;
}

inline const char* Verdict(const Row& row) { return row.goal == 0 || row.ratio <= row.goal ? "pass" : "miss"; }

inline void Print(const std::vector<Row>& rows) {
    std::printf("\n| benchmark | ours | baseline | ratio | spread | goal | result |\n|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %.3f | %s | %s | %s%s%s |\n", row.name.c_str(), row.ours.c_str(),
                    row.baseline.c_str(), row.ratio, Spread(row).c_str(), Goal(row).c_str(),
                    row.goal == 0 ? "report" : Verdict(row), row.note.empty() ? "" : ": ", row.note.c_str());
    std::printf("\n");
    for (const Row& row : rows)
        std::printf("bench %s ratio=%.3f spread=%s goal=%s %s\n", row.name.c_str(), row.ratio, Spread(row).c_str(),
                    Goal(row).c_str(), Verdict(row));
    std::fflush(stdout);
}

} // namespace bench
