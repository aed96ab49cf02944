// One decision per process: the ADX form where the processor runs it, the base form otherwise.
#include "bignum/row_forms.h"

namespace {

const RowForm*& ActiveSlot() {
    static const RowForm* active = AdxRowForm() != nullptr ? AdxRowForm() : &BaseRowForm();
    return active;
}

} // namespace

std::vector<const RowForm*> RowFormsOfThisProcessor() {
    std::vector<const RowForm*> forms{&BaseRowForm()};
    if (AdxRowForm() != nullptr) {
        forms.push_back(AdxRowForm());
    }
    return forms;
}

const RowForm& ActiveRowForm() {
    return *ActiveSlot();
}

void UseRowForm(const RowForm& form) {
    ActiveSlot() = &form;
}
