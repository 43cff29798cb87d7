// Parameter expressions of L-system texts: the values written after
// symbols, rule conditions and rule probabilities. Values are floats,
// variables single characters; the evaluator reads the text in place and
// never reports an error: whatever it cannot read yields 0.
#pragma once

#include <string>
#include <vector>

class GU_Detail;

// A picture read by pic(u, v, c): rows of 8-bit RGB triples, row 0 first.
struct GU_LSysPicture {
    int xres = 0;
    int yres = 0;
    std::vector<unsigned char> rgb;
};

// Symbols with their parameters, as parallel arrays.
struct GU_LSysSymbols {
    static constexpr int theParms = 5;
    std::string symbols;
    std::vector<float> parms[theParms];
    void clear()
    {
        symbols.clear();
        for (auto &p : parms)
            p.clear();
    }
    int size() const { return int(symbols.size()); }
};

typedef float (*GU_LSysChannelFn)(int index, void *data);

class GU_LSysExpr {
public:
    // The value of a variable never set and of a parameter not given.
    static constexpr float theUnset = 3.4028235e38f;
    // Deeper nesting than this evaluates to 0 (texts come from synths): the
    // evaluator recurses once a level, and nesting without bound would
    // overrun the stack.
    static constexpr int theMaxDepth = 1000;

    GU_LSysExpr();

    // The text must be writable and free of whitespace: sub-expressions are
    // cut with NUL bytes that are restored before the call returns.
    float evaluate(char *text);

    // Splits text into symbols and their evaluated parameters, appended to
    // out. Returns the number of symbols added, or -1 when more than limit
    // symbols would be added (out then holds what was added so far).
    int parseSymbols(char *text, GU_LSysSymbols &out, int limit);

    float &variable(unsigned char c) { return myVariables[c]; }
    float variable(unsigned char c) const { return myVariables[c]; }

    const GU_LSysPicture *picture = nullptr;
    const GU_Detail *metaGeometry = nullptr;
    GU_LSysChannelFn channelLookup = nullptr;
    void *callbackData = nullptr;

private:
    float eval(char *text, int depth);
    float evalCut(char *text, char *end, int depth);
    bool callFunction(char *text, int length, int depth, float &value);
    float insideMeta(float x, float y, float z) const;
    float picValue(float u, float v, float c) const;

    float myVariables[256];
};
