#pragma once
// The two forms of the row loops under the limb primitives (internal to bignum):
//
//   form  file               instructions                          processors
//   base  row_form_base.cpp  MUL, ADC, SBB (x86-64), or portable   every one
//   adx   row_form_adx.cpp   MULX (BMI2) with ADCX/ADOX (ADX)      those reporting BMI2 and ADX
//
// One row loop, r += a*w, serves the products, the square and (on the complemented remainder) the
// long division. Both forms give identical results. The choice takes the processor's features as an
// argument, so tests choose for simulated processors; the process runs the choice for ThisProcessor()
// (ActiveRowForm), and the limb primitives fetch the active form once per call.
#include <vector>

#include "bignum/limbs.h"
#include "cpu/processor_features.h"

struct RowForm {
    const char* name;
    // r[0..n) += a[0..n) * w; returns the carry limb. n >= 1.
    limb (*addMul)(limb* r, const limb* a, uint64_t n, limb w);
};

const RowForm& BaseRowForm();
// Null when the processor (or this build's target) lacks BMI2 or ADX.
const RowForm* AdxRowForm(const ProcessorFeatures& processor);

// Every form the processor runs, the base form first and the fastest last (for benchmarks that run
// each one).
std::vector<const RowForm*> RowFormsOf(const ProcessorFeatures& processor);
// The fastest form the processor runs.
const RowForm& ChooseRowForm(const ProcessorFeatures& processor);

// ChooseRowForm(ThisProcessor()), chosen at first use, unless UseRowForm replaced it.
const RowForm& ActiveRowForm();
// Replaces the active form, so that one machine can test every form it runs. Not for use while
// another thread computes.
void UseRowForm(const RowForm& form);
