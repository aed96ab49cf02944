#pragma once
// GMP as the independent reference: conversions between CBigNum values and mpz_t.
#include <gmp.h>

#include "test_numbers.h"

class Mpz {
  public:
    Mpz() { mpz_init(z_); }
    explicit Mpz(const Limbs& limbs) : Mpz() {
        mpz_import(z_, limbs.size(), -1, sizeof(limb), 0, 0, limbs.data());
    }
    explicit Mpz(const CBigNum& n) : Mpz(GetLimbs(n)) {}
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(z_); }

    mpz_ptr get() { return z_; }
    mpz_srcptr get() const { return z_; }

    // Trimmed limbs: one zero limb for zero.
    Limbs Trimmed() const {
        Limbs limbs(std::max<size_t>(1, mpz_size(z_)), 0);
        mpz_export(limbs.data(), nullptr, -1, sizeof(limb), 0, 0, z_);
        return limbs;
    }

  private:
    mpz_t z_;
};

inline bool operator==(const Mpz& a, const Mpz& b) {
    return mpz_cmp(a.get(), b.get()) == 0;
}
