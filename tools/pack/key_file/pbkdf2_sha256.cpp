#include "tools/pack/key_file/pbkdf2_sha256.h"

#include <algorithm>

#include "tools/pack/key_file/hmac_sha256.h"
#include "tools/pack/key_file/secret_bytes.h"

void Pbkdf2HmacSha256(const EngineFactory& engines, const uint8_t* password, size_t passwordLength,
                      const uint8_t* salt, size_t saltLength, uint64_t iterations, uint8_t* key,
                      size_t keyLength) {
    HmacSha256 prf(engines, password, passwordLength);
    uint8_t u[HmacSha256::kSize];
    uint8_t t[HmacSha256::kSize];
    // Step 3: T_i = U_1 ^ U_2 ^ ... ^ U_c, with U_1 = PRF(P, S || INT(i)) and U_j = PRF(P, U_{j-1}).
    for (uint32_t block = 1; keyLength > 0; ++block) {
        const uint8_t index[4] = {static_cast<uint8_t>(block >> 24), static_cast<uint8_t>(block >> 16),
                                  static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
        prf.Update(salt, saltLength);
        prf.Update(index, sizeof index);
        prf.Finish(u);
        std::copy(u, u + sizeof u, t);
        for (uint64_t j = 1; j < iterations; ++j) {
            prf.Update(u, sizeof u);
            prf.Finish(u);
            for (size_t k = 0; k < sizeof t; ++k) {
                t[k] ^= u[k];
            }
        }
        // Step 4: the last block is cut to what is still wanted.
        const size_t take = std::min(keyLength, sizeof t);
        std::copy(t, t + take, key);
        key += take;
        keyLength -= take;
    }
    ZeroSecret(u, sizeof u);
    ZeroSecret(t, sizeof t);
}
