// The steps of the RSA public operation one by one, each in every row form this processor runs, beside
// the GMP function that does the same job on the same operands: the row r += a*w of the division's
// length (126 limbs, each row's multiplier taken from the carry of the row before, as the division
// takes its digits), the square and the product of 128-limb residues, the division of a 256-limb
// product by the 8192-bit modulus, and the digit estimate alone (a chain of estimates, each from the
// remainder of the one before: the latency that each division row waits for).
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bignum/form_runs.h"
#include "bignum/bignum.h"
#include "bignum/digit_estimate.h"
#include "openssl_rsa.h"

namespace {

constexpr int32_t kResidue = CBigNum::kBlockLimbs;
constexpr uint64_t kRow = kResidue - 2;

struct Operands {
    Operands() : key(TARNWICK_RSA8192_PUB), a(kResidue), b(kResidue), product(2 * kResidue) {
        std::mt19937_64 rng(7);
        for (limb& x : a) {
            x = rng();
        }
        for (limb& x : b) {
            x = rng();
        }
        key.LoadModulus(modulus);
        a.back() %= modulus.Limbs()[kResidue - 1]; // residues, below the modulus
        b.back() %= modulus.Limbs()[kResidue - 1];
        LimbsMul(product.data(), a.data(), kResidue, b.data(), kResidue);
        dividend.Resize(2 * kResidue);
        std::copy(product.begin(), product.end(), dividend.Limbs());
    }
    OpenSslRsaKey key;
    CBigNum modulus;
    std::vector<limb> a, b, product;
    CBigNum dividend;
};

Operands& Shared() {
    static Operands operands;
    return operands;
}

template <typename AddMul> void RowWith(benchmark::State& state, AddMul addMul) {
    Operands& o = Shared();
    std::vector<limb> r(o.b.begin(), o.b.begin() + kRow);
    limb w = o.a[0];
    for (auto _ : state) {
        w ^= addMul(r.data(), o.a.data(), kRow, w);
    }
    benchmark::DoNotOptimize(w);
}

void Row(benchmark::State& state, const RowForm* form) {
    RowWith(state, form->addMul);
}

void RowGmp(benchmark::State& state) {
    RowWith(state, mpn_addmul_1);
}

// A double-length result formed afresh each time into a zeroed destination (ours accumulates).
template <typename Form> void DoubleLength(benchmark::State& state, Form form) {
    Operands& o = Shared();
    std::vector<limb> r(2 * kResidue);
    for (auto _ : state) {
        std::fill(r.begin(), r.end(), limb{0});
        form(r.data(), o.a.data(), o.b.data());
        benchmark::DoNotOptimize(r.data());
    }
}

void Square(benchmark::State& state, const RowForm* form) {
    UseRowForm(*form);
    DoubleLength(state, [](limb* r, const limb* a, const limb*) { LimbsSqr(r, a, kResidue); });
}

void SquareGmp(benchmark::State& state) {
    DoubleLength(state, [](limb* r, const limb* a, const limb*) { mpn_sqr(r, a, kResidue); });
}

void Product(benchmark::State& state, const RowForm* form) {
    UseRowForm(*form);
    DoubleLength(state, [](limb* r, const limb* a, const limb* b) { LimbsMul(r, a, kResidue, b, kResidue); });
}

void ProductGmp(benchmark::State& state) {
    DoubleLength(state, [](limb* r, const limb* a, const limb* b) { mpn_mul_n(r, a, b, kResidue); });
}

void Division(benchmark::State& state, const RowForm* form) {
    Operands& o = Shared();
    UseRowForm(*form);
    CBigNum q;
    CBigNum r;
    for (auto _ : state) {
        DivMod(o.dividend, o.modulus, q, r);
        benchmark::DoNotOptimize(r.Limbs());
    }
}

void DivisionGmp(benchmark::State& state) {
    Operands& o = Shared();
    std::vector<limb> q(kResidue + 1);
    std::vector<limb> r(kResidue);
    for (auto _ : state) {
        mpn_tdiv_qr(q.data(), r.data(), 0, o.product.data(), 2 * kResidue, o.modulus.Limbs(), kResidue);
        benchmark::DoNotOptimize(r.data());
    }
}

// kRow estimates, each from the remainder that the one before left: as many as one division's rows.
void Estimates(benchmark::State& state) {
    Operands& o = Shared();
    const limb v1 = o.modulus.Limbs()[kResidue - 1];
    const limb v0 = o.modulus.Limbs()[kResidue - 2];
    const limb reciprocal = ReciprocalOf(v1, v0);
    for (auto _ : state) {
        limb u2 = o.a[1] % v1;
        limb u1 = o.a[2];
        for (uint64_t i = 0; i < kResidue; ++i) {
            const DigitEstimate estimate = EstimateDigit(u2, u1, o.b[i], v1, v0, reciprocal);
            u2 = estimate.r1;
            u1 = estimate.r0;
        }
        benchmark::DoNotOptimize(u1);
    }
}

void Repeated(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kNanosecond)->MinTime(0.02)->Repetitions(31)->ReportAggregatesOnly(true);
}

using FormStep = void (*)(benchmark::State&, const RowForm*);
using ReferenceStep = void (*)(benchmark::State&);

struct Step {
    const char* name;
    FormStep ours;
    ReferenceStep gmp;
};

constexpr Step kSteps[] = {
    {"Row", Row, RowGmp},
    {"Square", Square, SquareGmp},
    {"Product", Product, ProductGmp},
    {"Division", Division, DivisionGmp},
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<const RowForm*> forms = RowFormsOf(ThisProcessor());
    for (const Step& step : kSteps) {
        for (const RowForm* form : forms) {
            Repeated(benchmark::RegisterBenchmark(FormRunName(step.name, *form).c_str(), step.ours, form));
        }
        Repeated(benchmark::RegisterBenchmark((std::string(step.name) + "/GMP").c_str(), step.gmp));
    }
    Repeated(benchmark::RegisterBenchmark("Estimates", Estimates));
    MedianTimes reporter;
    if (!RunOnThisProcessor(argc, argv, reporter)) {
        return 1;
    }
    for (const Step& step : kSteps) {
        for (const RowForm* form : forms) {
            reporter.PrintRatio(FormRunName(step.name, *form), std::string(step.name) + "/GMP");
        }
    }
    reporter.PrintRatio("Estimates", "Division/GMP");
    return 0;
}
