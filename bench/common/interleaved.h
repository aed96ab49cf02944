#pragma once
// The benchmarks run many short repetitions of every case, interleaved at random, and take ratios
// from medians: the machine is a shared VM whose speed changes from one second to the next, so each
// case must sample the same mix of quiet and busy moments.
#include <benchmark/benchmark.h>

#include <vector>

// benchmark::Initialize with random interleaving on (a flag on the command line still overrides
// it). False when the command line holds an argument that Google Benchmark does not know.
inline bool InitializeInterleaved(int argc, char** argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}
