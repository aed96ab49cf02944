/*
 * Supplies the crypto tests with engine factories, repeatable input bytes and views of engine
 * results. A form selects one row of a static table, and its name, its factory and the check
 * against the real processor all come from that row. Factories choose engines by simulated
 * features, so ProcessorRuns must be true before an engine from one of them is run.
 */
#include "tests/crypto/engine_forms.h"

#include <cstring>
#include <random>
#include <stdexcept>

#include "crypto/aes256_ni.h"
#include "crypto/aes_scalar3.h"
#include "tests/cpu/simulated_processor.h"

namespace {

struct SimulatedProcessor {
    const char* name;
    EngineFactory factory;
};

// In EngineForm's order.
const SimulatedProcessor& SimulatedFor(EngineForm form) {
    // Built on the first call and kept until the program ends, so returned references stay valid.
    // The enum value is the index: Plain is 3 and must stay the fourth row.
    static const SimulatedProcessor processors[] = {
        {"Both", EngineFactory(EveryFeature())},
        {"AesOnly", EngineFactory(EveryFeatureBut(&ProcessorFeatures::sha))},
        {"ShaOnly", EngineFactory(EveryFeatureBut(&ProcessorFeatures::aes))},
        {"Plain", EngineFactory(ProcessorFeatures{})},
    };
    return processors[static_cast<int>(form)];
}

} // namespace

std::string FormName(EngineForm form) {
    return SimulatedFor(form).name;
}

const EngineFactory& FactoryFor(EngineForm form) {
    return SimulatedFor(form).factory;
}

bool ProcessorRuns(EngineForm form) {
    static const EngineFactory real;
    const EngineFactory& simulated = FactoryFor(form);
    // A set counts only if the simulated factory uses it. On a machine with AES but not SHA
    // instructions, AesOnly and Plain pass while Both and ShaOnly do not.
    return (!simulated.hasAes || real.hasAes) && (!simulated.hasSha || real.hasSha);
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

// The standard fixes mt19937's output, so a seed gives the same bytes on every platform, and a
// shorter request is a prefix of a longer one.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

std::vector<uint8_t> DigestOf(EngineForm form, const uint8_t* data, size_t length) {
    const auto engine = FactoryFor(form).CreateSHA256();
    engine->Update(data, static_cast<int32_t>(length));
    std::vector<uint8_t> digest(32);
    engine->Final(digest.data());
    return digest;
}

std::vector<uint8_t> RoundKeyBytes(const AES256& engine) {
    std::vector<uint8_t> bytes(240);
    // The schedule is not reached through AES256, so the concrete type decides where to copy it
    // from. A further engine class needs its own branch here, or the call throws.
    if (const auto* ni = dynamic_cast<const AES256_NI*>(&engine)) {
        std::memcpy(bytes.data(), ni->RoundKeys(), bytes.size());
    } else if (const auto* scalar = dynamic_cast<const AES_SCALAR3*>(&engine)) {
        std::memcpy(bytes.data(), scalar->roundKeys, bytes.size());
    } else {
        throw std::logic_error("unknown AES engine form");
    }
    return bytes;
}
