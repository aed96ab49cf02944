#pragma once
// Runs a test once per row-loop form, so that one machine checks every form it can run; a form that
// this processor lacks is skipped, not failed. Derive a fixture from RowFormTest, write TEST_P, and
// instantiate it with TARNWICK_FOR_EACH_ROW_FORM.
#include <gtest/gtest.h>

#include <string>

#include "bignum/row_forms.h"

// Null when this processor lacks the form.
inline const RowForm* RowFormNamed(const std::string& name) {
    return name == "adx" ? AdxRowForm(ThisProcessor()) : &BaseRowForm();
}

class RowFormTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        const RowForm* const form = RowFormNamed(GetParam());
        if (form == nullptr) {
            GTEST_SKIP() << "this processor lacks the " << GetParam() << " form";
        }
        previous_ = &ActiveRowForm();
        UseRowForm(*form);
    }
    void TearDown() override {
        if (previous_ != nullptr) {
            UseRowForm(*previous_);
        }
    }

  private:
    const RowForm* previous_ = nullptr;
};

#define TARNWICK_FOR_EACH_ROW_FORM(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Forms, Suite, ::testing::Values("base", "adx"),                                                      \
        [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); })
