// What waiting for a child costs: a child's own run time, not a whole
// polling second. Uses the system's sleep and true programs.
#include <benchmark/benchmark.h>

#include "platform/win/Process.h"

static void RunAndWaitShortChild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunAndWait("/bin/true", ""));
}
BENCHMARK(RunAndWaitShortChild)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

static void RunAndWaitChildOf250ms(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunAndWait("/bin/sleep", "0.25"));
}
BENCHMARK(RunAndWaitChildOf250ms)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(3)->ReportAggregatesOnly();
