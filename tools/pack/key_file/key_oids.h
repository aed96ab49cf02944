#pragma once
// The object identifiers of the key files the packager reads and writes, as DER contents bytes.
#include <array>
#include <cstdint>
#include <span>
#include <string>

// 1.2.840.113549.1.1.1, RFC 8017 A.1
inline constexpr std::array<uint8_t, 9> kOidRsaEncryption = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                             0x0d, 0x01, 0x01, 0x01};
// 1.2.840.113549.1.5.13, RFC 8018 A.4
inline constexpr std::array<uint8_t, 9> kOidPbes2 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x0d};
// 1.2.840.113549.1.5.12, RFC 8018 A.2
inline constexpr std::array<uint8_t, 9> kOidPbkdf2 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x0c};
// 1.2.840.113549.2.9, RFC 8018 B.1.2
inline constexpr std::array<uint8_t, 8> kOidHmacWithSha256 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x09};
// 2.16.840.1.101.3.4.1.42, NIST's aes256-CBC (RFC 8018 B.2.5)
inline constexpr std::array<uint8_t, 9> kOidAes256Cbc = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                         0x03, 0x04, 0x01, 0x2a};

bool SameOid(std::span<const uint8_t> oid, std::span<const uint8_t> expected);

// Dotted decimal ("1.2.840.113549.1.1.1"), for messages; oid as DerReader::Oid returns it.
std::string OidText(std::span<const uint8_t> oid);
