// The RSA public operation with an 8192-bit modulus and e = 65537: ours, once in every row form this
// processor runs, beside OpenSSL's raw RSA public operation and GMP's mpz_powm on the same key and
// block. Names the processor first, and prints each form's ratio to OpenSSL and to GMP last.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bignum/form_runs.h"
#include "bignum/powmod.h"
#include "openssl_rsa.h"

namespace {

struct Fixture {
    Fixture() : key(TARNWICK_RSA8192_PUB) {
        std::mt19937_64 rng(1);
        for (uint8_t& b : block) {
            b = static_cast<uint8_t>(rng());
        }
        block[0] = static_cast<uint8_t>(block[0] % key.modulusBytes[0]);
        key.LoadModulus(modulus);
        exponent.SetWord(key.exponentWord);
    }
    OpenSslRsaKey key;
    std::array<uint8_t, 1024> block{};
    CBigNum modulus;
    CBigNum exponent;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Interleaved runs of different forms take turns, so each run puts its own form in place.
void BM_RsaPublic_Tarnwick(benchmark::State& state, const RowForm* form) {
    Fixture& f = Shared();
    std::vector<uint8_t> out;
    UseRowForm(*form);
    for (auto _ : state) {
        RsaPublic(out, f.block.data(), f.exponent, f.modulus);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_RsaPublic_OpenSSL(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        std::vector<uint8_t> out = f.key.Public(f.block.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_PowMod_GMP(benchmark::State& state) {
    Fixture& f = Shared();
    mpz_t base, exponent, modulus, result;
    mpz_inits(base, exponent, modulus, result, nullptr);
    mpz_import(base, f.block.size(), 1, 1, 0, 0, f.block.data());
    mpz_import(modulus, f.key.modulusBytes.size(), 1, 1, 0, 0, f.key.modulusBytes.data());
    mpz_set_ui(exponent, f.key.exponentWord);
    for (auto _ : state) {
        mpz_powm(result, base, exponent, modulus);
        benchmark::DoNotOptimize(result);
    }
    mpz_clears(base, exponent, modulus, result, nullptr);
}

// Many short repetitions, interleaved, and the ratio taken on medians: the machine is a shared VM
// whose speed changes from one second to the next, so each benchmark must sample the same mix of
// quiet and busy moments.
void Repeated(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMicrosecond)->MinTime(0.05)->Repetitions(41)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<const RowForm*> forms = RowFormsOf(ThisProcessor());
    for (const RowForm* form : forms) {
        Repeated(benchmark::RegisterBenchmark(FormRunName("RsaPublic", *form).c_str(), BM_RsaPublic_Tarnwick,
                                              form));
    }
    Repeated(benchmark::RegisterBenchmark("RsaPublic/OpenSSL", BM_RsaPublic_OpenSSL));
    Repeated(benchmark::RegisterBenchmark("PowMod/GMP", BM_PowMod_GMP));
    MedianTimes reporter;
    if (!RunOnThisProcessor(argc, argv, reporter)) {
        return 1;
    }
    for (const RowForm* form : forms) {
        reporter.PrintRatio(FormRunName("RsaPublic", *form), "RsaPublic/OpenSSL");
        reporter.PrintRatio(FormRunName("RsaPublic", *form), "PowMod/GMP");
    }
    return 0;
}
