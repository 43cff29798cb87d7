// L-systems: expressions and derivations against tests/gu/lsystem_ref.py (a
// Python transcription of the expression language and the rewriting), the
// turtle's skeleton, groups, tubes and leaves, and the bounds that keep
// synth rules from overrunning (symbol budget, stack underflow).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_LSysExpr.h"
#include "gu/gen/GU_LSystem.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

class LSystemTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }
};

// Runs the reference on the request lines; one block of lines per request.
std::vector<std::vector<std::string>> runReference(const std::string &requests)
{
    kvtest::ScratchDir dir;
    EXPECT_TRUE(kvtest::writeFile(dir.file("req.txt"), requests));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/lsystem_ref.py' '" + dir.file("req.txt") + "'",
                                 &out),
              0);
    std::vector<std::vector<std::string>> blocks(1);
    std::istringstream is(out);
    std::string line;
    while (std::getline(is, line)) {
        if (line == "--")
            blocks.emplace_back();
        else
            blocks.back().push_back(line);
    }
    blocks.pop_back();
    return blocks;
}

void expectClose(float got, double want, const std::string &what)
{
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what;
        return;
    }
    EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want))) << what;
}

const unsigned char thePixels[] = {
    // 3 x 2, row 0 first.
    10, 20, 30, 40, 50, 60, 200, 100, 50, //
    255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST_F(LSystemTest, ExpressionsMatchTheTranscription)
{
    struct Case {
        const char *text;
        double anchor; // the value the language gives, NAN when only compared
    };
    const Case cases[] = {
        {"-2^2", 4},         {"2*-3", -6},        {"2*3%2", 2},       {"7-2-1", 4},
        {"cos(60)", 0.5},    {"acos(0)", 90},     {"max(min(1,2),3)", NAN},
        {"a<=b", 1},         {"b=a", 0},          {"a==1", 1},        {"c!=3", 0},
        {"2>=2&1<0", 0},     {"0|b", 1},          {"!0", 1},          {"3!0", 1},
        {"(1+2)*3", 9},      {"2^3^2", 64},       {"7%0", 0},         {"-7%3", -1},
        {"sin(30)+1", 1.5},  {"foo(3)", 0},       {"foo(3)+1", 1},    {"min(4,b)", 2},
        {"max(1)", 0},       {"1.5e1", 15},       {"bx", 2},          {"q", 3.4028235e38},
        {"asin(1)", 90},     {"10/4", 2.5},       {"--2", 2},         {"2-+1", NAN},
        {"pic(2,-1,1)", 200.0 / 255}, {"pic(0,1,0)", NAN}, {"pic(0.5,0.9,3)", 60.0 / 255},
        {"pic(0,0,7)", 0},   {"pic(1,1)", 0},     {"chan(1)", 0},
        // The channel is masked with 7: 8 is luminance again, 9 and -7
        // (two's complement ...1001) red, 12 reads 0.
        {"pic(0,0,8)", 18.0 / 255}, {"pic(0,0,9)", 10.0 / 255}, {"pic(0,0,-7)", 10.0 / 255},
        {"pic(0,0,12)", 0},  {"pic(0,0,1.9)", 10.0 / 255},
        // Levels worked by hand: "*" splits before "%", "|" after "&", the
        // rightmost "=" of a chain, "!" before an operand binds tightest.
        {"5%3*2", 4},        {"1&0|1", 1},        {"(2+3)*(1+1)", 10}, {"2*3^2", 18},
        {"1=1=1", 1},        {"!1+1", 1},         {"-(-2)", 2},        {"a<b<c", 1},
        // A number is read with "%f" straight into a float: just above the
        // midpoint of 1 and the next float it rounds up, where a detour
        // through a double (which holds the midpoint) would tie to 1.
        {"1.0000000596046447753906250000000001", 1.0000001192092896},
    };
    GU_LSysPicture pic;
    pic.xres = 3;
    pic.yres = 2;
    pic.rgb.assign(std::begin(thePixels), std::end(thePixels));
    std::string pixels;
    for (unsigned char c : thePixels)
        pixels += (pixels.empty() ? "" : ",") + std::to_string(int(c));
    std::string req;
    for (const Case &c : cases)
        req += std::string("expr\t") + c.text + "\t3\t2\t" + pixels + "\n";
    const auto ref = runReference(req);
    ASSERT_EQ(ref.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < ref.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.text);
        GU_LSysExpr e;
        e.variable('a') = 1;
        e.variable('b') = 2;
        e.variable('c') = 3;
        e.picture = &pic;
        std::string text = c.text;
        const float v = e.evaluate(&text[0]);
        EXPECT_EQ(text, c.text) << "the text is restored";
        ASSERT_EQ(ref[i].size(), 1u);
        expectClose(v, std::stod(ref[i][0]), "against the transcription");
        // An atom is read or looked up, never computed: it matches exactly.
        if (!std::strpbrk(c.text, "+-*^/%<>&|=!(")) {
            EXPECT_EQ(v, float(std::stod(ref[i][0]))) << "an atom, exactly";
        }
        if (!std::isnan(c.anchor))
            expectClose(v, c.anchor, "the language's value");
    }
}

TEST_F(LSystemTest, SymbolListsTakeAtMostFiveParameters)
{
    GU_LSysExpr e;
    GU_LSysSymbols out;
    std::string text = "F(1,2,3,4,5,6)G(min(1,2),(3))(9)H";
    EXPECT_EQ(e.parseSymbols(&text[0], out, 100), 3);
    EXPECT_EQ(out.symbols, "FGH");
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(out.parms[k][0], float(k + 1));
    // A second list replaces the first.
    EXPECT_EQ(out.parms[0][1], 9.0f);
    EXPECT_EQ(out.parms[1][1], GU_LSysExpr::theUnset);
    EXPECT_EQ(out.parms[0][2], GU_LSysExpr::theUnset);
    out.clear();
    std::string longer = "ABCDEF";
    EXPECT_EQ(e.parseSymbols(&longer[0], out, 4), -1);
}

// Binary operators read their left operand before the right one, so a
// channel lookup is asked in the order the text is written; a unary one
// reads only its operand.
TEST_F(LSystemTest, OperandsAreReadLeftToRight)
{
    struct Case {
        const char *text;
        std::vector<int> asked;
    } cases[] = {
        {"chan(1)+chan(2)", {1, 2}},
        {"chan(1)*chan(2)-chan(3)", {1, 2, 3}},
        {"chan(4)&chan(5)", {4, 5}},
        {"chan(1)<=chan(2)", {1, 2}},
        {"-chan(6)", {6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> asked;
        GU_LSysExpr e;
        e.callbackData = &asked;
        e.channelLookup = [](int index, void *data) {
            static_cast<std::vector<int> *>(data)->push_back(index);
            return float(index);
        };
        std::string text = c.text;
        e.evaluate(&text[0]);
        EXPECT_EQ(asked, c.asked);
    }
}

// Rule texts come from synths: the evaluator recurses once a nesting level
// (unbounded, 20,000 brackets would overrun the stack), so past its depth a
// text evaluates to 0.
TEST_F(LSystemTest, SynthTextsStayBounded)
{
    {
        SCOPED_TRACE("deep nesting evaluates to 0");
        GU_LSysExpr e;
        std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
        EXPECT_EQ(e.evaluate(&deep[0]), 0.0f);
        std::string minus = std::string(20000, '-') + "1";
        EXPECT_EQ(e.evaluate(&minus[0]), 0.0f);
        std::string ok = std::string(100, '(') + "1" + std::string(100, ')');
        EXPECT_EQ(e.evaluate(&ok[0]), 1.0f);
    }
    {
        SCOPED_TRACE("an over-long rule is an error, the others apply");
        GU_LSystem ls;
        ls.generations = 1;
        ls.premise = "AB";
        const std::string longRule = "A=" + std::string(GU_LSystem::theMaxRuleText, 'F');
        ls.addRule(longRule.c_str());
        ls.addRule("B=C");
        ls.derive(ls.parseRules());
        EXPECT_EQ(ls.symbols(), "AC");
        EXPECT_GE(UTfindError("GU", GU_LSystem::GU_ERR_TOO_COMPLEX), 0);
    }
    {
        SCOPED_TRACE("generations past the bound derive nothing");
        UTgetErrorManager()->clearErrors();
        GU_LSystem ls;
        ls.generations = 1e9f;
        ls.premise = "A";
        ls.addRule("A=B");
        ls.derive(ls.parseRules());
        EXPECT_EQ(ls.symbols(), "A");
        EXPECT_TRUE(ls.aborted());
    }
}

// The stochastic choice at the end of an interval: u = random byte x 0.01
// against the running sum of the probabilities, in the float arithmetic of
// the rule values. A byte of 5 lies on the upper end of the second rule's
// interval, 0.02 + 0.03 (s <= r/100 <= s + p), and takes that rule; a byte of
// 2 takes the first. (Dividing by 100 would put 5/100 one step above the
// float sum 0.02 + 0.03 and wrongly fall through to the third rule.)
TEST_F(LSystemTest, StochasticChoiceOnTheIntervalEnds)
{
    GU_LSystem ls;
    ls.randomSeed = 6;
    ls.generations = 1;
    ls.premise = "AAA";
    for (const char *r : {"A=X:0.02", "A=B:0.03", "A=C:1"})
        ls.addRule(r);
    const int length = ls.parseRules();
    ASSERT_EQ(length, 3);
    const int bytes[] = {ls.randomByte(0), ls.randomByte(1), ls.randomByte(2)};
    ASSERT_EQ(bytes[0], 5);
    ASSERT_EQ(bytes[1], 26);
    ASSERT_EQ(bytes[2], 2);
    ls.derive(length);
    EXPECT_EQ(ls.symbols(), "BCX");
}

struct Derivation {
    const char *name;
    int seed;
    float generations;
    const char *ignore;
    const char *premise;
    std::vector<const char *> rules;
};

TEST_F(LSystemTest, DerivationsMatchTheTranscription)
{
    const std::vector<Derivation> cases = {
        {"koch", 0, 3, "F+-", "F", {"F=F+F-F-F+F"}},
        {"stochastic", 0, 1, "", "AAAAAAAAAAAA", {"A=B:0.5", "A=C:0.5"}},
        {"stochastic short", 3, 1, "", "AAAAAAAAAAAA", {"A=B:0.3", "A->C:0.3"}},
        // Random bytes on the ends of the intervals: seed 6 gives 5, 26, 2,
        // 66, 3, ... (40 symbols).
        {"stochastic edges", 6, 1, "", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
         {"A=X:0.02", "A=B:0.03", "A=C:1"}},
        {"cut", 0, 1, "", "[AFF]A", {"A=F%X"}},
        {"cut at start", 0, 1, "", "AB[C]", {"A=%F"}},
        {"left context", 0, 1, "F+-", "BF+AB[D]AB[A]", {"B<A=C"}},
        {"right context", 0, 1, "F+-", "A-F-CA[D]CA]C", {"A>C=X"}},
        {"context parameters", 0, 1, "", "B(2)A(1)C(5)", {"B(u)<A(v)>C(w)=X(u+v*w)"}},
        {"generations 0", 0, 0, "", "AB", {"A=AA"}},
        {"generations 2.5", 0, 2.5f, "", "A", {"A=AF(g,t)"}},
        {"condition on t", 0, 4, "", "A", {"A:t>2=BA", "B=C"}},
        {"condition with =", 0, 2, "", "A(1)A(2)", {"A(i):i=1=B"}},
        {"split at last =", 0, 1, "", "A", {"A=B(x=1)"}},
        {"parametric", 0, 5, "", "A(3)", {"A(i):i>0=F(i)A(i-1)"}},
        {"default plant", 0, 3, "F+-", "FFFA", {"A=!\"[B]////[B]////B", "B=&FFFA"}},
        {"empty successor", 0, 2, "", "ABAB", {"A=", "B=BA"}},
        // An empty plain successor once the string carries parameters.
        {"empty successor among parameters", 0, 2, "", "B(2)A", {"A=", "B(i)=B(i+1)A"}},
        {"unparsed and empty", 5, 2, "", "AB", {"nothing here", "B=[A]B"}},
        {"random bytes", 7, 2, "", "~~A", {"A=~A~"}},
        // Parameters appear in the middle of a generation that began with
        // none, and the bracket count of a long plain successor.
        {"plain then parametric", 2, 4, "", "FA", {"A=B[F]A", "B=C(t)"}},
    };
    std::string req;
    for (const Derivation &c : cases) {
        req += "derive\t" + std::to_string(c.seed) + "\t" + std::to_string(c.generations) +
               "\t" + c.ignore + "\t" + c.premise;
        for (const char *r : c.rules)
            req += std::string("\t") + r;
        req += "\n";
    }
    const auto ref = runReference(req);
    ASSERT_EQ(ref.size(), cases.size());
    for (size_t n = 0; n < cases.size(); n++) {
        const Derivation &c = cases[n];
        SCOPED_TRACE(c.name);
        GU_LSystem ls;
        ls.randomSeed = c.seed;
        ls.generations = c.generations;
        ls.contextIgnore = c.ignore;
        ls.premise = c.premise;
        for (const char *r : c.rules)
            ls.addRule(r);
        ls.derive(ls.parseRules());
        ASSERT_EQ(ref[n].size(), 4u);
        EXPECT_EQ(ls.symbols(), ref[n][0]);
        std::string ages, bytes, parms;
        for (int i = 0; i < ls.length(); i++) {
            ages += (i ? " " : "") + std::to_string(ls.age(i));
            bytes += (i ? " " : "") + std::to_string(ls.randomByte(i));
        }
        EXPECT_EQ(ages, ref[n][1]);
        EXPECT_EQ(bytes, ref[n][2]);
        std::istringstream want(ref[n][3]);
        std::string item;
        int given = 0;
        while (want >> item) {
            int k = 0, i = 0;
            double v = 0;
            ASSERT_EQ(std::sscanf(item.c_str(), "%d:%d=%lf", &k, &i, &v), 3) << item;
            ASSERT_LT(i, ls.length());
            expectClose(ls.parm(k, i), v, item);
            given++;
        }
        int have = 0;
        for (int i = 0; i < ls.length(); i++)
            for (int k = 0; k < 5; k++)
                have += ls.parm(k, i) != GU_LSysExpr::theUnset;
        EXPECT_EQ(have, given);
    }
}

TEST_F(LSystemTest, KochCurveHasFiveToTheNSegments)
{
    for (int n : {0, 1, 2, 4}) {
        SCOPED_TRACE(n);
        GU_LSystem ls;
        ls.generations = float(n);
        ls.premise = "F";
        ls.addRule("F -> F+F-F-F+F");
        ls.derive(ls.parseRules());
        int f = 0;
        for (char ch : ls.symbols())
            f += ch == 'F';
        EXPECT_EQ(f, int(std::pow(5, n)));
    }
}

// Capacity starts at 256 symbols and doubles until it exceeds the length
// before an expansion plus the symbols the expansion writes.
TEST_F(LSystemTest, CapacityExceedsLengthPlusExpansion)
{
    struct Case {
        int before; // symbols before the one rewritten
        int count;  // symbols of the successor
        int want;
    };
    const Case cases[] = {
        {200, 54, 256}, // 201 + 54 = 255 < 256
        {200, 55, 512}, // 201 + 55 = 256: not more than the capacity
        {200, 56, 512},
        {10, 245, 512}, // 11 + 245 = 256
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " + " << c.count);
        GU_LSystem ls;
        ls.generations = 1;
        ls.premise = std::string(size_t(c.before), 'F') + "A";
        ls.addRule(("A=" + std::string(size_t(c.count), 'B')).c_str());
        EXPECT_EQ(ls.derive(ls.parseRules()), c.before + c.count);
        EXPECT_EQ(ls.capacity(), c.want);
    }
}

// Forty generations of F=FF[+F] would be some 2^40 symbols: rewriting as
// asked would take all the memory, so the symbol budget stops the growth.
TEST_F(LSystemTest, SymbolBudgetStopsAGrowingTree)
{
    GU_LSystem ls;
    GU_Detail out;
    ls.output = &out;
    ls.generations = 40;
    ls.premise = "F";
    ls.addRule("F=FF[+F]");
    ls.symbolBudget = 1 << 20;
    EXPECT_EQ(ls.generate(), 1);
    EXPECT_TRUE(ls.aborted());
    EXPECT_GE(UTfindError("GU", GU_LSystem::GU_ERR_TOO_COMPLEX), 0);
    EXPECT_LE(size_t(ls.capacity()) * 48, ls.symbolBudget);
    // The string as far as it was rewritten stays for the display; the
    // aborted tree is not drawn.
    EXPECT_GT(ls.length(), 1000);
    EXPECT_EQ(out.numPrimitives(), 0u);
}

// The positions of a polyline's vertices.
std::vector<UT_Vector3> polyPoints(const GU_Detail &d, unsigned prim)
{
    std::vector<UT_Vector3> r;
    const auto *face = dynamic_cast<const GEO_Face *>(d.primitive(prim));
    for (int i = 0; face && i < face->getVertexCount(); i++) {
        const UT_Vector4 &p = face->getVertex(unsigned(i)).getPt()->getPos();
        r.emplace_back(p.x(), p.y(), p.z());
    }
    return r;
}

void expectPoint(const UT_Vector3 &got, double x, double y, double z)
{
    EXPECT_NEAR(got.x(), x, 1e-6);
    EXPECT_NEAR(got.y(), y, 1e-6);
    EXPECT_NEAR(got.z(), z, 1e-6);
}

int buildFrom(GU_Detail &out, const char *premise, float gens = 0,
              std::vector<const char *> rules = {}, GU_LSystem *engine = nullptr)
{
    GU_LSystem local;
    GU_LSystem &ls = engine ? *engine : local;
    ls.output = &out;
    ls.generations = gens;
    ls.premise = premise;
    ls.clearRules();
    for (const char *r : rules)
        ls.addRule(r);
    return ls.generate();
}

TEST_F(LSystemTest, SkeletonTurnsAndBranches)
{
    const double a = 28 * M_PI / 180;
    {
        SCOPED_TRACE("F+F");
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "F+F"), 1);
        ASSERT_EQ(out.numPrimitives(), 1u);
        const auto p = polyPoints(out, 0);
        ASSERT_EQ(p.size(), 3u);
        expectPoint(p[0], 0, 0, 0);
        expectPoint(p[1], 0, 0.1, 0);
        expectPoint(p[2], 0.1 * std::sin(a), 0.1 + 0.1 * std::cos(a), 0);
    }
    {
        SCOPED_TRACE("F[+F]F");
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "F[+F]F"), 1);
        ASSERT_EQ(out.numPrimitives(), 2u);
        const auto trunk = polyPoints(out, 0), branch = polyPoints(out, 1);
        ASSERT_EQ(trunk.size(), 3u);
        ASSERT_EQ(branch.size(), 2u);
        expectPoint(trunk[2], 0, 0.2, 0);
        expectPoint(branch[0], 0, 0.1, 0);
        expectPoint(branch[1], 0.1 * std::sin(a), 0.1 + 0.1 * std::cos(a), 0);
        const auto *t = dynamic_cast<const GEO_Face *>(out.primitive(0));
        const auto *b = dynamic_cast<const GEO_Face *>(out.primitive(1));
        EXPECT_EQ(t->getVertex(1).getPt(), b->getVertex(0).getPt()) << "the junction is shared";
        EXPECT_EQ(out.numPoints(), 4u);
    }
    {
        SCOPED_TRACE("pitch, roll and $ level");
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "&(90)F/(90)+(90)F$F"), 1);
        const auto p = polyPoints(out, 0);
        ASSERT_EQ(p.size(), 4u);
        // Pitch 90 turns H onto U = (0,0,-1) and U onto -Y; rolling -90
        // turns L onto -U (+Y) and the turn heads along -L (-Y). Levelling
        // a vertical heading leaves it.
        expectPoint(p[1], 0, 0, -0.1);
        expectPoint(p[2], 0, -0.1, -0.1);
        expectPoint(p[3], 0, -0.2, -0.1);
    }
    {
        SCOPED_TRACE("$ orients to a point");
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "F$$(1,0.1,0)F(1)"), 1);
        const auto p = polyPoints(out, 0);
        ASSERT_EQ(p.size(), 3u);
        expectPoint(p[2], 1, 0.1, 0);
    }
}

TEST_F(LSystemTest, TropismBendsTowardsTheVertical)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Each case: the premise and the same string as reference tokens. T
    // passes its negated parameter, so T(-30) bends up and T(20) down; a
    // heading within the bend of the vertical snaps onto it.
    const struct {
        const char *premise, *tokens;
    } cases[] = {
        {"+(40)FT(-30)FF", "+:40 F T:-30 F F"},
        {"&(60)FT(20)F", "&:60 F T:20 F"},
        {"+(10)FT(-90)F", "+:10 F T:-90 F"},
        {"+(170)FT(90)F", "+:170 F T:90 F"},
        {"\\(30)+(50)FT(-45)FT(-45)F", "\\:30 +:50 F T:-45 F T:-45 F"},
    };
    std::string requests;
    for (const auto &c : cases)
        requests += std::string(c.tokens) + "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("turtle.txt"), requests));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/lsystem_turtle_ref.py' '" +
                                     dir.file("turtle.txt") + "'",
                                 &out),
              0);
    std::istringstream lines(out);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.premise);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::vector<UT_Vector3> want;
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            float x, y, z;
            ASSERT_EQ(std::sscanf(w.c_str(), "%f,%f,%f", &x, &y, &z), 3);
            want.emplace_back(x, y, z);
        }
        GU_Detail geo;
        ASSERT_EQ(buildFrom(geo, c.premise), 1);
        ASSERT_EQ(geo.numPrimitives(), 1u);
        const auto got = polyPoints(geo, 0);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            expectPoint(got[i], want[i].x(), want[i].y(), want[i].z());
        }
    }
}

TEST_F(LSystemTest, RandomTurnsFollowTheSymbolsRandomBytes)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // "~" turns, rolls and pitches by amounts drawn from its own random
    // byte: the reference gets the bytes the derivation gave the symbols.
    GU_LSystem ls;
    GU_Detail geo;
    ASSERT_EQ(buildFrom(geo, "~F~(30)F~(-70)F", 0, {}, &ls), 1);
    ASSERT_EQ(ls.symbols(), "~F~F~F");
    const float angles[] = {180, 30, -70};
    std::ostringstream tokens;
    for (int i = 0; i < 3; i++)
        tokens << "~:" << ls.randomByte(2 * i) << ":" << angles[i] << " F ";
    tokens << "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("random.txt"), tokens.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/lsystem_turtle_ref.py' '" +
                                     dir.file("random.txt") + "'",
                                 &out),
              0);
    std::vector<UT_Vector3> want;
    std::istringstream words(out);
    std::string w;
    while (words >> w) {
        float x, y, z;
        ASSERT_EQ(std::sscanf(w.c_str(), "%f,%f,%f", &x, &y, &z), 3);
        want.emplace_back(x, y, z);
    }
    ASSERT_EQ(geo.numPrimitives(), 1u);
    const auto got = polyPoints(geo, 0);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        expectPoint(got[i], want[i].x(), want[i].y(), want[i].z());
    }
}

TEST_F(LSystemTest, GroupsFollowTheCounter)
{
    GU_Detail out;
    ASSERT_EQ(buildFrom(out, "g(2)F[gF]g(-1)fF"), 1);
    ASSERT_EQ(out.numPrimitives(), 3u);
    const GB_PrimitiveGroup *g2 = out.primitiveGroups().find("lsys2");
    ASSERT_TRUE(g2);
    EXPECT_TRUE(g2->contains(out.primitive(0)));
    EXPECT_TRUE(g2->contains(out.primitive(1))) << "a default g after g(2) also picks 2";
    EXPECT_FALSE(g2->contains(out.primitive(2))) << "a negative group clears it";
    EXPECT_FALSE(out.primitiveGroups().find("lsys3"));

    // A counter raised to the int limit stays there for the next default g:
    // increasing it on as the rule says would overflow the int (undefined,
    // and in practice a negative group number that clears the group).
    GU_Detail top;
    ASSERT_EQ(buildFrom(top, "g(2147483647)F[gF]"), 1);
    ASSERT_EQ(top.numPrimitives(), 2u);
    const GB_PrimitiveGroup *last = top.primitiveGroups().find("lsys2147483647");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->contains(top.primitive(0)));
    EXPECT_TRUE(last->contains(top.primitive(1)));
}

TEST_F(LSystemTest, FractionalGenerationsDrawNewSymbolsShorter)
{
    for (int continuous : {1, 0}) {
        SCOPED_TRACE(continuous);
        GU_LSystem ls;
        ls.continuousLength = continuous;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "A", 2.5f, {"A=FA"}, &ls), 1);
        const auto p = polyPoints(out, 0);
        ASSERT_EQ(p.size(), 4u);
        expectPoint(p.back(), 0, continuous ? 0.25 : 0.3, 0);
    }
}

// Steps and widths by hand from the symbol table (step 0.1, width 0.1):
// "H" draws half a step with half the width, "h" closes the branch and
// moves half a step, "f" closes and moves a whole one; "!" and "?" scale
// the width, the double quote and "_" the step. With pointWidth each
// point's width is written out.
TEST_F(LSystemTest, HalfStepsAndScalesFollowTheSymbolTable)
{
    struct Case {
        const char *premise;
        std::vector<std::vector<double>> ys; // per polyline, the y of each point
        std::vector<double> widths;          // every point, in order
    } cases[] = {
        {"F!(2)FH", {{0, 0.1, 0.2, 0.25}}, {0.1, 0.1, 0.2, 0.1}},
        {"F?(2)F", {{0, 0.1, 0.2}}, {0.1, 0.1, 0.05}},
        {"F\"(2)F", {{0, 0.1, 0.3}}, {0.1, 0.1, 0.1}},
        {"F_(2)F", {{0, 0.1, 0.15}}, {0.1, 0.1, 0.1}},
        {"FhF", {{0, 0.1}, {0.15, 0.25}}, {0.1, 0.1, 0.1, 0.1}},
        {"FfF", {{0, 0.1}, {0.2, 0.3}}, {0.1, 0.1, 0.1, 0.1}},
        {"FGF", {{0, 0.1, 0.3}}, {0.1, 0.1, 0.1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.premise);
        GU_LSystem ls;
        ls.pointWidth = 1;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, c.premise, 0, {}, &ls), 1);
        ASSERT_EQ(out.numPrimitives(), c.ys.size());
        for (unsigned i = 0; i < c.ys.size(); i++) {
            const auto p = polyPoints(out, i);
            ASSERT_EQ(p.size(), c.ys[i].size());
            for (size_t k = 0; k < p.size(); k++)
                expectPoint(p[k], 0, c.ys[i][k], 0);
        }
        const int w = out.findAttribute("width", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(w, 0);
        ASSERT_EQ(out.numPoints(), c.widths.size());
        for (unsigned i = 0; i < out.numPoints(); i++)
            EXPECT_NEAR(*out.point(i)->getData().floatAt(w), c.widths[i], 1e-6) << "point " << i;
    }
}

// Half a generation: every symbol of "F+(90)F" is new, so each
// continuous flag scales its own value by 0.5 (by hand: the turn, the
// steps of 0.1 and the width of 0.1).
TEST_F(LSystemTest, ContinuousFlagsScaleOnlyTheirOwnValue)
{
    struct Case {
        int angles, length, width;
    } cases[] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles << c.length << c.width);
        GU_LSystem ls;
        ls.pointWidth = 1;
        ls.continuousAngles = c.angles;
        ls.continuousLength = c.length;
        ls.continuousWidth = c.width;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "A", 0.5f, {"A=F+(90)F"}, &ls), 1);
        const auto p = polyPoints(out, 0);
        ASSERT_EQ(p.size(), 3u);
        const double step = c.length ? 0.05 : 0.1;
        const double a = (c.angles ? 45.0 : 90.0) * M_PI / 180;
        expectPoint(p[1], 0, step, 0);
        expectPoint(p[2], step * std::sin(a), step + step * std::cos(a), 0);
        const int w = out.findAttribute("width", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(w, 0);
        EXPECT_NEAR(*out.point(2)->getData().floatAt(w), c.width ? 0.05 : 0.1, 1e-6);
    }
}

TEST_F(LSystemTest, StackUnderflowKeepsWhatWasBuilt)
{
    for (const char *premise : {"FF]F", "F{.}}F"}) {
        SCOPED_TRACE(premise);
        UTgetErrorManager()->clearErrors();
        GU_Detail out;
        GU_LSystem ls;
        buildFrom(out, premise, 0, {}, &ls);
        EXPECT_GE(UTfindError("GU", GU_LSystem::GU_ERR_STACK_UNDERFLOW), 0);
        EXPECT_TRUE(ls.aborted());
        ASSERT_GE(out.numPrimitives(), 1u);
        EXPECT_GE(polyPoints(out, 0).size(), 2u);
    }
}

TEST_F(LSystemTest, PolygonsCloseAndJoinTheGroup)
{
    GU_Detail out;
    ASSERT_EQ(buildFrom(out, "g(1){.F.+F.}"), 1);
    ASSERT_EQ(out.numPrimitives(), 2u);
    const auto *poly = dynamic_cast<const GEO_Face *>(out.primitive(0));
    ASSERT_TRUE(poly);
    EXPECT_TRUE(poly->isClosed());
    EXPECT_EQ(poly->getVertexCount(), 3);
    EXPECT_TRUE(out.primitiveGroups().find("lsys1")->contains(poly));
}

TEST_F(LSystemTest, TubesAreMeshesWithCaps)
{
    struct Case {
        const char *premise;
        int texture;
        int rows, cols;
    };
    const Case cases[] = {
        {"F(0.1,0.1,0,3)", 0, 2, 3},
        {"F(0.1,0.1,0,3)", 1, 2, 4},
        {"F(0.1,0.1,2,5)F", 0, (3 - 1) * (2 + 1) + 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.premise) + (c.texture ? " textured" : ""));
        GU_LSystem ls;
        ls.type = 1;
        ls.tubeTexture = c.texture;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, c.premise, 0, {}, &ls), 1);
        ASSERT_EQ(out.numPrimitives(), 2u);
        const auto *mesh = dynamic_cast<const GEO_Hull *>(out.primitive(0));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(int(mesh->getNumRows()), c.rows);
        EXPECT_EQ(int(mesh->getNumCols()), c.cols);
        const auto *cap = dynamic_cast<const GEO_Face *>(out.primitive(1));
        ASSERT_TRUE(cap);
        EXPECT_TRUE(cap->isClosed());
        const int sides = c.cols - c.texture;
        EXPECT_EQ(cap->getVertexCount(), sides);
        // Rows lie on circles of radius width x thickness about the axis.
        for (unsigned r : {0u, mesh->getNumRows() - 1}) {
            for (int k = 0; k < sides; k++) {
                const UT_Vector4 &p = mesh->getVertex(r * mesh->getNumCols() + unsigned(k))
                                          .getPt()
                                          ->getPos();
                EXPECT_NEAR(std::hypot(p.x(), p.z()), 0.1 * 0.1, 1e-6);
            }
        }
        EXPECT_EQ(out.findTextureAttribute(GEO_POINT_DICT) >= 0, c.texture != 0);
        EXPECT_EQ(out.findNormalAttribute(GEO_POINT_DICT) >= 0, c.texture != 0);
    }
}

TEST_F(LSystemTest, TubeRingsFollowTheSmoothPath)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // A branch bent by 60 degrees, 3 divisions and 4 sides: 9 rings whose
    // centres lie on the Bezier path of the transcription and whose planes
    // stand across its tangent.
    const double s = std::sin(60 * M_PI / 180), c = std::cos(60 * M_PI / 180);
    std::ostringstream request;
    request.precision(9);
    request << "path 3 9 0,0,0 0,0.1,0 " << 0.1 * s << "," << 0.1 + 0.1 * c << ",0\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("path.txt"), request.str()));
    std::string text;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/lsystem_turtle_ref.py' '" +
                                     dir.file("path.txt") + "'",
                                 &text),
              0);
    std::vector<UT_Vector3> centres, tangents;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && line != "--") {
        float x, y, z, tx, ty, tz;
        ASSERT_EQ(std::sscanf(line.c_str(), "%f,%f,%f %f,%f,%f", &x, &y, &z, &tx, &ty, &tz), 6);
        centres.emplace_back(x, y, z);
        tangents.emplace_back(tx, ty, tz);
    }
    ASSERT_EQ(centres.size(), 9u);

    GU_LSystem ls;
    ls.type = 1;
    GU_Detail out;
    ASSERT_EQ(buildFrom(out, "F(0.1,0.1,3,4)+(60)F", 0, {}, &ls), 1);
    const auto *mesh = dynamic_cast<const GEO_Hull *>(out.primitive(0));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getNumRows(), 9u);
    ASSERT_EQ(mesh->getNumCols(), 4u);
    for (unsigned r = 0; r < 9; r++) {
        SCOPED_TRACE(r);
        UT_Vector3 ring[4], mid(0, 0, 0);
        for (unsigned k = 0; k < 4; k++) {
            const UT_Vector4 &p = mesh->getVertex(r * 4 + k).getPt()->getPos();
            ring[k] = UT_Vector3(p.x(), p.y(), p.z());
            mid += ring[k] * 0.25f;
        }
        expectPoint(mid, centres[r].x(), centres[r].y(), centres[r].z());
        UT_Vector3 t = tangents[r];
        t.normalize();
        for (const UT_Vector3 &p : ring) {
            const UT_Vector3 d = p - mid;
            EXPECT_NEAR(d.length(), 0.1 * 0.1, 1e-6);
            EXPECT_NEAR(d.dot(t), 0, 1e-6);
        }
    }
}

// Tube sides and rows come from synth parameters: built as asked they could
// need gigabytes, so the expansion stops at the budget.
TEST_F(LSystemTest, TubesPastTheBudgetStop)
{
    {
        SCOPED_TRACE("tube sides past the budget stop the expansion");
        UTgetErrorManager()->clearErrors();
        GU_LSystem ls;
        ls.type = 1;
        GU_Detail out;
        buildFrom(out, "F(0.1,0.1,0,100000000)F(0.1,0.1,2000000000,3)", 0, {}, &ls);
        EXPECT_TRUE(ls.aborted());
        EXPECT_GE(UTfindError("GU", GU_LSystem::GU_ERR_TOO_COMPLEX), 0);
        EXPECT_LT(out.numPoints(), 1000u);
    }
}

const GU_Detail *theLeaf = nullptr;
int theLeafCalls = 0;
float theLeafArgs[3];

const GU_Detail *leafLookup(char symbol, float a, float b, float c, void *)
{
    theLeafCalls++;
    theLeafArgs[0] = a;
    theLeafArgs[1] = b;
    theLeafArgs[2] = c;
    return symbol == 'J' ? theLeaf : nullptr;
}

// The leaf of the leaf tests: a triangle with corners at the origin, +Y
// and -Z, so that its placement shows the turtle's position, heading, up
// and scale.
void buildLeaf(GU_Detail &leaf)
{
    GEO_PrimPoly *tri = GU_PrimPoly::build(&leaf, 3, 0, 1);
    const UT_Vector4 corners[] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 3; i++)
        tri->getVertex(unsigned(i)).getPt()->setPos(corners[i]);
}

TEST_F(LSystemTest, LeavesAlignToTheTurtle)
{
    GU_Detail leaf;
    buildLeaf(leaf);
    theLeaf = &leaf;
    theLeafCalls = 0;
    GU_LSystem ls;
    ls.leafLookup = leafLookup;
    GU_Detail out;
    // After "+(90)" the heading is (1,0,0) and up stays (0,0,-1).
    ASSERT_EQ(buildFrom(out, "F+(90)J(2,0,7,8)K", 0, {}, &ls), 1);
    EXPECT_EQ(theLeafCalls, 2);
    EXPECT_EQ(theLeafArgs[0], GU_LSysExpr::theUnset) << "K gave no stamp values";
    ASSERT_EQ(out.numPrimitives(), 2u);
    const GB_PrimitiveGroup *g = out.primitiveGroups().find("lsysJ");
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->contains(out.primitive(0))) << "leaves go to the output first";
    const auto p = polyPoints(out, 0);
    expectPoint(p[0], 0, 0.1, 0);
    expectPoint(p[1], 2, 0.1, 0);  // +Y onto the heading, scaled by p1
    expectPoint(p[2], 0, 0.1, -2); // -Z onto up
    EXPECT_FALSE(out.primitiveGroups().find("__leafTransformGroup__"));
    theLeaf = nullptr;
}

// A leaf's p1 is a length value of the turtle: like the step of F it takes
// the random variation and, for a leaf made in a fractional last
// generation, the fraction under Continuous Length.
TEST_F(LSystemTest, LeavesScaleWithTheLengthValue)
{
    GU_Detail leaf;
    buildLeaf(leaf);
    theLeaf = &leaf;
    struct Case {
        const char *name;
        float randomScale;
        float generations;
        int continuousLength;
        const char *premise;
        std::vector<const char *> rules;
        float fraction;
    };
    const Case cases[] = {
        {"plain", 0, 0, 1, "J(2)", {}, 1},
        {"random", 0.5f, 0, 1, "J(2)", {}, 1},
        {"half generation", 0, 0.5f, 1, "A", {"A=J(2)"}, 0.5f},
        {"half generation, length not continuous", 0, 0.5f, 0, "A", {"A=J(2)"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_LSystem ls;
        ls.leafLookup = leafLookup;
        ls.randomSeed = 4;
        ls.randomScale = c.randomScale;
        ls.continuousLength = c.continuousLength;
        ls.continuousAngles = 0;
        ls.continuousWidth = 0;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, c.premise, c.generations, c.rules, &ls), 1);
        ASSERT_EQ(ls.symbols(), "J");
        const float variation = 1 + (ls.randomByte(0) - 50) * c.randomScale * 0.02f;
        if (c.randomScale != 0) {
            ASSERT_NE(ls.randomByte(0), 50) << "the case needs a byte that varies";
        }
        ASSERT_EQ(out.numPrimitives(), 1u);
        const auto p = polyPoints(out, 0);
        expectPoint(p[1], 0, 2 * variation * c.fraction, 0);
        expectPoint(p[2], 0, 0, -2 * variation * c.fraction);
    }
    theLeaf = nullptr;
}

// A colour map that answers its coordinates: red u, green v, blue 0.25.
void uvColour(float u, float v, float rgb[3], void *)
{
    rgb[0] = u;
    rgb[1] = v;
    rgb[2] = 0.25f;
}

// The colour of a face's vertex i.
UT_Vector3 vertexColour(const GU_Detail &d, unsigned prim, unsigned i)
{
    const int cd = d.findDiffuseAttribute(GEO_POINT_DICT);
    const auto *face = dynamic_cast<const GEO_Face *>(d.primitive(prim));
    if (cd < 0 || !face || int(i) >= face->getVertexCount())
        return UT_Vector3(-1, -1, -1);
    const float *c = face->getVertex(i).getPt()->getData().floatAt(cd);
    return UT_Vector3(c[0], c[1], c[2]);
}

// The centre of a mesh row: its ring of points averaged.
UT_Vector3 rowCentre(const GEO_Hull &mesh, unsigned row, unsigned sides)
{
    UT_Vector3 sum(0, 0, 0);
    for (unsigned k = 0; k < sides; k++) {
        const UT_Vector4 &p = mesh.getVertex(row * mesh.getNumCols() + k).getPt()->getPos();
        sum += UT_Vector3(p.x(), p.y(), p.z());
    }
    return sum * (1.0f / float(sides));
}

// Every point a branch or a polygon adds takes the map's colour at the
// turtle's (u, v); "'" and "#" add their increment or their parameter, and
// the coordinates follow "[" and "]" with the rest of the turtle. Tubes
// blend the colours of the branch's points along the path.
TEST_F(LSystemTest, ColourMapFollowsTheTurtlesCoordinates)
{
    struct Want {
        unsigned prim, vertex;
        float u, v;
    };
    {
        SCOPED_TRACE("skeleton");
        GU_LSystem ls;
        ls.colorLookup = uvColour;
        ls.uIncrement = 0.1f;
        ls.vIncrement = 0.1f;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "F'F'(0.3)F#F[#F]'F{.'.'.}", 0, {}, &ls), 1);
        ASSERT_EQ(out.numPrimitives(), 3u);
        const Want wants[] = {
            {0, 1, 0.0f, 0.0f}, {0, 2, 0.1f, 0.0f}, {0, 3, 0.4f, 0.0f},
            {0, 4, 0.4f, 0.1f}, {0, 5, 0.5f, 0.1f}, // the trunk; "]" took v back
            {1, 1, 0.4f, 0.2f},                     // the branch
            {2, 0, 0.5f, 0.1f}, {2, 1, 0.6f, 0.1f}, {2, 2, 0.7f, 0.1f}, // the polygon
        };
        for (const Want &w : wants) {
            SCOPED_TRACE(testing::Message() << "primitive " << w.prim << " vertex " << w.vertex);
            const UT_Vector3 c = vertexColour(out, w.prim, w.vertex);
            EXPECT_NEAR(c.x(), w.u, 1e-6);
            EXPECT_NEAR(c.y(), w.v, 1e-6);
            EXPECT_NEAR(c.z(), 0.25, 1e-6);
        }
    }
    {
        SCOPED_TRACE("tube");
        // Three points, one division: rows at s = 0, 0.5, 1, 1.5, 2 along
        // the points; from the second point on the colours are (0, 0) and
        // (0.1, 0), so rows 2, 3 and 4 read u 0, 0.05 and 0.1.
        GU_LSystem ls;
        ls.type = 1;
        ls.colorLookup = uvColour;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "F(0.1,0.1,1,3)'F(0.1,0.1,1,3)", 0, {}, &ls), 1);
        const auto *mesh = dynamic_cast<const GEO_Hull *>(out.primitive(0));
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->getNumRows(), 5u);
        const int cd = out.findDiffuseAttribute(GEO_POINT_DICT);
        ASSERT_GE(cd, 0);
        const float u[] = {0.0f, 0.05f, 0.1f};
        for (unsigned r = 2; r < 5; r++)
            for (unsigned k = 0; k < 3; k++) {
                const float *c =
                    mesh->getVertex(r * 3 + k).getPt()->getData().floatAt(cd);
                EXPECT_NEAR(c[0], u[r - 2], 1e-6) << "row " << r;
                EXPECT_NEAR(c[1], 0.0, 1e-6) << "row " << r;
                EXPECT_NEAR(c[2], 0.25, 1e-6) << "row " << r;
            }
    }
}

// With a texture each row has one more column that closes the seam: it
// stands on the first column with its normal and reads u 1; the others
// read u k / sides and v 1 - the path's v (the points' v grows by the
// vertical increment along the branch).
TEST_F(LSystemTest, TubeTextureClosesTheSeam)
{
    GU_LSystem ls;
    ls.type = 1;
    ls.tubeTexture = 1;
    GU_Detail out;
    ASSERT_EQ(buildFrom(out, "F(0.1,0.1,0,3)F(0.1,0.1,0,3)", 0, {}, &ls), 1);
    const auto *mesh = dynamic_cast<const GEO_Hull *>(out.primitive(0));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getNumRows(), 3u);
    ASSERT_EQ(mesh->getNumCols(), 4u);
    const int uv = out.findTextureAttribute(GEO_POINT_DICT);
    const int nml = out.findNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(uv, 0);
    ASSERT_GE(nml, 0);
    const float v[] = {1.0f, 0.9f, 0.8f};
    for (unsigned r = 0; r < 3; r++) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const GEO_Point *first = mesh->getVertex(r * 4).getPt();
        const GEO_Point *seam = mesh->getVertex(r * 4 + 3).getPt();
        for (unsigned k = 0; k < 3; k++) {
            const float *t = mesh->getVertex(r * 4 + k).getPt()->getData().floatAt(uv);
            EXPECT_NEAR(t[0], k / 3.0, 1e-6) << "column " << k;
            EXPECT_NEAR(t[1], v[r], 1e-6) << "column " << k;
        }
        const float *t = seam->getData().floatAt(uv);
        EXPECT_EQ(t[0], 1.0f);
        EXPECT_EQ(t[1], first->getData().floatAt(uv)[1]);
        EXPECT_EQ(seam->getPos(), first->getPos());
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(seam->getData().floatAt(nml)[a], first->getData().floatAt(nml)[a]);
    }
}

// Branch blending inserts two points into each branch but the trunk: the
// first at P0 + D len b (D the parent's direction through the junction,
// here +Y; len the first segment, 0.1), the second, blending with 0.5
// (-0.5 for a negative b), at P0 + D (0.1 |b|) (+-0.5), so at 0.05 b. The
// tube rows pass through the branch's points.
TEST_F(LSystemTest, BranchBlendingLeavesAlongTheParent)
{
    const double a = 28 * M_PI / 180;
    const float blends[] = {0.6f, -0.6f, 0.0f};
    for (float b : blends) {
        SCOPED_TRACE(b);
        GU_LSystem ls;
        ls.type = 1;
        ls.branchBlend = b;
        GU_Detail out;
        ASSERT_EQ(buildFrom(out, "F(0.1,0.1,0,4)[+F(0.1,0.1,0,4)]F(0.1,0.1,0,4)", 0, {}, &ls),
                  1);
        ASSERT_EQ(out.numPrimitives(), 4u);
        const auto *trunk = dynamic_cast<const GEO_Hull *>(out.primitive(0));
        const auto *branch = dynamic_cast<const GEO_Hull *>(out.primitive(2));
        ASSERT_TRUE(trunk && branch);
        EXPECT_EQ(trunk->getNumRows(), 3u) << "the trunk is not blended";
        std::vector<UT_Vector3> want = {UT_Vector3(0, 0.1f, 0)};
        if (b != 0.0f) {
            want.emplace_back(0, 0.1f + 0.05f * b, 0);
            want.emplace_back(0, 0.1f + 0.1f * b, 0);
        }
        want.emplace_back(float(0.1 * std::sin(a)), float(0.1 + 0.1 * std::cos(a)), 0);
        ASSERT_EQ(branch->getNumRows(), unsigned(want.size()));
        for (unsigned r = 0; r < want.size(); r++) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            const UT_Vector3 c = rowCentre(*branch, r, 4);
            EXPECT_NEAR(c.x(), want[r].x(), 1e-5);
            EXPECT_NEAR(c.y(), want[r].y(), 1e-5);
            EXPECT_NEAR(c.z(), want[r].z(), 1e-5);
        }
    }
}

// Polls seen while the branch paths are smoothed; the poll numbered
// theBlendStopAt (from 1) marks the run as interrupted.
int theBlendPolls = 0;
int theBlendStopAt = 0;
void countBlendPolls(UT_Interrupt *me, int code, const char *)
{
    const char *label = me->getActiveLabel();
    if (code != UT_INTERRUPT_POLL || !label ||
        std::string(label) != "Calculating smooth branch paths")
        return;
    if (++theBlendPolls == theBlendStopAt)
        me->interrupt(0);
}

// A trunk with 300 branches is 301 primitives: blending polls before
// primitives 0 and 256, and a stop at the second poll cancels the tubes
// and leaves the output untouched: its colour stays although no colour
// map is set, and no texture is added although tubes are textured.
TEST_F(LSystemTest, BranchBlendingPollsEvery256Primitives)
{
    std::string premise = "F";
    for (int i = 0; i < 300; i++)
        premise += "[+F]";
    for (int stopAt : {0, 2}) {
        SCOPED_TRACE(stopAt);
        UT_Interrupt irq;
        irq.setEnabled(1, 0);
        irq.setCallback(countBlendPolls);
        theBlendPolls = 0;
        theBlendStopAt = stopAt;
        GU_LSystem ls;
        ls.type = 1;
        ls.branchBlend = 0.5f;
        ls.tubeTexture = 1;
        ls.interrupt = &irq;
        GU_Detail out;
        ASSERT_GE(out.addDiffuseAttribute(GEO_POINT_DICT), 0);
        buildFrom(out, premise.c_str(), 0, {}, &ls);
        irq.setCallback(nullptr);
        EXPECT_EQ(theBlendPolls, 2);
        const bool hasColour = out.findDiffuseAttribute(GEO_POINT_DICT) >= 0;
        const bool hasTexture = out.findTextureAttribute(GEO_POINT_DICT) >= 0;
        if (stopAt) {
            EXPECT_EQ(out.numPrimitives(), 0u);
            EXPECT_TRUE(hasColour);
            EXPECT_FALSE(hasTexture);
        } else {
            EXPECT_GT(out.numPrimitives(), 300u);
            EXPECT_FALSE(hasColour);
            EXPECT_TRUE(hasTexture);
        }
    }
}

// Polls seen while deriving; the poll numbered theDerivePollStop (from 1)
// interrupts.
int theDerivePolls = 0;
int theDerivePollStop = 0;
void countDerivePolls(UT_Interrupt *me, int code, const char *)
{
    const char *label = me->getActiveLabel();
    if (code != UT_INTERRUPT_POLL || !label ||
        std::string(label).compare(0, 20, "Deriving generation ") != 0)
        return;
    if (++theDerivePolls == theDerivePollStop)
        me->interrupt(0);
}

// The derivation polls at every 256th symbol, whether a rule rewrites it
// or not: "A", 599 "F" and "A" poll at symbols 0, 256 and 512; a stop at
// the second poll leaves the last A unrewritten.
TEST_F(LSystemTest, DerivationPollsEvery256Symbols)
{
    const std::string premise = "A" + std::string(599, 'F') + "A";
    struct Case {
        int stopAt;
        int polls;
        char last;
    } cases[] = {{0, 3, 'B'}, {2, 2, 'A'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stopAt);
        UT_Interrupt irq;
        irq.setEnabled(1, 0);
        irq.setCallback(countDerivePolls);
        theDerivePolls = 0;
        theDerivePollStop = c.stopAt;
        GU_LSystem ls;
        ls.interrupt = &irq;
        ls.generations = 1;
        ls.premise = premise;
        ls.addRule("A=B");
        const int n = ls.derive(ls.parseRules());
        irq.setCallback(nullptr);
        EXPECT_EQ(theDerivePolls, c.polls);
        ASSERT_EQ(n, 601);
        EXPECT_EQ(ls.symbols()[0], 'B');
        EXPECT_EQ(ls.symbols()[600], c.last);
        EXPECT_EQ(ls.symbols().substr(1, 599), std::string(599, 'F'));
        // Symbols the walk passed aged by one, the rest kept their age.
        EXPECT_EQ(ls.age(1), 2);
        EXPECT_EQ(ls.age(600), 1);
        EXPECT_EQ(ls.age(400), c.stopAt ? 1 : 2);
    }
}

// Polls and scopes seen while deriving with a rule that needs the
// position: the derivation's own polls under its label, and the position
// runs of the turtle, each its own nested scope "Building Geometry for 1
// Generations"; the poll numbered theTurtlePollStop (from 1) of those runs
// interrupts.
int theTurtleScopes = 0;
int theTurtlePolls = 0;
int theTurtlePollStop = 0;
void countTurtlePolls(UT_Interrupt *me, int code, const char *label)
{
    const std::string building = "Building Geometry for 1 Generations";
    if (code == UT_INTERRUPT_PUSH && label && building == label)
        theTurtleScopes++;
    const char *active = me->getActiveLabel();
    if (code == UT_INTERRUPT_POLL && active && building == active &&
        ++theTurtlePolls == theTurtlePollStop)
        me->interrupt(0);
    countDerivePolls(me, code, label);
}

// Each position query is a turtle walk: its scope opens inside the
// derivation's (a nested scope polls once as it opens) and it polls before
// its first symbol and every 256th, while the derivation keeps its own
// three polls at symbols 0, 256 and 512. The walk for the first A covers
// nothing (1 poll); the walk for the last A covers 600 symbols (the opening
// poll, then 0, 256 and 512). A stop at that walk's first symbol poll (the
// third) ends it where it starts, at the origin: the last A, which needs
// y > 0 and would stand at y = 59.9, stays.
TEST_F(LSystemTest, PositionQueriesAreWalksWithTheirOwnScopeAndPolls)
{
    const std::string premise = "A" + std::string(599, 'F') + "A";
    struct Case {
        int stopAt;
        int turtlePolls;
        char last;
    } cases[] = {{0, 5, 'B'}, {3, 3, 'A'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stopAt);
        UT_Interrupt irq;
        irq.setEnabled(1, 0);
        irq.setCallback(countTurtlePolls);
        theTurtleScopes = theTurtlePolls = theDerivePolls = 0;
        theTurtlePollStop = c.stopAt;
        theDerivePollStop = 0;
        GU_LSystem ls;
        ls.interrupt = &irq;
        ls.generations = 1;
        ls.premise = premise;
        ls.addRule("A:y>0=B");
        const int n = ls.derive(ls.parseRules());
        irq.setCallback(nullptr);
        ASSERT_EQ(n, 601);
        // One walk for each A: the first one has nothing before it.
        EXPECT_EQ(theTurtleScopes, 2);
        EXPECT_EQ(theTurtlePolls, c.turtlePolls);
        EXPECT_EQ(theDerivePolls, 3);
        EXPECT_EQ(ls.symbols()[0], 'A');
        EXPECT_EQ(ls.symbols()[600], c.last);
    }
}

TEST_F(LSystemTest, ConditionsSeeThePosition)
{
    GU_LSystem ls;
    ls.generations = 1;
    ls.premise = "FFA[FA]+FA";
    ls.addRule("A:y>0.29=B");
    ls.derive(ls.parseRules());
    // The A at the top of the trunk (y 0.2) stays; the one in the branch
    // (y 0.3) changes; the one after the closed branch starts again from
    // the trunk (y 0.2 + 0.1 cos 28 = 0.288) and stays.
    EXPECT_EQ(ls.symbols(), "FFA[FB]+FA");
}

} // namespace

namespace {

// Random texts over every operator, unary signs, the angle functions, min
// and max, unknown calls and parenthesised groups: each value against the
// transcription (a fixed seed, so a failure repeats).
TEST_F(LSystemTest, RandomTextsMatchTheTranscription)
{
    std::mt19937 rng(777);
    const char *atoms[] = {"1", "2", "0", "3.5", "a", "b", "c", ".5", "10"};
    const char *ops[] = {"+", "-", "*", "/", "^", "%", "<", ">", "=", "==", "<=", ">=", "!=", "&", "|", "!"};
    const char *funcs[] = {"sin(", "cos(", "min(", "max(", "foo(", "(", "acos(", "asin("};
    std::function<std::string(int)> gen = [&](int d) -> std::string {
        int r = int(rng() % 10);
        if (d > 3 || r < 3) {
            std::string s;
            int u = int(rng() % 6);
            if (u == 0) s = "-";
            else if (u == 1) s = "!";
            return s + atoms[rng() % 9];
        }
        if (r < 7)
            return gen(d + 1) + ops[rng() % 16] + gen(d + 1);
        const char *f = funcs[rng() % 8];
        std::string s = std::string(f) + gen(d + 1);
        if (!strcmp(f, "min(") || !strcmp(f, "max("))
            s += "," + gen(d + 1);
        return s + ")";
    };
    std::vector<std::string> texts;
    std::string req;
    for (int i = 0; i < 3000; i++) {
        texts.push_back(gen(0));
        req += "expr\t" + texts.back() + "\n";
    }
    const auto ref = runReference(req);
    ASSERT_EQ(ref.size(), texts.size());
    int bad = 0;
    for (size_t i = 0; i < texts.size(); i++) {
        GU_LSysExpr e;
        e.variable('a') = 1;
        e.variable('b') = 2;
        e.variable('c') = 3;
        std::string t = texts[i];
        const float v = e.evaluate(&t[0]);
        const double w = std::stod(ref[i][0]);
        bool ok = (std::isnan(w) && std::isnan(v)) || (std::isinf(w) && v == w) ||
                  std::fabs(v - w) <= 1e-4 * std::max(1.0, std::fabs(w));
        if (!ok && bad++ < 30)
            ADD_FAILURE() << texts[i] << " got " << v << " ref " << w;
    }
    EXPECT_EQ(bad, 0);
}
} // namespace

namespace {

// in(x,y,z) sums the densities of the metaball primitives at the point and
// answers 1 from a sum of 1 on; other primitives do not count, and without
// geometry it is 0. At a ball's centre its density is its weight.
TEST_F(LSystemTest, InsideSumsTheMetaballDensities)
{
    GU_Detail geo;
    GU_MetaBallParms parms;
    parms.gdp = &geo;
    parms.weight = 0.5f;
    ASSERT_NE(GU_PrimMetaBall::build(parms, "wyvill"), nullptr);
    GU_PrimPoly::build(&geo, 3, 1, 1);
    GU_LSysExpr e;
    const struct {
        const char *text;
        float alone, paired;  // one ball of weight 0.5; two of them
    } cases[] = {
        {"in(0,0,0)", 0, 1},    // 0.5 alone, exactly 1 together
        {"in(5,0,0)", 0, 0},    // outside both
        {"in(0,0)", 0, 0},      // a missing comma
    };
    for (int balls : {1, 2}) {
        if (balls == 2) {
            ASSERT_NE(GU_PrimMetaBall::build(parms, "wyvill"), nullptr);
        }
        e.metaGeometry = &geo;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.text) + (balls == 2 ? " two balls" : " one ball"));
            std::string text = c.text;
            EXPECT_EQ(e.evaluate(&text[0]), balls == 2 ? c.paired : c.alone);
        }
    }
    e.metaGeometry = nullptr;
    std::string text = "in(0,0,0)";
    EXPECT_EQ(e.evaluate(&text[0]), 0.0f);
}

} // namespace
