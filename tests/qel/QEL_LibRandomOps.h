// Random calls of library ops, driven by a byte source: the arguments of
// an op's signature (a few more for variable-count ops), each uniform or
// varying, with values from tables of ordinary and awkward numbers. The
// property tests and the op fuzz target share it.
#pragma once

#include "tests/qel/QEL_LibHarness.h"

#include "qel/QEL_NodeFunctions.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace qellibtest {

class ByteSource {
public:
    ByteSource(const uint8_t *data, size_t size) : myData(data), mySize(size) {}
    uint8_t next() { return mySize ? myData[myAt++ % mySize] : 0; }
    float value()
    {
        static const float table[] = {0.0f,  -0.0f,    1.0f,        -1.0f,       0.5f,  2.7f,
                                      -2.5f, 1e30f,    -1e30f,      kNaN,        kInf,  -kInf,
                                      3.0f,  1e-45f,   16777217.0f, 4294967296.0f, 0.25f, -0.75f};
        const uint8_t b = next();
        if (b < 128)
            return table[b % (sizeof(table) / sizeof(table[0]))];
        return ((float)(b - 128) - 64.0f) / 8.0f;
    }
    int32_t integer()
    {
        static const int32_t table[] = {0, 1, -1, 2, 3, 5, -7, INT_MIN, INT_MAX, 255, 1000, 16777217};
        const uint8_t b = next();
        if (b < 128)
            return table[b % (sizeof(table) / sizeof(table[0]))];
        return (int32_t)b - 192;
    }
    const char *text()
    {
        static const char *const table[] = {"",       "a",      "abc",   "*.txt, ^t*",
                                            "%g %d %s %*d %", "Pw", "%5.2f%%", "wrap",
                                            "border", "clamp",  "filter", "g",
                                            "width",  "decal",  "swidth"};
        return table[next() % (sizeof(table) / sizeof(table[0]))];
    }

private:
    const uint8_t *myData;
    size_t mySize;
    size_t myAt = 0;
};

// The signature letters of an op's instruction: its own, and for a
// variable-count op up to three more of its last letter (up to five of
// any type for an op that takes option pairs).
inline std::string randomLetters(const QEL_Op &op, ByteSource &b)
{
    const char *at = std::strchr(op.getText(), '@');
    std::string letters = at ? at + 1 : "";
    if (op.hasOptionPairs()) {
        const int extra = b.next() % 6;
        for (int k = 0; k < extra; k++)
            letters += "SFIVP"[b.next() % 5];
    } else if (op.getArgCount() < 0 && !letters.empty()) {
        const int extra = b.next() % 4;
        for (int k = 0; k < extra; k++)
            letters += letters.back();
    }
    return letters;
}

// Arguments of the letters for a run of n elements; strings are uniform.
inline std::vector<Arg> randomArgs(const std::string &letters, int n, ByteSource &b)
{
    std::vector<Arg> args;
    for (char letter : letters) {
        if (letter == 'S') {
            args.push_back(US(b.text()));
            continue;
        }
        const bool varying = (b.next() & 1) != 0;
        const int count = components(letter) * (varying ? n : 1);
        Arg a;
        a.letter = letter;
        a.varying = varying;
        for (int k = 0; k < count; k++)
            a.words.push_back(letter == 'I' ? (uint32_t)b.integer() : fw(b.value()));
        args.push_back(a);
    }
    return args;
}

// Ops the random calls leave out: the running random numbers (their state
// makes two calls differ) and the printing ops (they write to a stream).
inline bool randomCallable(const QEL_Op &op)
{
    const char *t = op.getText();
    return std::strncmp(t, "nrandom", 7) && std::strncmp(t, "urandom", 7) &&
           std::strcmp(t, "cout") && std::strcmp(t, "printf@S");
}

// A context holding the built-in function groups only (no control ops).
inline std::unique_ptr<QEL_Context> newFunctionContext()
{
    QELsetVaryingSize(256);
    auto ctx = std::make_unique<QEL_Context>("Sop");
    QELaddArithmeticOps(*ctx);
    QELaddMathOps(*ctx);
    QELaddLogicOps(*ctx);
    QELaddPrintOps(*ctx);
    QELaddSpaceOps(*ctx);
    QELaddSplineOps(*ctx);
    QELaddStringOps(*ctx);
    QELaddNoiseOps(*ctx);
    QELaddCellNoiseOps(*ctx);
    QELaddTextureOps(*ctx);
    QELaddNodeOps(*ctx);
    return ctx;
}

} // namespace qellibtest
