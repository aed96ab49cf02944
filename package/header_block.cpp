#include "package/header_block.h"

#include "bignum/bignum.h"
#include "bignum/powmod.h"
#include "package/name_compare.h"
#include "package/opened_block.h"

const char* HeaderBlockRefusalText(HeaderBlockRefusal refusal) {
    switch (refusal) {
    case HeaderBlockRefusal::kNone:
        return "";
    case HeaderBlockRefusal::kNotMadeWithKey:
        return "the header block was not made with this key, or is damaged";
    case HeaderBlockRefusal::kTextWithoutEnd:
        return "a text field of the header block has no end";
    case HeaderBlockRefusal::kNameDiffers:
        return "the header block was made for a data file of another name";
    }
    return "the header block is refused";
}

std::vector<uint8_t> OpenRsaBlock(const uint8_t* headerBlock, const RsaPublicKey& key) {
    CBigNum modulus;
    modulus.LoadBigEndian(key.modulus);
    CBigNum exponent;
    exponent.SetWord(key.exponent);
    std::vector<uint8_t> opened;
    RsaPublic(opened, headerBlock, exponent, modulus);
    return opened;
}

std::shared_ptr<AES_DRBG> OpenHeaderBlockFields(const uint8_t* headerBlock, const RsaPublicKey& key,
                                                const EngineFactory* factory, PackageHeader& header,
                                                std::wstring& storedName, HeaderBlockRefusal& refusal) {
    std::vector<uint8_t> block = OpenRsaBlock(headerBlock, key);
    return UnmaskOpenedBlock(block.data(), factory, header, storedName, refusal);
}

std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock, const RsaPublicKey& key,
                                          const EngineFactory* factory, const std::wstring& dataFileName,
                                          PackageHeader& header, HeaderBlockRefusal& refusal) {
    std::wstring storedName;
    std::shared_ptr<AES_DRBG> generator =
        OpenHeaderBlockFields(headerBlock, key, factory, header, storedName, refusal);
    if (!generator) {
        return nullptr;
    }
    if (!DataFileNamesMatch(storedName, dataFileName)) {
        refusal = HeaderBlockRefusal::kNameDiffers;
        return nullptr;
    }
    return generator;
}

std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock, const EngineFactory* factory,
                                          const std::wstring& dataFileName, PackageHeader& header,
                                          HeaderBlockRefusal& refusal) {
    return OpenHeaderBlock(headerBlock, kBuiltInPublicKey, factory, dataFileName, header, refusal);
}
