/*
 * Takes a header block through its checks in order of dependence: the RSA public operation yields
 * the masked block, UnmaskOpenedBlock unmasks it and checks its digest, and only then is there a
 * stored name to compare with the data file's. Both overloads run the same path and differ only in
 * the key.
 */
#include "package/header_block.h"

#include "bignum/bignum.h"
#include "bignum/powmod.h"
#include "package/name_compare.h"
#include "package/opened_block.h"

std::vector<uint8_t> OpenRsaBlock(const uint8_t* headerBlock, const RsaPublicKey& key) {
    CBigNum modulus;
    modulus.LoadBigEndian(key.modulus);
    CBigNum exponent;
    exponent.SetWord(key.exponent);
    std::vector<uint8_t> opened;
    RsaPublic(opened, headerBlock, exponent, modulus);
    return opened;
}

std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock, const RsaPublicKey& key,
                                          const EngineFactory* factory, const std::wstring& dataFileName,
                                          PackageHeader& header) {
    std::vector<uint8_t> block = OpenRsaBlock(headerBlock, key);
    std::wstring storedName;
    std::shared_ptr<AES_DRBG> generator = UnmaskOpenedBlock(block.data(), factory, header, storedName);
    // When only the names differ, header has already been filled, so callers must go by the
    // returned handle.
    if (!generator || !DataFileNamesMatch(storedName, dataFileName)) {
        return nullptr;
    }
    return generator;
}

std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock, const EngineFactory* factory,
                                          const std::wstring& dataFileName, PackageHeader& header) {
    return OpenHeaderBlock(headerBlock, kBuiltInPublicKey, factory, dataFileName, header);
}
