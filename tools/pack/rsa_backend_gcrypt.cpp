// The packager's RSA backend on both platforms: libgcrypt makes keys and runs the private operation
// (blinded); the key files are read and written by our own PEM code (key_file/), in the forms
// OpenSSL reads and writes. A key's numbers are checked against each other when it is read or made.
#include <gcrypt.h>

#include <algorithm>
#include <optional>

#include "tools/pack/interrupt.h"
#include "tools/pack/key_file/gcrypt_library.h"
#include "tools/pack/key_file/rsa_key_file.h"
#include "tools/pack/key_file/secret_bytes.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/rsa_backend.h"

struct PrivateKeyState {
    gcry_sexp_t key = nullptr;
    RsaKeyNumbers numbers; // as the key file holds them: PKCS#1's p, q and q^-1 mod p
};

void PrivateKeyDeleter::operator()(PrivateKeyState* key) const {
    gcry_sexp_release(key->key);
    delete key;
}

namespace {

void StartLibrary() {
    try {
        StartGcrypt();
    } catch (const std::runtime_error& error) {
        throw PackError(error.what());
    }
}

// A libgcrypt object, released with it.
template <typename T, void (*Release)(T)> struct Owned {
    T value = nullptr;
    Owned() = default;
    explicit Owned(T owned) : value(owned) {}
    ~Owned() { Release(value); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};
using Mpi = Owned<gcry_mpi_t, gcry_mpi_release>;
using Sexp = Owned<gcry_sexp_t, gcry_sexp_release>;

gcry_mpi_t FromBytes(const std::vector<uint8_t>& bytes) {
    gcry_mpi_t value = nullptr;
    if (gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bytes.data(), bytes.size(), nullptr) != 0) {
        throw PackError("libgcrypt cannot take a number of the key");
    }
    return value;
}

std::vector<uint8_t> ToBytes(gcry_mpi_t value) {
    unsigned char* buffer = nullptr;
    size_t length = 0;
    if (gcry_mpi_aprint(GCRYMPI_FMT_USG, &buffer, &length, value) != 0) {
        throw PackError("libgcrypt cannot give a number of the key");
    }
    std::vector<uint8_t> bytes(buffer, buffer + length);
    ZeroSecret(buffer, length);
    gcry_free(buffer);
    // A zero prints as one zero byte; the key files hold numbers without leading zeros.
    bytes.erase(bytes.begin(), std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }));
    return bytes;
}

// The number named token in a key's S-expression.
gcry_mpi_t Token(gcry_sexp_t key, const char* token) {
    const Sexp found(gcry_sexp_find_token(key, token, 0));
    gcry_mpi_t value = found.value != nullptr ? gcry_sexp_nth_mpi(found.value, 1, GCRYMPI_FMT_USG) : nullptr;
    if (value == nullptr) {
        throw PackError(std::string("libgcrypt's key has no ") + token);
    }
    return value;
}

// The key file's numbers of a key libgcrypt made: CRT exponents and q^-1 mod p computed here, since
// libgcrypt keeps p^-1 mod q instead.
RsaKeyNumbers NumbersOf(gcry_sexp_t key) {
    const Mpi n(Token(key, "n")), e(Token(key, "e")), d(Token(key, "d")), p(Token(key, "p")),
        q(Token(key, "q"));
    const Mpi pMinusOne(gcry_mpi_new(0)), qMinusOne(gcry_mpi_new(0));
    const Mpi dp(gcry_mpi_new(0)), dq(gcry_mpi_new(0)), qinv(gcry_mpi_new(0));
    gcry_mpi_sub_ui(pMinusOne.value, p.value, 1);
    gcry_mpi_sub_ui(qMinusOne.value, q.value, 1);
    gcry_mpi_mod(dp.value, d.value, pMinusOne.value);
    gcry_mpi_mod(dq.value, d.value, qMinusOne.value);
    if (!gcry_mpi_invm(qinv.value, q.value, p.value)) {
        throw PackError("RSA key generation failed");
    }
    RsaKeyNumbers numbers;
    numbers.n = ToBytes(n.value);
    numbers.e = ToBytes(e.value);
    numbers.d = ToBytes(d.value);
    numbers.p = ToBytes(p.value);
    numbers.q = ToBytes(q.value);
    numbers.dp = ToBytes(dp.value);
    numbers.dq = ToBytes(dq.value);
    numbers.qinv = ToBytes(qinv.value);
    return numbers;
}

// Why numbers that a key file holds do not make one RSA key, or nothing when they do: n = p q,
// e d = 1 modulo lcm(p-1, q-1), and the CRT parts derived from them. libgcrypt's own key test
// checks n = p q only, and a key that fails any of these makes header blocks no launcher opens.
std::optional<std::string> Inconsistency(const RsaKeyNumbers& numbers) {
    const Mpi n(FromBytes(numbers.n)), e(FromBytes(numbers.e)), d(FromBytes(numbers.d)),
        p(FromBytes(numbers.p)), q(FromBytes(numbers.q)), dp(FromBytes(numbers.dp)),
        dq(FromBytes(numbers.dq)), qinv(FromBytes(numbers.qinv));
    if (gcry_mpi_cmp_ui(p.value, 1) <= 0 || gcry_mpi_cmp_ui(q.value, 1) <= 0) {
        return "a prime of the key is 0 or 1";
    }
    const Mpi product(gcry_mpi_new(0)), pMinusOne(gcry_mpi_new(0)), qMinusOne(gcry_mpi_new(0)),
        divisor(gcry_mpi_new(0)), lambda(gcry_mpi_new(0)), rest(gcry_mpi_new(0));
    gcry_mpi_mul(product.value, p.value, q.value);
    if (gcry_mpi_cmp(product.value, n.value) != 0) {
        return "its primes p and q do not multiply to its modulus n";
    }
    gcry_mpi_sub_ui(pMinusOne.value, p.value, 1);
    gcry_mpi_sub_ui(qMinusOne.value, q.value, 1);
    gcry_mpi_gcd(divisor.value, pMinusOne.value, qMinusOne.value);
    gcry_mpi_mul(lambda.value, pMinusOne.value, qMinusOne.value);
    gcry_mpi_div(lambda.value, nullptr, lambda.value, divisor.value, 0);
    gcry_mpi_mulm(rest.value, e.value, d.value, lambda.value);
    if (gcry_mpi_cmp_ui(rest.value, 1) != 0) {
        return "its private exponent d does not invert e (e*d is not 1 modulo lcm(p-1, q-1))";
    }
    gcry_mpi_mod(rest.value, d.value, pMinusOne.value);
    const bool dpRight = gcry_mpi_cmp(rest.value, dp.value) == 0;
    gcry_mpi_mod(rest.value, d.value, qMinusOne.value);
    if (!dpRight || gcry_mpi_cmp(rest.value, dq.value) != 0) {
        return "its CRT exponents are not d mod (p-1) and d mod (q-1)";
    }
    gcry_mpi_mulm(rest.value, qinv.value, q.value, p.value);
    if (gcry_mpi_cmp_ui(rest.value, 1) != 0) {
        return "its CRT coefficient is not the inverse of q mod p";
    }
    return std::nullopt;
}

// libgcrypt's private key from numbers that Inconsistency found sound. It wants p < q and
// u = p^-1 mod q; a key file may hold the primes either way round.
gcry_sexp_t KeyOf(const RsaKeyNumbers& numbers) {
    const Mpi n(FromBytes(numbers.n)), e(FromBytes(numbers.e)), d(FromBytes(numbers.d));
    Mpi p(FromBytes(numbers.p)), q(FromBytes(numbers.q));
    if (gcry_mpi_cmp(p.value, q.value) > 0) {
        std::swap(p.value, q.value);
    }
    const Mpi u(gcry_mpi_new(0));
    gcry_sexp_t key = nullptr;
    if (!gcry_mpi_invm(u.value, p.value, q.value) ||
        gcry_sexp_build(&key, nullptr, "(private-key (rsa (n %m) (e %m) (d %m) (p %m) (q %m) (u %m)))",
                        n.value, e.value, d.value, p.value, q.value, u.value) != 0) {
        return nullptr;
    }
    if (gcry_pk_testkey(key) != 0) {
        gcry_sexp_release(key);
        return nullptr;
    }
    return key;
}

Progress* g_keygenProgress = nullptr;

// Called by libgcrypt while it searches for primes. It cannot be stopped from here, so an
// interruption ends the process (its temporary files removed).
void KeygenStep(void* /*data*/, const char* /*what*/, int /*printchar*/, int /*current*/, int /*total*/) {
    EndIfInterrupted();
    if (g_keygenProgress != nullptr) {
        g_keygenProgress->Advance(0);
    }
}

} // namespace

PrivateKey GenerateRsaKey(Progress& progress) {
    StartLibrary();
    Sexp parameters;
    if (gcry_sexp_build(&parameters.value, nullptr, "(genkey (rsa (nbits %d) (rsa-use-e %d)))", kRsaBits,
                        65537) != 0) {
        throw PackError("RSA key generation failed");
    }
    g_keygenProgress = &progress;
    gcry_set_progress_handler(KeygenStep, nullptr);
    Sexp pair;
    const gcry_error_t made = gcry_pk_genkey(&pair.value, parameters.value);
    gcry_set_progress_handler(nullptr, nullptr);
    g_keygenProgress = nullptr;
    ThrowIfInterrupted();
    const Sexp privatePart(made == 0 ? gcry_sexp_find_token(pair.value, "private-key", 0) : nullptr);
    if (privatePart.value == nullptr) {
        throw PackError("RSA key generation failed");
    }
    auto state = std::make_unique<PrivateKeyState>();
    state->numbers = NumbersOf(privatePart.value);
    state->key = Inconsistency(state->numbers) ? nullptr : KeyOf(state->numbers);
    if (state->key == nullptr) {
        throw PackError("RSA key generation failed");
    }
    return PrivateKey(state.release());
}

std::string PrivateKeyText(const PrivateKey& key, const std::optional<std::string>& passphrase) {
    return PrivateKeyPem(key->numbers, passphrase);
}

std::string PublicKeyText(const PrivateKey& key) {
    return PublicKeyPem(key->numbers.n, key->numbers.e);
}

PrivateKey ParsePrivateKey(const std::string& text, const std::optional<std::string>& passphrase,
                           std::string& reason) {
    StartLibrary();
    KeyFileRead<RsaKeyNumbers> read = ReadPrivateKeyPem(text, passphrase);
    if (!read.key) {
        // The message already says the passphrase may be wrong.
        reason = read.fault == KeyFileFault::kWrongPassphrase ? "" : read.reason;
        return PrivateKey();
    }
    auto state = std::make_unique<PrivateKeyState>();
    state->numbers = std::move(*read.key);
    if (const std::optional<std::string> wrong = Inconsistency(state->numbers)) {
        throw UnsoundKey(*wrong);
    }
    state->key = KeyOf(state->numbers);
    if (state->key == nullptr) {
        throw UnsoundKey("libgcrypt refuses its numbers");
    }
    return PrivateKey(state.release());
}

std::optional<PublicNumbers> ParsePublicKey(const std::string& text) {
    const KeyFileRead<RsaPublicNumbers> read = ReadPublicKeyPem(text);
    if (!read.key) {
        // A key of another algorithm is still a public key: the shape check names what is wrong.
        return read.fault == KeyFileFault::kNotRsa ? std::optional<PublicNumbers>(PublicNumbers{})
                                                   : std::nullopt;
    }
    return PublicNumbers{read.key->n, read.key->e};
}

PublicNumbers PublicNumbersOf(const PrivateKey& key) {
    return PublicNumbers{key->numbers.n, key->numbers.e};
}

void PrivateRsa(const PrivateKey& key, const uint8_t* in, uint8_t* out) {
    constexpr size_t kSize = kRsaBits / 8;
    const Mpi input(FromBytes(std::vector<uint8_t>(in, in + kSize)));
    Sexp data;
    Sexp result;
    if (gcry_sexp_build(&data.value, nullptr, "(enc-val (flags raw) (rsa (a %m)))", input.value) != 0 ||
        gcry_pk_decrypt(&result.value, data.value, key->key) != 0) {
        throw PackError("the RSA private operation failed");
    }
    // With flags, the result is (value X); without, X alone.
    const Sexp value(gcry_sexp_find_token(result.value, "value", 0));
    const Mpi output(gcry_sexp_nth_mpi(value.value != nullptr ? value.value : result.value,
                                       value.value != nullptr ? 1 : 0, GCRYMPI_FMT_USG));
    size_t written = 0;
    uint8_t bytes[kSize];
    if (output.value == nullptr ||
        gcry_mpi_print(GCRYMPI_FMT_USG, bytes, kSize, &written, output.value) != 0 || written > kSize) {
        throw PackError("the RSA private operation failed");
    }
    std::fill(out, out + kSize - written, 0);
    std::copy(bytes, bytes + written, out + kSize - written);
}
