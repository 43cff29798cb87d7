// Rounding and the library's own pseudo-random generators: the 48-bit linear
// congruential generator of the drand48 family and the additive feedback
// generator of 4.3BSD random(3). Both give the same sequences on every
// platform, independent of the C library.
//
// Both generators keep process-wide state and are meant for the main thread.
#pragma once

// floor(x + 0.5) with the sum formed in double precision: halves round
// upwards (2.5 gives 3, -2.5 gives -2).
double UTround(float x);

// Seeds the 48-bit generator: the state becomes seed * 65536 + 0x330E.
void UTsrand48(long seed);

// Advances the process-wide 48-bit state (x = (0x5DEECE66D * x + 0xB) mod
// 2^48) and returns x / 2^48, a value in [0, 1).
double UTdrand48();

// The same step on the caller's state: three 16-bit words, least
// significant first.
double UTerand48(unsigned short xsubi[3]);

// Seeds the current state buffer of the additive generator.
void UTsrandom(unsigned seed);

// Makes buffer (n bytes, at least 8) the current state buffer, with the
// largest generator type it can hold, and seeds it. Returns the previous
// buffer, or null (changing nothing but the old buffer's recorded position)
// when n < 8.
char *UTinitstate(unsigned seed, char *buffer, int n);

// Makes a buffer filled earlier by UTinitstate the current one, continuing
// its sequence where it stopped. Returns the previous buffer.
char *UTsetstate(char *buffer);

// The next value of the additive generator, in [0, 2^31).
long UTrandom();
