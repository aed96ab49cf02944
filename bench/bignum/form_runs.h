#pragma once
// What both bignum benchmarks do around their own cases: each of our cases runs once per row form,
// named "Case/form"; the runs are interleaved, with the processor and the form chosen at start-up
// named in the context, and the ratio lines that follow are headed by the processor's name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/common/interleaved.h"
#include "bench/common/median_times.h"
#include "bench/common/processor_model.h"
#include "bignum/row_forms.h"

inline std::string FormRunName(const std::string& name, const RowForm& form) {
    return name + "/" + form.name;
}

// Runs every registered benchmark; the form chosen at start-up is in place again afterwards (each of
// our runs puts its own form in place). False when the command line holds an unknown argument.
inline bool RunOnThisProcessor(int argc, char** argv, MedianTimes& reporter) {
    const RowForm& chosen = ActiveRowForm();
    benchmark::AddCustomContext("processor", ProcessorModel());
    benchmark::AddCustomContext("row form chosen", chosen.name);
    // Interleave the repetitions of the benchmarks so that a busy neighbour on the machine slows all
    // of them alike.
    if (!InitializeInterleaved(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    UseRowForm(chosen);
    std::printf("\nMedian CPU times on %s:\n", ProcessorModel().c_str());
    return true;
}
