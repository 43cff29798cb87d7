// The L-system engine: parses a premise and up to 25 rules, rewrites the
// symbol string generation by generation (parametric, context-sensitive,
// conditional and stochastic rules, a possibly fractional number of
// generations) and walks the result with a turtle that builds skeleton
// polylines or tubes, polygons and stamped leaves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gu/gen/GU_LSysExpr.h"
#include "math/UT_Vector3.h"

class GB_PrimitiveGroup;
class GEO_Point;
class GEO_PrimPoly;
class GU_Detail;
class UT_Interrupt;

// One turtle record: one per stack level.
struct GU_LSysTurtle {
    UT_Vector3 position{0, 0, 0};
    UT_Vector3 H{0, 1, 0};
    UT_Vector3 L{-1, 0, 0};
    UT_Vector3 U{0, 0, -1};
    float step = 0.1f;
    float width = 0.1f;
    float angle = 28.0f;
    float u = 0.0f;
    float v = 0.0f;
    GEO_PrimPoly *primitive = nullptr;
    GEO_Point *lastPoint = nullptr;
    int primitiveOpen = 0;
    GB_PrimitiveGroup *group = nullptr;

    void init(float s, float w, float a)
    {
        *this = GU_LSysTurtle();
        step = s;
        width = w;
        angle = a;
    }
};

// Leaf geometry for J, K and M: (symbol, A, B, C, data); null for none.
typedef const GU_Detail *(*GU_LSysLeafFn)(char symbol, float a, float b, float c, void *data);
// Colour of the colour map at (u, v) into rgb.
typedef void (*GU_LSysColorFn)(float u, float v, float rgb[3], void *data);

// One rule, split into its parts.
struct GU_LSysRule {
    std::string source;
    bool parsed = false;
    std::string successor;
    std::string condition;
    std::string probability;
    bool hasCondition = false;
    bool hasProbability = false;
    bool needsPosition = false;
    // Symbol then up to five one-letter parameter names.
    std::string predecessor;
    std::string leftContext;
    std::string rightContext;
    // The successor's symbols when it has no parameter lists (nothing to
    // evaluate per expansion).
    bool plainSuccessor = false;
    GU_LSysSymbols plain;
    // In a plain successor: the symbol that continues the predecessor's
    // age (the first one equal to it outside brackets) and the first "%";
    // -1 for none.
    int plainContinued = -1;
    int plainCut = -1;
};

class GU_LSystem {
public:
    // "GU" codes.
    enum { GU_ERR_TOO_COMPLEX = 6, GU_ERR_STACK_UNDERFLOW = 7 };
    static constexpr int theMaxRules = 25;
    // Longest rule or premise text, in bytes.
    static constexpr int theMaxRuleText = 4096;
    // Most generations one derivation runs.
    static constexpr int theMaxGenerations = 10000;
    // Bytes the budget counts for each tube point.
    static constexpr size_t theBytesPerTubePoint = 64;
    // The default budget of the symbol buffers, in bytes.
    static constexpr size_t theDefaultBudget = size_t(256) << 20;

    GU_LSystem();
    ~GU_LSystem();
    GU_LSystem(const GU_LSystem &) = delete;
    GU_LSystem &operator=(const GU_LSystem &) = delete;

    void clearRules();
    void addRule(const char *text);
    // 0 when nothing was built (an empty string or a failure), else 1.
    int generate();

    // The steps of generate, open for tests and tools.
    int parseRules();
    int derive(int length);

    // --- Settings (the operator overwrites them on every cook).
    int type = 0; // 0 skeleton, 1 tubes
    float generations = 7.0f;
    int continuousAngles = 1, continuousLength = 1, continuousWidth = 1;
    const GU_LSysPicture *picture = nullptr;
    std::string groupPrefix = "lsys";
    GU_LSysColorFn colorLookup = nullptr;
    void *colorData = nullptr;
    float uIncrement = 0.1f, vIncrement = 0.1f;
    int pointWidth = 0;
    int tubeTexture = 0;
    float verticalIncrement = 0.1f;
    float b = 1.0f, c = 1.0f, d = 1.0f;
    float stepSize = 0.1f, thickness = 0.1f, angle = 28.0f;
    float stepScale = 0.9f, thicknessScale = 0.9f, angleScale = 0.7f;
    float randomScale = 0.0f;
    int randomSeed = 0;
    int rows = 3, cols = 3;
    float tension = 3.0f;
    float branchBlend = 0.0f;
    float gravity = 0.0f;
    // What the derivation and the building poll (the cook's; null: not
    // polled).
    UT_Interrupt *interrupt = nullptr;
    std::string contextIgnore = "F+-";
    std::string premise = "FFFA";
    const GU_Detail *metaGeometry = nullptr;
    GU_Detail *output = nullptr;
    GU_LSysChannelFn channelLookup = nullptr;
    GU_LSysLeafFn leafLookup = nullptr;
    void *callbackData = nullptr;
    // Bytes every buffer together may take (symbols, copies, ages, random
    // bytes and parameters); tube points count against it too.
    size_t symbolBudget = theDefaultBudget;

    // --- The derived string.
    const std::string &symbols() const { return myStr.symbols; }
    int length() const { return myStr.size(); }
    int capacity() const { return myCapacity; }
    float parm(int k, int i) const { return myStr.parms[k][size_t(i)]; }
    int age(int i) const { return myAges[size_t(i)]; }
    int randomByte(int i) const { return myRandom[size_t(i)]; }
    const std::vector<GU_LSysRule> &rules() const { return myRules; }
    bool aborted() const { return myAborted; }
    GU_LSysExpr &expression() { return myExpr; }

private:
    struct PointInfo {
        float width = 0, v = 0;
        UT_Vector3 up{0, 0, -1};
    };
    struct PrimInfo {
        GB_PrimitiveGroup *group = nullptr;
        int parentPrim = -1; // number in the work detail
        int parentPoint = -1;
        int divisions = 0, sides = 0;
    };

    unsigned nextSeed();
    int nextRandomByte();
    // The next n random bytes, as n calls of nextRandomByte would give:
    // the generator's k-th state comes from the current one in one step
    // (multiplier and increment of k steps from myJump), so the bytes do
    // not wait on each other.
    void fillRandomBytes(signed char *out, int n);
    bool growTo(int needed);
    void bindParameters(const std::string &names, int index);
    bool applyRule(int index, const GU_LSysRule &rule, int *cut, int *count);
    void keepSymbols(int from, int to, int ageStep);
    // The string being written grows through raw writes at myOut: room
    // for n more symbols in every buffer (false past the budget), and the
    // buffers cut to the written length once the generation ends.
    bool reserveOut(int n)
    {
        return size_t(myOut) + size_t(n) <= myOutRoom || growOut(n);
    }
    bool growOut(int n);
    void finishOut();
    // Writes the parameters of the symbols written so far when they were
    // left out (see myPlainParms).
    void writeOutParms();
    void cutBranches(int position);
    void positionAt(int index);
    bool contextMatches(const GU_LSysRule &rule, int i, int j);

    // The record on top of the stack when the run ends; null when the run
    // could not start.
    const GU_LSysTurtle *interpret(const char *syms, float gens, int length, bool keepState,
                                   int offset);
    bool beginGeometry();
    void forward(float len, float width, int divisions, int sides, bool draw);
    GB_PrimitiveGroup *workGroup(const std::string &name);
    void stampLeaf(char c, float scale, float a, float bb, float cc);
    void symbolValues(char ch, const float p[5], int rb, int age, float frac,
                      const GU_LSysTurtle &t, float v[5], bool &orient);
    void applySymbol(char ch, const float v[5], int rb, bool orient);
    void polygonSymbol(char ch, GU_LSysTurtle &t);
    void setColor(GEO_Point *pt, const GU_LSysTurtle &t, GU_Detail *gdp, int offset);
    void finishGeometry(bool interrupted);
    void expandTubes();
    // Polls the interrupt every 256 primitives; false once it stops the run.
    bool blendBranches();

    GU_LSysExpr myExpr;
    std::vector<GU_LSysRule> myRules;
    GU_LSysSymbols myStr;
    GU_LSysSymbols myPrevious;
    std::vector<int> myAges;
    std::vector<signed char> myRandom;
    std::vector<int> myPrevAges;
    std::vector<signed char> myPrevRandom;
    GU_LSysSymbols myLocal;
    int myOut = 0; // symbols written in the current generation
    // Every parameter of the string (of the copy) is unset and need not be
    // stored: while it holds, generations copy no parameters, and they are
    // written once when derivation ends or a reader needs them.
    bool myPlainParms = false;
    bool myPrevPlain = false;
    // Symbols every output buffer holds room for.
    size_t myOutRoom = 0;
    // Multiplier and increment of the generator over k + 1 steps at k.
    std::vector<unsigned> myJumpMul, myJumpAdd;
    std::string myText;
    int myCapacity = 256;
    unsigned mySeed = 0;
    bool myAborted = false;
    bool myInterrupted = false;
    unsigned char myPollCounter = 0;

    // Position mode.
    bool myPositionMode = false;
    int myPosFrom = 0;
    int myPosDepth = 0;
    bool myPosFresh = true;
    GU_LSysTurtle myPosState;
    std::string myScratch;

    // Turtle.
    std::vector<GU_LSysTurtle> myStack;
    int myTop = 0;
    std::vector<GEO_PrimPoly *> myPolyStack;
    int myPolyTop = 0;
    int myGroupCounter = 0;
    bool myLeafNormals = false;
    UT_Vector3 myTangent{0, 1, 0};
    std::unique_ptr<GU_Detail> myWork;
    std::vector<PointInfo> myPointInfo; // by point number
    std::vector<PrimInfo> myPrimInfo;   // by primitive number
    int myWorkColor = -1;
};
