// The base form of the row loops: the base x86-64 instruction set (or portable code elsewhere).
#include "bignum/limbs_row.h"
#include "bignum/row_forms.h"

namespace {

limb BaseAddMul(limb* r, const limb* a, uint64_t n, limb w) {
    return AddMulRow(r, a, n, w);
}

constexpr RowForm kBaseForm{"base", BaseAddMul};

} // namespace

const RowForm& BaseRowForm() {
    return kBaseForm;
}
