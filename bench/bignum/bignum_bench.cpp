// The RSA public operation with an 8192-bit modulus and e = 65537: ours beside OpenSSL's raw RSA
// public operation and GMP's mpz_powm on the same key and block. Prints ours/OpenSSL and ours/GMP.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/common/interleaved.h"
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

void BM_RsaPublic_Tarnwick(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<uint8_t> out;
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
#define TARNWICK_RSA_BENCHMARK(name)                                                                         \
    BENCHMARK(name)->Unit(benchmark::kMicrosecond)->MinTime(0.05)->Repetitions(41)->ReportAggregatesOnly(true)
TARNWICK_RSA_BENCHMARK(BM_RsaPublic_Tarnwick);
TARNWICK_RSA_BENCHMARK(BM_RsaPublic_OpenSSL);
TARNWICK_RSA_BENCHMARK(BM_PowMod_GMP);

// Keeps each benchmark's median CPU time per iteration for the ratio lines after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                perIteration[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    // Interleave the repetitions of the three benchmarks so that a busy neighbour on the machine
    // slows all of them alike.
    if (!InitializeInterleaved(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.perIteration;
    const auto ours = t.find("BM_RsaPublic_Tarnwick");
    if (ours != t.end()) {
        for (const char* other : {"BM_RsaPublic_OpenSSL", "BM_PowMod_GMP"}) {
            const auto it = t.find(other);
            if (it != t.end()) {
                std::printf("ratio of median CPU times, ours/%s: %.3f\n", other + 3,
                            ours->second / it->second);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
