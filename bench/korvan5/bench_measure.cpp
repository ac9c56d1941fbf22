// The processing pass of a recording (filter, optical density, peak, area,
// mean and the graph's columns) and the smoothing filter per sample, against a
// plain sort-based running median with a moving average as the reference.
//
// Counters: samples_per_s; the time per iteration is one whole pass or one
// sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/filter.h"
#include "core/settings.h"
#include "core/state.h"
#include "measure/processing.h"
#include "pc.h"
#include "toolkit.h"

namespace {

std::vector<float> g_graph;

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    pc_init("bench_korvan5_measure", PC_DISPLAY_WINDOW);
    init_screen();
    g_graph.assign((size_t)char_w * 30, 0.0f);
    graph_buffer = g_graph.data();
    graph_buffer_len = (int32_t)g_graph.size();
}

// A recording of n samples: a noisy baseline and a peak in the middle.
void recording(size_t n, std::vector<int16_t>* meas, std::vector<int16_t>* ref) {
    meas->resize(n);
    ref->resize(n);
    uint32_t s = 1;
    for (size_t i = 0; i < n; i++) {
        s = s * 1664525u + 1013904223u;
        double x = (double)i / (double)n - 0.5;
        (*meas)[i] = (int16_t)(3000 - 2000 * std::max(0.0, 1.0 - 16 * x * x) + (s >> 24) % 40);
        (*ref)[i] = (int16_t)(3400 + (s >> 16) % 40);
    }
}

void BM_ProcessingPass(benchmark::State& state) {
    setup();
    const int16_t seconds = (int16_t)state.range(0);
    std::vector<int16_t> meas, ref;
    recording((size_t)seconds * 100, &meas, &ref);
    param[P_TIME] = seconds;
    param[P_LOG_METHOD] = 0;
    param[P_METHOD] = 0;
    param[P_SMOOTHING] = param[P_MEDIAN] = 50;
    // The snapshot of a filter warmed up at widths 50, as a recording leaves it.
    filter_reset();
    for (int i = 0; i < 100; i++) {
        int16_t x = meas[0], y = ref[0];
        filter_signal(&x, &y);
    }
    save_filter_state();
    measured m{};
    for (auto _ : state) {
        process_samples(meas.data(), ref.data(), (int32_t)meas.size(), &m);
        benchmark::DoNotOptimize(m);
    }
    state.counters["samples_per_s"] =
        benchmark::Counter((double)meas.size(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessingPass)->Arg(10)->Arg(99)->Unit(benchmark::kMillisecond);

std::vector<int16_t> g_input;

const std::vector<int16_t>& million() {
    if (g_input.empty()) {
        uint32_t s = 7;
        g_input.resize(1000000);
        for (int16_t& v : g_input) {
            s = s * 1103515245u + 12345u;
            v = (int16_t)(1000 + (s >> 16) % 3000);
        }
    }
    return g_input;
}

// The filter over 10^6 samples at widths 50/50, one or two channels.
void BM_FilterSignal(benchmark::State& state) {
    setup();
    const bool two = state.range(0) == 2;
    const std::vector<int16_t>& in = million();
    param[P_SMOOTHING] = param[P_MEDIAN] = 50;
    int64_t sum = 0;
    for (auto _ : state) {
        filter_reset();
        for (int16_t v : in) {
            int16_t x = v, y = two ? (int16_t)(v / 2) : FILTER_NO_CHANNEL;
            filter_signal(&x, &y);
            sum += x;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * (int64_t)in.size());
}
BENCHMARK(BM_FilterSignal)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The reference: the last 50 inputs sorted for each sample, the lower middle
// one taken, then the mean of the last 50 medians.
void BM_SortMedianReference(benchmark::State& state) {
    const std::vector<int16_t>& in = million();
    int64_t sum = 0;
    for (auto _ : state) {
        std::deque<int16_t> window, medians;
        int32_t msum = 0;
        std::vector<int16_t> sorted;
        for (int16_t v : in) {
            window.push_back(v);
            if (window.size() > 50) window.pop_front();
            sorted.assign(window.begin(), window.end());
            std::sort(sorted.begin(), sorted.end());
            int16_t med = sorted[sorted.size() - (sorted.size() / 2 + 1)];
            medians.push_back(med);
            msum += med;
            if (medians.size() > 50) {
                msum -= medians.front();
                medians.pop_front();
            }
            sum += round_long((float)msum / (float)medians.size());
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * (int64_t)in.size());
}
BENCHMARK(BM_SortMedianReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
