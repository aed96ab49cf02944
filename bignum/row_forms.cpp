// One decision per process: the fastest form this processor runs.
#include "bignum/row_forms.h"

namespace {

// Returns the pointer by reference so that UseRowForm can overwrite it; the first call, even one
// from UseRowForm, runs the processor choice once.
const RowForm*& ActiveSlot() {
    static const RowForm* active = &ChooseRowForm(ThisProcessor());
    return active;
}

} // namespace

std::vector<const RowForm*> RowFormsOf(const ProcessorFeatures& processor) {
    std::vector<const RowForm*> forms{&BaseRowForm()};
    if (const RowForm* const adx = AdxRowForm(processor)) {
        forms.push_back(adx);
    }
    return forms;
}

const RowForm& ChooseRowForm(const ProcessorFeatures& processor) {
    // The list starts with the base form, so back() has an element to return.
    return *RowFormsOf(processor).back();
}

const RowForm& ActiveRowForm() {
    return *ActiveSlot();
}

void UseRowForm(const RowForm& form) {
    ActiveSlot() = &form;
}
