#pragma once
// TARNWICK_EXPECTS(condition): a limit that a header states, checked where the limit applies.
// Builds with TARNWICK_CHECK_CONTRACTS (the sanitizer and fuzz builds) evaluate the condition and, when
// it is false, print the file, line and condition to stderr and abort, so that the sanitizer or fuzzer
// reports the caller that broke the limit. Every other build, the shipped launcher among them, compiles
// the check out: the condition is type-checked but never evaluated, so a check costs nothing and may
// not have effects the code relies on.
#ifdef TARNWICK_CHECK_CONTRACTS
#include <cstdio>
#include <cstdlib>

inline constexpr bool kContractsChecked = true;

[[noreturn]] inline void ContractBroken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

#define TARNWICK_EXPECTS(condition)                                                                          \
    ((condition) ? static_cast<void>(0) : ContractBroken(#condition, __FILE__, __LINE__))
#else
inline constexpr bool kContractsChecked = false;

#define TARNWICK_EXPECTS(condition) static_cast<void>(sizeof(!(condition)))
#endif
