// Throughput of each engine form beside OpenSSL, over the 64 KiB pieces the payload pass uses.
// After the runs a summary prints each form's throughput as a ratio of OpenSSL's, from the medians
// of short interleaved repetitions (bench/common/interleaved.h).
// The plain SHA-256 form is also set beside OpenSSL with its processor paths masked, measured in
// child processes (see openssl_child.h).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/engine_factories.h"
#include "bench/common/interleaved.h"
#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "openssl_child.h"

namespace {

// The child is given this same size, so the bytes that Sha256OpenSslMasked counts match the bytes
// the child hashes.
constexpr int32_t kPiece = 65536;
// A whole payload in one update, far beyond the caches: what streaming a data file costs.
constexpr int32_t kWhole = 32 << 20;
constexpr int kRepetitions = 15;
constexpr double kMinSeconds = 0.1;
constexpr int32_t kChildPieces = 128; // per child: about 20 ms of hashing, well above its start-up

// OPENSSL_ia32cap masks: the first word clears CPUID.1 bits (AVX, SSSE3), the second CPUID.7 EBX
// bits (SHA 29, BMI2 8, AVX2 5, BMI1 3).
constexpr char kOpenSslIntegerOnly[] = "~0x1000020000000000:~0x20000128";
// Nothing before the colon leaves the CPUID.1 word as it is, so OpenSSL keeps its AVX and SSSE3
// paths; 0x20000000 is bit 29 alone.
constexpr char kOpenSslWithoutSha[] = ":~0x20000000";

std::vector<uint8_t> Piece() {
    return std::vector<uint8_t>(kPiece, 0x5a);
}

// One engine takes the pieces of all iterations as a single long message, which keeps its creation
// and its Final out of the timed loop. What is left is the cost of Update on 64 KiB.
void Sha256Engine(benchmark::State& state, const EngineFactory& factory, bool needsSha) {
    // A skipped run carries an error, so RatioReporter stores no median for it and PrintRatio
    // leaves out its lines.
    if (needsSha && !factory.hasSha) {
        state.SkipWithError("processor lacks the SHA instructions");
        return;
    }
    const std::vector<uint8_t> piece = Piece();
    const auto engine = factory.CreateSHA256();
    for (auto _ : state) {
        engine->Update(piece.data(), kPiece);
    }
    uint8_t digest[32];
    engine->Final(digest);
    benchmark::DoNotOptimize(digest);
    state.SetBytesProcessed(state.iterations() * kPiece);
}

void Sha256EngineWhole(benchmark::State& state, const EngineFactory& factory) {
    if (!factory.hasSha) {
        state.SkipWithError("processor lacks the SHA instructions");
        return;
    }
    const std::vector<uint8_t> whole(kWhole, 0x5a);
    for (auto _ : state) {
        // Each iteration is a complete message, from a new engine to the digest, to match the
        // one-shot EVP_Digest call in Sha256OpenSslWhole. Over 32 MiB the set-up and the final
        // block weigh next to nothing.
        const auto engine = factory.CreateSHA256();
        engine->Update(whole.data(), kWhole);
        uint8_t digest[32];
        engine->Final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWhole});
}

void Sha256OpenSsl(benchmark::State& state) {
    const std::vector<uint8_t> piece = Piece();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The context is set up once and finished after the loop, as the engine is in Sha256Engine, so
    // both sides time updates alone.
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (auto _ : state) {
        EVP_DigestUpdate(context, piece.data(), kPiece);
    }
    uint8_t digest[32];
    EVP_DigestFinal_ex(context, digest, nullptr);
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * kPiece);
}

void Sha256OpenSslWhole(benchmark::State& state) {
    const std::vector<uint8_t> whole(kWhole, 0x5a);
    for (auto _ : state) {
        uint8_t digest[32];
        unsigned int size = 0;
        EVP_Digest(whole.data(), kWhole, digest, &size, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWhole});
}

// An iteration is one child process, timed by the CPU seconds the child reports, not by the wait
// for it. At about 20 ms a child, around five fill the 0.1 s minimum. Registration must ask for
// manual time, or SetIterationTime would not shape the figure.
void Sha256OpenSslMasked(benchmark::State& state, const char* capabilityMask) {
    for (auto _ : state) {
        const ChildMeasurement child = MeasureOpenSslSha256InChild(capabilityMask, kChildPieces);
        if (!child.ok) {
            state.SkipWithError("the OpenSSL child process failed");
            return;
        }
        state.SetIterationTime(child.cpuSeconds);
    }
    // Five children make 5 x 128 x 65536 = 41,943,040 bytes. The rate divides them by the manual
    // time, which is CPU time, as it is by default for the other benchmarks.
    state.SetBytesProcessed(state.iterations() * int64_t{kChildPieces} * kPiece);
}

void KeystreamEngine(benchmark::State& state, const EngineFactory& factory, bool needsAes) {
    if (needsAes && !factory.hasAes) {
        state.SkipWithError("processor lacks the AES instructions");
        return;
    }
    const uint8_t key[32] = {1, 2, 3};
    std::vector<uint8_t> piece = Piece();
    // One generator runs through all iterations, so its set-up from the key is not timed, and the
    // piece is overwritten in place each time.
    const auto drbg = std::make_shared<AES_DRBG>(factory, key);
    for (auto _ : state) {
        drbg->XorKeystream(piece.data(), kPiece);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPiece);
}

void KeystreamOpenSslCtr(benchmark::State& state) {
    const uint8_t key[32] = {1, 2, 3};
    const uint8_t iv[16] = {};
    std::vector<uint8_t> piece = Piece();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key, iv);
    for (auto _ : state) {
        int written = 0;
        // Input and output are the same buffer, to match the in-place XorKeystream. CTR is a
        // stream mode: 65536 bytes in give 65536 out with none held back, so written needs no
        // check and no final call follows.
        EVP_EncryptUpdate(context, piece.data(), &written, piece.data(), kPiece);
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * kPiece);
}

// Console output as usual, plus each benchmark's median throughput kept for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find("bytes_per_second");
            // The other aggregates, such as the mean, arrive here too; a row is kept when it is an
            // error-free median with a throughput counter.
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                counter != run.counters.end()) {
                // function_name is the name given at registration, without the suffixes for
                // repetitions, minimum time or manual time that the table shows, so PrintRatio can
                // look it up by the plain name.
                bytesPerSecond[run.run_name.function_name] = counter->second.value;
            }
        }
    }

    // Prints nothing when either name has no median, as after a skip or a command-line filter.
    // Above 1 means faster than the reference: 1.5e9 against 2e9 bytes per second prints 1500.0
    // MB/s and 0.750x.
    void PrintRatio(const std::string& name, const std::string& reference) const {
        const auto measured = bytesPerSecond.find(name);
        const auto base = bytesPerSecond.find(reference);
        if (measured == bytesPerSecond.end() || base == bytesPerSecond.end()) {
            return;
        }
        std::printf("%-28s %9.1f MB/s   %6.3fx %-28s (%.1f MB/s)\n", name.c_str(), measured->second / 1e6,
                    measured->second / base->second, reference.c_str(), base->second / 1e6);
    }

  private:
    std::map<std::string, double> bytesPerSecond;
};

void Repeated(benchmark::internal::Benchmark* benchmark) {
    benchmark->Repetitions(kRepetitions)->MinTime(kMinSeconds)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    // This must come before Google Benchmark sees the arguments: it does not know the child's
    // flag, and the parent expects the number alone on standard output.
    if (RunOpenSslSha256ChildIfAsked(argc, argv, kPiece)) {
        return 0;
    }
    Repeated(benchmark::RegisterBenchmark("Sha256/OpenSSL", Sha256OpenSsl));
    Repeated(
        benchmark::RegisterBenchmark("Sha256/OpenSSL-integer-only", Sha256OpenSslMasked, kOpenSslIntegerOnly)
            ->UseManualTime());
    Repeated(
        benchmark::RegisterBenchmark("Sha256/OpenSSL-SHA-masked", Sha256OpenSslMasked, kOpenSslWithoutSha)
            ->UseManualTime());
    Repeated(benchmark::RegisterBenchmark("Sha256/SHA256H", Sha256Engine, RealFactory(), true));
    Repeated(benchmark::RegisterBenchmark("Sha256/SHA256x", Sha256Engine, PlainFactory(), false));
    Repeated(benchmark::RegisterBenchmark("Sha256/OpenSSL-32MiB", Sha256OpenSslWhole));
    Repeated(benchmark::RegisterBenchmark("Sha256/SHA256H-32MiB", Sha256EngineWhole, RealFactory()));
    Repeated(benchmark::RegisterBenchmark("Keystream/OpenSSL-CTR", KeystreamOpenSslCtr));
    Repeated(benchmark::RegisterBenchmark("Keystream/AES256_NI", KeystreamEngine, RealFactory(), true));
    Repeated(benchmark::RegisterBenchmark("Keystream/AES_SCALAR3", KeystreamEngine, PlainFactory(), false));

    if (!InitializeInterleaved(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf(
        "\nThroughput relative to OpenSSL (64 KiB pieces, or 32 MiB in one update where named; medians "
        "of %d interleaved repetitions):\n",
        kRepetitions);
    reporter.PrintRatio("Sha256/SHA256H", "Sha256/OpenSSL");
    reporter.PrintRatio("Sha256/SHA256H-32MiB", "Sha256/OpenSSL-32MiB");
    reporter.PrintRatio("Sha256/SHA256x", "Sha256/OpenSSL");
    // The children hash 64 KiB pieces too, so this ratio and the next compare equal work.
    reporter.PrintRatio("Sha256/SHA256x", "Sha256/OpenSSL-integer-only");
    reporter.PrintRatio("Sha256/SHA256x", "Sha256/OpenSSL-SHA-masked");
    // The masked children must fall well below OpenSSL's own best: proof that the mask took hold.
    reporter.PrintRatio("Sha256/OpenSSL-integer-only", "Sha256/OpenSSL");
    reporter.PrintRatio("Sha256/OpenSSL-SHA-masked", "Sha256/OpenSSL");
    reporter.PrintRatio("Keystream/AES256_NI", "Keystream/OpenSSL-CTR");
    reporter.PrintRatio("Keystream/AES_SCALAR3", "Keystream/OpenSSL-CTR");
    return 0;
}
