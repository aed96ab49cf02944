#pragma once
// Every engine made through factories that saw a simulated processor, so one machine tests the
// instruction forms and the plain forms, and the factory's choice for each instruction set apart (many
// PCs have the AES instructions but not the SHA ones). A factory whose engines use instructions that
// the real processor lacks is skipped, not failed.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/engine_factory.h"

// The simulated processor's instruction sets: AES and SHA (with everything else), one of them, neither.
enum class EngineForm { Both, AesOnly, ShaOnly, Plain };
inline constexpr EngineForm kEveryEngineForm[] = {EngineForm::Both, EngineForm::AesOnly, EngineForm::ShaOnly,
                                                  EngineForm::Plain};

std::string FormName(EngineForm form);
const EngineFactory& FactoryFor(EngineForm form);
bool ProcessorRuns(EngineForm form); // false: the real processor lacks instructions of that factory's engines

std::vector<uint8_t> FromHex(const std::string& hex);
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);
std::vector<uint8_t> DigestOf(EngineForm form, const uint8_t* data, size_t length);

// The 240 bytes of round keys of an engine of either form.
std::vector<uint8_t> RoundKeyBytes(const AES256& engine);

#define SKIP_UNLESS_PROCESSOR_RUNS(form)                                                                     \
    do {                                                                                                     \
        if (!ProcessorRuns(form)) {                                                                          \
            GTEST_SKIP() << "processor lacks the instructions of this form";                                 \
        }                                                                                                    \
    } while (false)
