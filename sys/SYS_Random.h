// Random bytes from the platform, for secrets the process keeps to itself.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills out with count bytes from the kernel's random source (getrandom,
// then /dev/urandom); false when neither gave them all.
bool SYSrandomBytes(void *out, size_t count);

// A 128-bit key for hashing names that outside content chooses: kernel
// random bytes, or when the kernel gives none, a mix of the clocks, the
// process id and addresses of this run (weaker, but not fixed across runs).
void SYSrandomHashKey(uint64_t key[2]);
