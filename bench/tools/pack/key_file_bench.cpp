// The cost of opening a key file the packager's own code encrypted (PBES2 with kPbkdf2Iterations
// rounds of PBKDF2-HMAC-SHA256): almost all of it is the key derivation. Our reader on this
// processor's SHA-256 form and on the plain one, beside OpenSSL reading the same text; then PBKDF2
// alone, with HMAC's key midstates kept (as ours does) and with both key blocks compressed again
// for every round (what HMAC costs without SHA256::Midstate), beside OpenSSL's PKCS5_PBKDF2_HMAC.
// Medians of interleaved repetitions, as CPU seconds and as ratios to OpenSSL.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/common/engine_factories.h"
#include "bench/common/interleaved.h"
#include "tests/tools/pack/openssl_keys.h"
#include "tools/pack/key_file/encrypted_private_key_info.h"
#include "tools/pack/key_file/pbkdf2_sha256.h"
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

void ReadOurs(benchmark::State& state, const EngineFactory& factory, bool needsSha) {
    if (needsSha && !factory.hasSha) {
        state.SkipWithError("processor lacks the SHA instructions");
        return;
    }
    for (auto _ : state) {
        const KeyFileRead<RsaKeyNumbers> read = ReadPrivateKeyPem(EncryptedKeyText(), kPassphrase, factory);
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

void Pbkdf2Ours(benchmark::State& state, const EngineFactory& factory) {
    uint8_t key[32];
    for (auto _ : state) {
        Pbkdf2HmacSha256(factory, reinterpret_cast<const uint8_t*>(kPassphrase), sizeof kPassphrase - 1,
                         kSalt, sizeof kSalt, kPbkdf2Iterations, key, sizeof key);
        benchmark::DoNotOptimize(key);
    }
}

// One HMAC-SHA256 with both padded key blocks compressed again: two fresh engines a message.
void HmacRehashingKey(const EngineFactory& factory, const uint8_t* paddedKey, const uint8_t* message,
                      int32_t length, uint8_t* mac) {
    uint8_t block[64];
    const auto inner = factory.CreateSHA256();
    const auto outer = factory.CreateSHA256();
    for (int i = 0; i < 64; ++i) {
        block[i] = paddedKey[i] ^ 0x36;
    }
    inner->Update(block, 64);
    inner->Update(message, length);
    inner->Final(mac);
    for (int i = 0; i < 64; ++i) {
        block[i] = paddedKey[i] ^ 0x5c;
    }
    outer->Update(block, 64);
    outer->Update(mac, 32);
    outer->Final(mac);
}

void Pbkdf2RehashingKey(benchmark::State& state, const EngineFactory& factory) {
    uint8_t paddedKey[64] = {};
    std::copy(kPassphrase, kPassphrase + sizeof kPassphrase - 1, paddedKey);
    uint8_t first[sizeof kSalt + 4] = {};
    std::copy(kSalt, kSalt + sizeof kSalt, first);
    first[sizeof kSalt + 3] = 1;
    uint8_t u[32];
    uint8_t t[32];
    for (auto _ : state) {
        HmacRehashingKey(factory, paddedKey, first, sizeof first, u);
        std::copy(u, u + 32, t);
        for (uint64_t j = 1; j < kPbkdf2Iterations; ++j) {
            HmacRehashingKey(factory, paddedKey, u, 32, u);
            for (int k = 0; k < 32; ++k) {
                t[k] ^= u[k];
            }
        }
        benchmark::DoNotOptimize(t);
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
    Registered(benchmark::RegisterBenchmark("ReadKey/SHA256H", ReadOurs, RealFactory(), true));
    Registered(benchmark::RegisterBenchmark("ReadKey/SHA256x", ReadOurs, PlainFactory(), false));
    Registered(benchmark::RegisterBenchmark("Pbkdf2/OpenSSL", Pbkdf2OpenSsl));
    Registered(benchmark::RegisterBenchmark("Pbkdf2/SHA256x", Pbkdf2Ours, PlainFactory()));
    Registered(
        benchmark::RegisterBenchmark("Pbkdf2/SHA256x-rehashing-key", Pbkdf2RehashingKey, PlainFactory()));
    Registered(benchmark::RegisterBenchmark("Pbkdf2/SHA256H", Pbkdf2Ours, RealFactory()));
    Registered(
        benchmark::RegisterBenchmark("Pbkdf2/SHA256H-rehashing-key", Pbkdf2RehashingKey, RealFactory()));
    if (!InitializeInterleaved(argc, argv)) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nOpening a key encrypted with %llu PBKDF2 rounds, CPU time, medians of %d interleaved "
                "repetitions:\n",
                static_cast<unsigned long long>(kPbkdf2Iterations), kRepetitions);
    for (const char* name : {"ReadKey/SHA256H", "ReadKey/SHA256x"}) {
        reporter.PrintLine(name, "ReadKey/OpenSSL");
    }
    for (const char* name : {"Pbkdf2/SHA256H", "Pbkdf2/SHA256x"}) {
        reporter.PrintLine(name, "Pbkdf2/OpenSSL");
    }
    reporter.PrintLine("Pbkdf2/SHA256H-rehashing-key", "Pbkdf2/SHA256H");
    reporter.PrintLine("Pbkdf2/SHA256x-rehashing-key", "Pbkdf2/SHA256x");
    return 0;
}
