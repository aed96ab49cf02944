#pragma once
// The processor that a benchmark ran on, for its output: figures from different machines must never
// be compared blind. A virtual machine may shorten the brand string (to "AMD EPYC", say), so the
// vendor, family, model and stepping follow it. CPUID is asked through the project's one probe call.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/cpuid.h"

inline std::string ProcessorModel() {
    uint32_t regs[4] = {};
    ExecuteCpuid(0, 0, regs);
    char vendor[13] = {};
    std::memcpy(vendor, &regs[1], 4); // EBX, EDX, ECX spell the vendor
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);

    ExecuteCpuid(1, 0, regs);
    const uint32_t baseFamily = (regs[0] >> 8) & 0xf;
    const uint32_t family = baseFamily == 0xf ? baseFamily + ((regs[0] >> 20) & 0xff) : baseFamily;
    const uint32_t model = (baseFamily == 0x6 || baseFamily == 0xf)
                               ? ((regs[0] >> 12) & 0xf0) | ((regs[0] >> 4) & 0xf)
                               : (regs[0] >> 4) & 0xf;
    const uint32_t stepping = regs[0] & 0xf;

    std::string brand;
    ExecuteCpuid(0x80000000u, 0, regs);
    if (regs[0] >= 0x80000004u) {
        char text[49] = {};
        for (uint32_t leaf = 0; leaf < 3; ++leaf) {
            ExecuteCpuid(0x80000002u + leaf, 0, regs);
            std::memcpy(text + 16 * leaf, regs, 16);
        }
        brand = text;
        brand.erase(0, brand.find_first_not_of(' '));
        brand.erase(brand.find_last_not_of(' ') + 1);
    }
    char details[96];
    std::snprintf(details, sizeof details, " (%s family 0x%x model 0x%x stepping %u)", vendor, family, model,
                  stepping);
    return (brand.empty() ? std::string("unnamed processor") : brand) + details;
}
