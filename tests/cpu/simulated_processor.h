#pragma once
// Simulated processors for the form choosers' tests: a ProcessorFeatures value is all a chooser sees.
#include "cpu/processor_features.h"

inline ProcessorFeatures EveryFeature() {
    return {
        .aes = true, .pclmul = true, .ssse3 = true, .sse41 = true, .sha = true, .bmi2 = true, .adx = true};
}

inline ProcessorFeatures EveryFeatureBut(bool ProcessorFeatures::*missing) {
    ProcessorFeatures features = EveryFeature();
    features.*missing = false;
    return features;
}
