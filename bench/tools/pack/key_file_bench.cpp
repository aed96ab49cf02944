// The cost of opening a key file the packager's own code encrypted (PBES2 with kPbkdf2Iterations
// rounds of PBKDF2-HMAC-SHA256): almost all of it is the key derivation. Our reader (on libgcrypt)
// beside OpenSSL reading the same text; then PBKDF2 alone, libgcrypt's beside OpenSSL's
// PKCS5_PBKDF2_HMAC. Medians of interleaved repetitions, as CPU seconds and as ratios to OpenSSL.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/common/interleaved.h"
#include "tests/tools/pack/openssl_keys.h"
#include "tools/pack/key_file/aes256_cbc.h"
#include "tools/pack/key_file/encrypted_private_key_info.h"
#include "tools/pack/key_file/rsa_key_file.h"

namespace {

constexpr char kPassphrase[] = "correct horse battery staple";
constexpr uint8_t kSalt[16] = {1, 2, 3};
constexpr int kRepetitions = 7;

// A 2048-bit key of OpenSSL's, written encrypted by our code; the key's size hardly matters here.
const std::string& EncryptedKeyText() {
    static const std::string text = PrivateKeyPem(OpenSslNumbers(OpenSslRsaKey(2048).get()), kPassphrase);
    return text;
}

void ReadOurs(benchmark::State& state) {
    for (auto _ : state) {
        const KeyFileRead<RsaKeyNumbers> read = ReadPrivateKeyPem(EncryptedKeyText(), kPassphrase);
        if (!read.key) {
            state.SkipWithError(read.reason.c_str());
            return;
        }
    }
}

void ReadOpenSsl(benchmark::State& state) {
    for (auto _ : state) {
        if (!OpenSslReadPrivate(EncryptedKeyText(), kPassphrase)) {
            state.SkipWithError("OpenSSL could not read the key");
            return;
        }
    }
}

void Pbkdf2Ours(benchmark::State& state) {
    uint8_t key[32];
    for (auto _ : state) {
        Pbkdf2HmacSha256(kPassphrase, kSalt, kPbkdf2Iterations, key, sizeof key);
        benchmark::DoNotOptimize(key);
    }
}

void Pbkdf2OpenSsl(benchmark::State& state) {
    uint8_t key[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(kPassphrase, sizeof kPassphrase - 1, kSalt, sizeof kSalt,
                          static_cast<int>(kPbkdf2Iterations), EVP_sha256(), sizeof key, key);
        benchmark::DoNotOptimize(key);
    }
}

// Keeps each benchmark's median CPU time per iteration for the summary: on this shared machine the real
// time adds whatever the neighbours take.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds[run.run_name.function_name] =
                    run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintLine(const std::string& name, const std::string& reference) const {
        const auto measured = seconds.find(name);
        const auto base = seconds.find(reference);
        if (measured != seconds.end() && base != seconds.end()) {
            std::printf("%-32s %7.3f s   %6.2fx the time of %s (%.3f s)\n", name.c_str(), measured->second,
                        measured->second / base->second, reference.c_str(), base->second);
        }
    }

  private:
    std::map<std::string, double> seconds;
};

void Registered(benchmark::internal::Benchmark* benchmark) {
    benchmark->Repetitions(kRepetitions)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    Registered(benchmark::RegisterBenchmark("ReadKey/OpenSSL", ReadOpenSsl));
    Registered(benchmark::RegisterBenchmark("ReadKey/libgcrypt", ReadOurs));
    Registered(benchmark::RegisterBenchmark("Pbkdf2/OpenSSL", Pbkdf2OpenSsl));
    Registered(benchmark::RegisterBenchmark("Pbkdf2/libgcrypt", Pbkdf2Ours));
    if (!InitializeInterleaved(argc, argv)) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nOpening a key encrypted with %llu PBKDF2 rounds, CPU time, medians of %d interleaved "
                "repetitions:\n",
                static_cast<unsigned long long>(kPbkdf2Iterations), kRepetitions);
    reporter.PrintLine("ReadKey/libgcrypt", "ReadKey/OpenSSL");
    reporter.PrintLine("Pbkdf2/libgcrypt", "Pbkdf2/OpenSSL");
    return 0;
}
