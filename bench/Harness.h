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

// Two pairs side by side, each contender against its own baseline: the
// ratio is the first pair's ratio over the second's, round by round, and
// ours and baseline hold the two pairs' ratios (medians). A batch meets the
// heap and the caches as the batch before it left them, and an order that
// only turns puts mostly the same one before it (the first pair's contender
// always behind the second pair, its baseline behind it). So over four
// slices each batch runs once in each place and, counting the step from one
// slice to the next, follows its own pair's other side once and the other
// pair three times, each of the other three at least once.
template <typename A, typename ABase, typename B, typename BBase, typename Between = Nothing>
Timing CompareRelative(A&& a, ABase&& aBase, int iterationsA, B&& b, BBase&& bBase, int iterationsB, int rounds,
                       int slices = 1, Between between = {}) {
    const auto run = [&](int which) {
        between();
        switch (which) {
        case 0: return Sample(a, iterationsA);
        case 1: return Sample(aBase, iterationsA);
        case 2: return Sample(b, iterationsB);
        default: return Sample(bBase, iterationsB);
        }
    };
    for (int which = 0; which < 4; ++which) run(which);
    std::vector<double> relative, first, second;
    std::vector<std::vector<double>> batches(4, std::vector<double>(static_cast<size_t>(slices)));
    static constexpr int kOrders[4][4] = {{0, 2, 3, 1}, {2, 1, 0, 3}, {1, 3, 2, 0}, {3, 0, 1, 2}};
    int turn = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t slice = 0; slice < static_cast<size_t>(slices); ++slice, ++turn) {
            for (int k = 0; k < 4; ++k) {
                const int which = kOrders[turn % 4][k];
                batches[static_cast<size_t>(which)][slice] = run(which);
            }
        }
        const double ra = Median(batches[0]) / Median(batches[1]);
        const double rb = Median(batches[2]) / Median(batches[3]);
        first.push_back(ra);
        second.push_back(rb);
        relative.push_back(ra / rb);
    }
    return {Median(first), Median(second), Median(relative), Quantile(relative, 0.1), Quantile(relative, 0.9)};
}

inline std::string Micros(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
    return text;
}

} // namespace bench
