#include "util/UT_Rand.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

double
UTround(float x)
{
    return floor((double)x + 0.5);
}

// ---------------------------------------------------------------------------
// 48-bit linear congruential generator.

namespace {

const uint64_t theRandMask48 = (uint64_t(1) << 48) - 1;
const uint64_t theRandA = 0x5DEECE66DULL;
const uint64_t theRandC = 0xB;

unsigned short theRand48[3] = {0x330E, 0xABCD, 0x1234};

double
step48(unsigned short x[3])
{
    uint64_t v = (uint64_t)x[0] | ((uint64_t)x[1] << 16) |
                 ((uint64_t)x[2] << 32);
    v = (theRandA * v + theRandC) & theRandMask48;
    x[0] = (unsigned short)(v & 0xFFFF);
    x[1] = (unsigned short)((v >> 16) & 0xFFFF);
    x[2] = (unsigned short)((v >> 32) & 0xFFFF);
    // 48 bits fit a double's mantissa: the quotient is exact.
    return (double)v / (double)(uint64_t(1) << 48);
}

} // namespace

void
UTsrand48(long seed)
{
    uint32_t s = (uint32_t)seed;
    theRand48[0] = 0x330E;
    theRand48[1] = (unsigned short)(s & 0xFFFF);
    theRand48[2] = (unsigned short)(s >> 16);
}

double
UTdrand48()
{
    return step48(theRand48);
}

double
UTerand48(unsigned short xsubi[3])
{
    return step48(xsubi);
}

// ---------------------------------------------------------------------------
// Additive feedback generator.
//
// A state buffer is an array of 32-bit words: word 0 records the type and
// the rear position (5 * rear + type; the type alone for type 0), the state
// words follow. Buffers come from callers as char arrays and need not be
// aligned, so words are read and written through memcpy.

namespace {

enum { MAX_TYPES = 5 };

struct RandType
{
    int degree;
    int separation;
    int minBytes;
};

const RandType theRandTypes[MAX_TYPES] = {
    {0, 0, 8}, {7, 3, 32}, {15, 1, 64}, {31, 3, 128}, {63, 1, 256}};

// The state of srandom(1) on a type 3 buffer, with word 0 recording type 3
// and rear 0.
uint32_t theRandTable[32] = {
    3,
    0x9a319039, 0x32d9c024, 0x9b663182, 0x5da1f342, 0xde3b81e0, 0xdf0a6fb5,
    0xf103bc02, 0x48f340fb, 0x7449e56b, 0xbeb1dbb0, 0xab5c5918, 0x946554fd,
    0x8c2e680f, 0xeb3d799f, 0xb11ee0b7, 0x2d436b86, 0xda672e2a, 0x1588ca88,
    0xe369735d, 0x904f35f7, 0xd7158fd6, 0x6fa6f051, 0x616e6b96, 0xac94efdc,
    0x36413f93, 0xc622c298, 0xf5a42ab8, 0x8a88d77b, 0xf5ad9d0e, 0x8999220b,
    0x27fb47b9};

struct RandState
{
    char *buffer; // word 0 of the current buffer
    int type;
    int degree;
    int separation;
    int front; // index of the front state word
    int rear;  // index of the rear state word
};

RandState theRand = {reinterpret_cast<char *>(theRandTable), 3, 31, 3, 3, 0};

inline uint32_t
getWord(const char *buffer, int i)
{
    uint32_t w;
    memcpy(&w, buffer + 4 * (size_t)i, 4);
    return w;
}

inline void
setWord(char *buffer, int i, uint32_t w)
{
    memcpy(buffer + 4 * (size_t)i, &w, 4);
}

// State word i (after word 0).
inline uint32_t
getState(int i)
{
    return getWord(theRand.buffer, i + 1);
}

inline void
setState(int i, uint32_t w)
{
    setWord(theRand.buffer, i + 1, w);
}

void
recordPosition()
{
    if (theRand.type == 0)
        setWord(theRand.buffer, 0, 0);
    else
        setWord(theRand.buffer, 0,
                (uint32_t)(MAX_TYPES * theRand.rear + theRand.type));
}

} // namespace

void
UTsrandom(unsigned seed)
{
    setState(0, seed);
    if (theRand.type == 0)
        return;
    for (int i = 1; i < theRand.degree; ++i)
        setState(i, 1103515245u * getState(i - 1) + 12345u);
    theRand.front = theRand.separation;
    theRand.rear = 0;
    for (int i = 0; i < 10 * theRand.degree; ++i)
        (void)UTrandom();
}

char *
UTinitstate(unsigned seed, char *buffer, int n)
{
    char *previous = theRand.buffer;
    recordPosition();
    if (n < 8 || !buffer)
        return nullptr;

    int type = MAX_TYPES - 1;
    while (type > 0 && n < theRandTypes[type].minBytes)
        --type;

    theRand.buffer = buffer;
    theRand.type = type;
    theRand.degree = theRandTypes[type].degree;
    theRand.separation = theRandTypes[type].separation;
    UTsrandom(seed);
    recordPosition();
    return previous;
}

char *
UTsetstate(char *buffer)
{
    char *previous = theRand.buffer;
    recordPosition();
    if (!buffer)
        return previous;

    uint32_t word0 = getWord(buffer, 0);
    int type = (int)(word0 % MAX_TYPES);
    int rear = (int)(word0 / MAX_TYPES);
    const RandType &t = theRandTypes[type];
    // A damaged word 0 must not put the pointers outside the buffer.
    if (type != 0 && rear >= t.degree)
        rear = 0;

    theRand.buffer = buffer;
    theRand.type = type;
    theRand.degree = t.degree;
    theRand.separation = t.separation;
    if (type != 0)
    {
        theRand.rear = rear;
        theRand.front = (rear + t.separation) % t.degree;
    }
    return previous;
}

long
UTrandom()
{
    if (theRand.type == 0)
    {
        uint32_t v = (1103515245u * getState(0) + 12345u) & 0x7FFFFFFFu;
        setState(0, v);
        return (long)v;
    }
    uint32_t f = getState(theRand.front) + getState(theRand.rear);
    setState(theRand.front, f);
    long result = (long)((f >> 1) & 0x7FFFFFFFu);
    if (++theRand.front >= theRand.degree)
        theRand.front = 0;
    if (++theRand.rear >= theRand.degree)
        theRand.rear = 0;
    return result;
}
