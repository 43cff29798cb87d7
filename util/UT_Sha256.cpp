/*
 * Computes SHA-256 digests incrementally. Input of any length is cut into 64-byte blocks, each
 * folded into eight 32-bit state words, while an incomplete tail waits in a buffer for the next
 * call. Ending the stream sends the padding through that same update path, writes out the state
 * words and resets the object for another stream. The hexadecimal forms are built on the binary
 * digest.
 */
#include "util/UT_Sha256.h"

#include <string.h>

namespace {

const uint32_t theRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t theInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                     0xa54ff53a, 0x510e527f, 0x9b05688c,
                                     0x1f83d9ab, 0x5be0cd19};

// n must stay within 1 to 31, since a shift by 32 is undefined for a 32-bit value; the callers
// here use 2 to 25.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

} // namespace

UT_Sha256::UT_Sha256() : myFill(0), myLength(0)
{
    memcpy(myState, theInitialState, sizeof(myState));
}

void UT_Sha256::block(const unsigned char *p)
{
    uint32_t w[64];
    // Words are assembled big-endian byte by byte, so host byte order and the alignment of p don't
    // matter: bytes 61 62 63 80 give 0x61626380.
    for (int i = 0; i < 16; i++)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 |
               uint32_t(p[4 * i + 2]) << 8 | uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 64; i++) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = myState[0], b = myState[1], c = myState[2], d = myState[3];
    uint32_t e = myState[4], f = myState[5], g = myState[6], h = myState[7];
    for (int i = 0; i < 64; i++) {
        uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + ch + theRoundConstants[i] + w[i];
        uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + maj;
        // The order matters: each variable takes its neighbour's old value before that neighbour
        // is overwritten, and e needs d before d is replaced.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    myState[0] += a;
    myState[1] += b;
    myState[2] += c;
    myState[3] += d;
    myState[4] += e;
    myState[5] += f;
    myState[6] += g;
    myState[7] += h;
}

void UT_Sha256::update(const void *data, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    myLength += size;
    // Between calls myFill stays below BLOCK_BYTES. Older bytes must complete their block before
    // newer ones are hashed; with 60 held and 10 arriving, 4 finish the block and 6 end up in the
    // buffer.
    if (myFill) {
        size_t take = BLOCK_BYTES - myFill;
        if (take > size)
            take = size;
        memcpy(myBuffer + myFill, p, take);
        myFill += take;
        p += take;
        size -= take;
        if (myFill < BLOCK_BYTES)
            return;
        block(myBuffer);
        myFill = 0;
    }
    // Whole blocks are hashed straight from the caller's memory, without passing through myBuffer.
    for (; size >= BLOCK_BYTES; p += BLOCK_BYTES, size -= BLOCK_BYTES)
        block(p);
    if (size) {
        memcpy(myBuffer, p, size);
        myFill = size;
    }
}

void UT_Sha256::finish(unsigned char digest[DIGEST_BYTES])
{
    // The padding: a one bit, zeros up to 56 bytes of the last block, then
    // the stream's length in bits, big-endian.
    const uint64_t bits = myLength * 8;
    unsigned char pad[BLOCK_BYTES * 2];
    memset(pad, 0, sizeof(pad));
    pad[0] = 0x80;
    // The 8 length bytes need room after the 0x80 byte, so 56 or more held bytes spill into a
    // second block. With 3 held, 53 + 8 fills one block; with 56 held, 64 + 8 ends at 128.
    size_t padBytes = (myFill < 56 ? 56 : 120) - myFill;
    for (int i = 0; i < 8; i++)
        pad[padBytes + size_t(i)] = (unsigned char)(bits >> (56 - 8 * i));
    // This also adds to myLength, which is why bits is computed beforehand. The total lands on a
    // block boundary, so the last block is hashed here and myState is final.
    update(pad, padBytes + 8);
    for (int i = 0; i < 8; i++) {
        digest[4 * i] = (unsigned char)(myState[i] >> 24);
        digest[4 * i + 1] = (unsigned char)(myState[i] >> 16);
        digest[4 * i + 2] = (unsigned char)(myState[i] >> 8);
        digest[4 * i + 3] = (unsigned char)(myState[i]);
    }
    memcpy(myState, theInitialState, sizeof(myState));
    myFill = 0;
    myLength = 0;
}

std::string UT_Sha256::finishHex()
{
    static const char hex[] = "0123456789abcdef";
    unsigned char digest[DIGEST_BYTES];
    finish(digest);
    std::string out;
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string UTsha256Hex(const void *data, size_t size)
{
    UT_Sha256 sha;
    sha.update(data, size);
    return sha.finishHex();
}
