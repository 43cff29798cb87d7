// Functions compiled twice, for AVX2 and for any x86-64, with the loader
// picking one by the processor: UT_CLONES_AVX2 before the function.
//
// The pick runs in an ifunc resolver while the program is loaded, before a
// sanitizer's runtime has started; ThreadSanitizer instruments the resolver
// and crashes there. Its builds compile the plain version only (the results
// are the same: the clones differ in speed alone).
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UT_CLONES_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define UT_CLONES_THREAD_SANITIZER 1
#endif

#if defined(UT_CLONES_THREAD_SANITIZER) || !defined(__x86_64__)
#define UT_CLONES_AVX2
#else
#define UT_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
