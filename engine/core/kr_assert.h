// KR_ASSERT: checks an invariant that the code around it relies on and that a comment states (a
// precondition of a call, a property of a table). A failed check prints the condition and where it
// is, then aborts: an invariant that does not hold is a fault in our code, never bad input, which
// is checked and reported as an error instead.
//
// On in Debug builds and in the sanitizer, thread-sanitizer and fuzz builds (KR_ENABLE_ASSERTS);
// compiled out in release builds, where the condition is not evaluated (its names stay referenced,
// so that nothing becomes unused).
#pragma once

#if !defined(NDEBUG) || defined(KR_ENABLE_ASSERTS)
#define KR_ASSERTS_ON 1
#else
#define KR_ASSERTS_ON 0
#endif

namespace kr {
[[noreturn]] void AssertFailed(const char* condition, const char* file, int line);
} // namespace kr

#if KR_ASSERTS_ON
#define KR_ASSERT(condition)                                                                       \
  ((condition) ? (void)0 : kr::AssertFailed(#condition, __FILE__, __LINE__))
#else
#define KR_ASSERT(condition) ((void)sizeof(!(condition)))
#endif
