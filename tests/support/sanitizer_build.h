#pragma once
// Whether this test was built with AddressSanitizer, whose shadow memory and
// runtime make some cases meaningless (a memory limit or bound, a run
// without /proc). GCC says so with a macro, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KUDOMATIC_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KUDOMATIC_UNDER_ASAN 1
#endif
#endif

#ifdef KUDOMATIC_UNDER_ASAN
inline constexpr bool sanitizerBuild = true;
#else
inline constexpr bool sanitizerBuild = false;
#endif
