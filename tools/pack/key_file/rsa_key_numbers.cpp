#include "tools/pack/key_file/rsa_key_numbers.h"

#include "tools/pack/key_file/secret_bytes.h"

RsaKeyNumbers::~RsaKeyNumbers() {
    for (std::vector<uint8_t>* number : {&d, &p, &q, &dp, &dq, &qinv}) {
        ZeroSecret(number->data(), number->size());
    }
}
