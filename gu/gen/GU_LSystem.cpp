/*
 * Grows a string of symbols by rewriting rules, then walks a turtle over it to build skeleton
 * curves, polygons, stamped leaves and tubes. generate() runs parseRules, derive and interpret, in
 * that order. A generation swaps the string into a read-only copy and writes the new one from it;
 * symbols, parameters, ages and random bytes are parallel arrays under one index. Rules that use
 * x, y or z make derive run the same turtle in position mode over what is already written. Drawing
 * collects in myWork, which finishGeometry turns into output, while leaves go straight to output.
 * Failures set myAborted, which the main loops test.
 */
#include "gu/gen/GU_LSystem.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Floor.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_Vector4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

const float thePi = 3.14159265358979323846f;
// One 180th times pi: 90 degrees become about 1.5708 radians.
const float theDegToRad = 0.0055555557f * thePi;
// Bytes one symbol takes over all buffers: the string and its copy, the
// position scratch, the age, the random byte and both sets of parameters.
const size_t theBytesPerSymbol =
    3 + sizeof(int) + 1 + 2 * GU_LSysSymbols::theParms * sizeof(float);
// Names of two short-lived groups: the first selects a single closed face of the work detail for
// merging, the second the primitives of the leaf just merged into the output. Both are destroyed
// after use, so neither name reaches the result.
const char *const theCopyGroup = "_GU_LSYS_COPY_";
const char *const theLeafGroup = "__leafTransformGroup__";

// Compares characters directly: std::isspace depends on the locale and is undefined for negative
// char values, which bytes above 127 become where char is signed.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A null pointer gives an empty string. The expression reader requires text without whitespace, so
// the premise and the rules pass through here before anything else looks at them.
std::string stripSpace(const char *text)
{
    std::string s;
    for (const char *p = text; p && *p; p++)
        if (!isSpace(*p))
            s.push_back(*p);
    return s;
}

// "Deriving generation %g of %g": whole numbers below a million (every
// generation but a fractional last one) are written without the formatter,
// which would cost more than rewriting a small plant.
void generationLabel(char *buf, size_t size, float g, float of)
{
    // The limit of a million is where %g changes to exponent form (1000000 prints as 1e+06), which
    // the short path could not match. NaN differs from itself and infinity fails the range test,
    // so both go to the formatter and never reach the cast to int.
    auto whole = [](float v) { return v == std::floor(v) && std::fabs(v) < 1e6f; };
    if (!whole(g) || !whole(of) || size < 64) {
        std::snprintf(buf, size, "Deriving generation %g of %g", double(g), double(of));
        return;
    }
    static const char head[] = "Deriving generation ";
    char *p = buf;
    std::memcpy(p, head, sizeof(head) - 1);
    p += sizeof(head) - 1;
    // Both numbers have at most seven digits and size is at least 64, so
    // the conversions always fit; the bounds leave room for " of " and '\0'.
    p = std::to_chars(p, buf + size - 5, int(g)).ptr;
    for (char c : {' ', 'o', 'f', ' '})
        *p++ = c;
    p = std::to_chars(p, buf + size - 1, int(of)).ptr;
    *p = '\0';
}

// A plain character search: any x, y or z in the text counts, even one that names a symbol
// parameter. Such a false hit costs a turtle run, and the position then replaces that parameter's
// value.
bool mentionsPosition(const std::string &s)
{
    return s.find_first_of("xyz") != std::string::npos;
}

// The symbol at pos and up to five one-letter names written after it as
// "(a,b,...)"; the names are read at every second position after "(".
std::string readNamed(const std::string &s, size_t pos)
{
    // For "A(i,j)" the result is "Aij": the symbol comes first and the name of parameter k stands
    // at index k, which is how the binding loops read it. The result is empty when pos lies past
    // the end.
    std::string r;
    if (pos >= s.size())
        return r;
    r.push_back(s[pos]);
    size_t p = pos + 1;
    if (p < s.size() && s[p] == '(') {
        p++;
        // Six characters are the symbol and five names, as many as there are parameter arrays.
        // Without this bound a longer list would index past those arrays when the names are bound.
        while (p < s.size() && s[p] != ')' && r.size() < 6) {
            r.push_back(s[p]);
            if (p + 1 >= s.size() || s[p + 1] != ',')
                break;
            p += 2;
        }
    }
    return r;
}

// Normalising as the geometry code does: unchanged when the squared length
// is at most the smallest normal float or exactly 1.
void normalizeVec(UT_Vector3 &v)
{
    // The test on the squared length also keeps a zero vector away from the division; it comes
    // back as zero, so callers can't rely on a unit result.
    const float l2 = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    if (l2 > FLT_MIN && l2 != 1.0f)
        v *= 1.0f / std::sqrt(l2);
}

float lengthOf(const UT_Vector3 &v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
}

UT_Vector3 crossOf(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                      a.x() * b.y() - a.y() * b.x());
}

// Drops the fourth coordinate without dividing by it, so the point must have w equal to 1, as the
// points placed in this code do.
UT_Vector3 pos3(const GEO_Point *p)
{
    const UT_Vector4 &v = p->getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

// Rotates two vectors within the plane they span. At 90 degrees a becomes -b and b becomes the old
// a.
void rotatePair(UT_Vector3 &a, UT_Vector3 &b, float degrees)
{
    const float r = degrees * theDegToRad;
    const float c = std::cos(r), s = std::sin(r);
    // Both results need both old values; without the copies b would be computed from the a already
    // rotated.
    const UT_Vector3 a0 = a, b0 = b;
    a = a0 * c - b0 * s;
    b = b0 * c + a0 * s;
}

// Turn: H' = H c - L s, L' = L c + H s.
void turn(GU_LSysTurtle &t, float a) { rotatePair(t.H, t.L, a); }
// Pitch: H' = H c + U s, U' = U c - H s.
void pitch(GU_LSysTurtle &t, float a) { rotatePair(t.H, t.U, -a); }
// Roll: L' = L c + U s, U' = U c - L s.
void roll(GU_LSysTurtle &t, float a) { rotatePair(t.L, t.U, -a); }

UT_Vector3 bezier(const UT_Vector3 &b0, const UT_Vector3 &b1, const UT_Vector3 &b2,
                  const UT_Vector3 &b3, float f)
{
    // Repeated linear interpolation between the four control points: three points, then two, then
    // one. f = 0 gives b0 and f = 1 gives b3.
    const UT_Vector3 a = b0 + (b1 - b0) * f, b = b1 + (b2 - b1) * f, c = b2 + (b3 - b2) * f;
    const UT_Vector3 d = a + (b - a) * f, e = b + (c - b) * f;
    return d + (e - d) * f;
}

// The derivative of bezier() at f, not normalised: at f = 0 it is three times b1 - b0. It is zero
// when all control points coincide, so the caller must handle segments without length.
UT_Vector3 bezierTangent(const UT_Vector3 &b0, const UT_Vector3 &b1, const UT_Vector3 &b2,
                         const UT_Vector3 &b3, float f)
{
    const float g = 1.0f - f;
    return (b1 - b0) * (3 * g * g) + (b2 - b1) * (6 * g * f) + (b3 - b2) * (3 * f * f);
}

} // namespace

GU_LSystem::GU_LSystem()
{
    // The stack keeps at least one turtle, so indexing it with myTop = 0 is valid before any
    // symbol is read.
    myStack.resize(1);
}

GU_LSystem::~GU_LSystem() = default;

// --- Rules ------------------------------------------------------------------

void GU_LSystem::clearRules() { myRules.clear(); }

// Stores the text alone; splitting waits for parseRules, which starts again from source on each
// run. Null or empty text and rules beyond theMaxRules are dropped without an error.
void GU_LSystem::addRule(const char *text)
{
    if (!text || !*text || int(myRules.size()) >= theMaxRules)
        return;
    GU_LSysRule r;
    r.source = text;
    myRules.push_back(std::move(r));
}

// A linear congruential generator whose unsigned arithmetic wraps modulo 2 to the 32nd by
// definition. The same two constants stand in fillRandomBytes and in the '~' symbol. The copy in
// fillRandomBytes has to match, or the stepwise and the bulk path would yield different sequences.
unsigned GU_LSystem::nextSeed()
{
    mySeed = mySeed * 1664525u + 1013904223u;
    return mySeed;
}

namespace {
// The float in [0, 1) whose mantissa is the low 23 bits of seed.
float unitFromSeed(unsigned seed)
{
    // The exponent bits of 1.0 with the low bits of the seed as mantissa give a float in [1, 2).
    // With 0x400000 as the low bits this is 1.5, hence 0.5 after the subtraction.
    const unsigned bits = 0x3f800000u | (seed & 0x7fffffu);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

// Bends the heading towards (w > 0) or away from the vertical by an angle
// that grows with the heading's slope and w (degrees per unit).
void applyTropism(GU_LSysTurtle &t, float w)
{
    // A heading that is already vertical has no sideways direction to bend along. Leaving here
    // also keeps the horizontal length used as a divisor below away from zero.
    if (w == 0.0f || (std::fabs(t.H.x()) < 0.0001f && std::fabs(t.H.z()) < 0.0001f))
        return;
    const float len = lengthOf(t.H);
    if (!(len > 0.0f))
        return;
    // Angle between the heading and the vertical axis, whichever way it points, so at most 90
    // degrees. Rounding can push the quotient just above 1, where acos would return NaN.
    const float a = std::acos(std::min(1.0f, std::fabs(t.H.y()) / len));
    // For a horizontal heading a is 1.5708, so w = 20 degrees gives phi = 0.349 * 1.5708 = 0.548
    // radians, about 31 degrees. The nearer the heading is to vertical, the smaller the bend.
    const float phi = a * (w * thePi / 180.0f);
    const float theta = std::acos(std::max(-1.0f, std::min(1.0f, t.H.y() / len)));
    // The rotation would carry the heading past straight up (w > 0) or straight down (w < 0). It
    // is set to the vertical instead, keeping its length, and the other two axes are flattened
    // into the horizontal plane.
    if ((w > 0 && theta < phi) || (w < 0 && theta > phi + thePi)) {
        t.H = UT_Vector3(0, w > 0 ? len : -len, 0);
        t.L.y() = 0;
        t.U.y() = 0;
        normalizeVec(t.L);
        normalizeVec(t.U);
        return;
    }
    // Turn about Y so that H lies in the XY plane, rotate about Z
    // by phi, turn back.
    const float hxz = std::sqrt(t.H.x() * t.H.x() + t.H.z() * t.H.z());
    // Cosine and sine of the heading's compass direction, taken from its components without
    // calling a trigonometric function.
    const float cb = t.H.x() / hxz, sb = t.H.z() / hxz;
    const float cp = std::cos(phi), sp = std::sin(phi);
    // All three axes get the same rotation, which keeps the angles between them. The new x, y and
    // z are computed from locals before e is overwritten.
    for (UT_Vector3 *vec : {&t.H, &t.L, &t.U}) {
        UT_Vector3 &e = *vec;
        const float x1 = e.x() * cb + e.z() * sb, z1 = -e.x() * sb + e.z() * cb;
        const float y1 = e.y();
        const float x2 = x1 * cp - y1 * sp, y2 = x1 * sp + y1 * cp;
        e = UT_Vector3(x2 * cb - z1 * sb, y2, x2 * sb + z1 * cb);
    }
}

// Turns the heading towards the point v[0..2] (when orient) and levels
// the turtle's left vector.
void orientTurtle(GU_LSysTurtle &t, const float v[5], bool orient)
{
    // Without a full target the heading stays as it is and the code below only levels the left
    // vector.
    if (orient) {
        UT_Vector3 dir = UT_Vector3(v[0], v[1], v[2]) - t.position;
        normalizeVec(dir);
        UT_Quaternion q;
        // The shortest rotation from the present heading to the target direction. Left and up are
        // carried along with the same matrix, so the frame turns as a whole.
        q.fromTwoVectors(t.H, dir);
        UT_Matrix3 m;
        q.getRotationMatrix(m);
        t.H *= m;
        t.L *= m;
        t.U *= m;
    }
    // Lies in the horizontal plane and is perpendicular to the heading: the dot product is H.z*H.x
    // - H.x*H.z = 0. Up is then rebuilt from the heading and this vector.
    UT_Vector3 l(t.H.z(), 0, -t.H.x());
    normalizeVec(l);
    t.L = l;
    t.U = crossOf(t.H, t.L);
}

} // namespace

// Advances the shared seed by one step and returns a whole number from 0 to 99, which fits in a
// signed char.
int GU_LSystem::nextRandomByte()
{
    return int(unitFromSeed(nextSeed()) * 100.0f);
}

// Writes what n calls of nextRandomByte would return and leaves the seed where they would leave
// it, so plain and parsed successors consume the sequence alike. With n of zero or less nothing is
// written and the seed stays.
void GU_LSystem::fillRandomBytes(signed char *out, int n)
{
    // Rules and premises are at most a few thousand symbols: longer runs
    // go in chunks of the table's length.
    const int theChunk = 4096;
    while (n > 0) {
        const int m = std::min(n, theChunk);
        // The tables hold the factors that jump k + 1 steps ahead in one go: for k = 1 the seed
        // becomes seed * a * a + (c * a + c). They do not depend on the seed, so they are kept
        // between calls and extended from their last entry when a longer run comes.
        if (int(myJumpMul.size()) < m) {
            unsigned mul = myJumpMul.empty() ? 1u : myJumpMul.back();
            unsigned add = myJumpAdd.empty() ? 0u : myJumpAdd.back();
            for (int k = int(myJumpMul.size()); k < m; k++) {
                mul *= 1664525u;
                add = add * 1664525u + 1013904223u;
                myJumpMul.push_back(mul);
                myJumpAdd.push_back(add);
            }
        }
        // All values are computed from the seed at the start of the chunk, so no iteration depends
        // on the one before it.
        const unsigned seed = mySeed;
        const unsigned *mul = myJumpMul.data(), *add = myJumpAdd.data();
        for (int k = 0; k < m; k++)
            out[k] = static_cast<signed char>(int(unitFromSeed(seed * mul[k] + add[k]) * 100.0f));
        // The last table entry jumps over the whole chunk; the next chunk or single draw continues
        // from there.
        mySeed = seed * mul[m - 1] + add[m - 1];
        out += m;
        n -= m;
    }
}

// Doubles the symbol capacity until it is strictly greater than needed. On failure the capacity
// stays at the last size that fitted, and the caller reports the error.
bool GU_LSystem::growTo(int needed)
{
    while (myCapacity <= needed) {
        // Widened to size_t before doubling, so the test against the int range sees the true value
        // and the cast back to int cannot overflow.
        const size_t next = size_t(myCapacity) * 2;
        if (next > size_t(INT_MAX) / 2 || next * theBytesPerSymbol > symbolBudget)
            return false;
        myCapacity = int(next);
    }
    return true;
}

// Prepares everything for one run: expression variables, premise and split rules. Returns the
// number of premise symbols; on a premise that is too long or too large it sets myAborted and
// returns 0. A rule that is too long is reported and skipped without aborting.
int GU_LSystem::parseRules()
{
    myAborted = false;
    myInterrupted = false;
    myExpr.picture = picture;
    myExpr.metaGeometry = metaGeometry;
    myExpr.channelLookup = channelLookup;
    myExpr.callbackData = callbackData;

    // Fixed for the whole run. The remaining variables 't', 'g', 'x', 'y' and 'z' start at 0 here
    // and are overwritten by derive as it goes.
    myExpr.variable('a') = angle;
    myExpr.variable('b') = b;
    myExpr.variable('c') = c;
    myExpr.variable('d') = d;
    myExpr.variable('g') = 0;
    myExpr.variable('t') = 0;
    myExpr.variable('T') = gravity;
    myExpr.variable('x') = myExpr.variable('y') = myExpr.variable('z') = 0;
    myExpr.variable('*') = 1.0f;
    myExpr.variable('"') = myExpr.variable('_') = stepScale;
    myExpr.variable('!') = myExpr.variable('?') = thicknessScale;
    myExpr.variable(';') = myExpr.variable('@') = angleScale;
    myExpr.variable('\'') = uIncrement;
    myExpr.variable('#') = vIncrement;

    premise = stripSpace(premise.c_str());
    myStr.clear();
    myAges.clear();
    myRandom.clear();
    int count = 0;
    if (int(premise.size()) > theMaxRuleText) {
        UTaddError("GU", GU_ERR_TOO_COMPLEX);
        myAborted = true;
    } else {
        // Evaluation writes NUL bytes into its text while it works, so it gets a copy and the
        // premise stays untouched.
        std::string text = premise;
        // The most symbols the byte budget allows at 48 bytes a symbol where int and float take
        // four bytes: a budget of 4800 bytes gives 100. The second bound keeps later sums of
        // lengths within int.
        const int limit = int(std::min<size_t>(symbolBudget / theBytesPerSymbol, INT_MAX / 4));
        count = myExpr.parseSymbols(&text[0], myStr, limit);
        if (count < 0 || !growTo(count)) {
            UTaddError("GU", GU_ERR_TOO_COMPLEX);
            myAborted = true;
            myStr.clear();
            count = 0;
        }
    }
    // True while no symbol of the string carries a parameter. The parameter arrays then need not
    // be filled during the derivation, and writeOutParms fills them when the first reader or
    // parametric successor appears.
    myPlainParms = true;
    for (const auto &p : myStr.parms)
        for (float v : p)
            if (v != GU_LSysExpr::theUnset)
                myPlainParms = false;
    // Reseeded on each run, and the premise draws first, one byte a symbol in order. With
    // unchanged rules the same seed therefore grows the same plant.
    mySeed = unsigned(randomSeed);
    for (int i = 0; i < count; i++) {
        myRandom.push_back(static_cast<signed char>(nextRandomByte()));
        myAges.push_back(1);
    }

    // The fields are reset before the checks below, so a rule that is skipped has parsed false and
    // holds nothing of an earlier run.
    for (GU_LSysRule &r : myRules) {
        r.parsed = false;
        r.successor.clear();
        r.condition.clear();
        r.probability.clear();
        r.hasCondition = r.hasProbability = r.needsPosition = false;
        r.predecessor.clear();
        r.leftContext.clear();
        r.rightContext.clear();
        std::string text = stripSpace(r.source.c_str());
        if (int(text.size()) > theMaxRuleText) {
            UTaddError("GU", GU_ERR_TOO_COMPLEX);
            continue;
        }
        for (size_t p = text.find("->"); p != std::string::npos; p = text.find("->", p))
            text.replace(p, 2, "=");
        // The last equals sign divides the rule because a condition may hold others.
        // "A(i):i>=2->B" has become "A(i):i>=2=B", which splits into "A(i):i>=2" and "B". Without
        // any equals sign the rule stays unparsed and is ignored.
        const size_t eq = text.rfind('=');
        if (eq == std::string::npos)
            continue;
        std::string left = text.substr(0, eq), right = text.substr(eq + 1);
        // The condition has to be cut off before '<' and '>' are searched below; otherwise the
        // comparison in "A:g>2" would be taken for a right context.
        const size_t colon = left.find(':');
        if (colon != std::string::npos) {
            r.condition = left.substr(colon + 1);
            r.hasCondition = true;
            left.resize(colon);
            if (mentionsPosition(r.condition))
                r.needsPosition = true;
        }
        // x, y or z inside the parentheses of the successor.
        int depth = 0;
        for (char ch : right) {
            if (ch == '(')
                depth++;
            else if (ch == ')')
                depth--;
            else if (depth > 0 && (ch == 'x' || ch == 'y' || ch == 'z'))
                r.needsPosition = true;
        }
        // With "L<P" the name before the sign is the left context and the one after it the
        // predecessor. Without the sign the predecessor begins the text.
        const size_t lt = left.find('<');
        if (lt != std::string::npos) {
            r.leftContext = readNamed(left, 0);
            r.predecessor = readNamed(left, lt + 1);
        } else {
            r.predecessor = readNamed(left, 0);
        }
        const size_t gt = left.find('>');
        if (gt != std::string::npos)
            r.rightContext = readNamed(left, gt + 1);
        const size_t pc = right.find(':');
        if (pc != std::string::npos) {
            r.probability = right.substr(pc + 1);
            r.hasProbability = true;
            right.resize(pc);
            if (mentionsPosition(r.probability))
                r.needsPosition = true;
        }
        r.successor = right;
        r.parsed = true;
        r.plain.clear();
        // Without a parenthesis the successor is the same at each use, so it is split into symbols
        // once here and later copied as a block. The others are parsed anew at each use, since
        // their parameters may depend on variables.
        r.plainSuccessor = right.find('(') == std::string::npos;
        // Places in the successor, or -1 for none: the first symbol outside brackets that repeats
        // the predecessor, which continues its age, and the first '%', which cuts the branch.
        r.plainContinued = r.plainCut = -1;
        if (r.plainSuccessor) {
            int depth = 0;
            for (char ch : right) {
                const int k = r.plain.size();
                if (ch == '[')
                    depth++;
                else if (ch == ']')
                    depth--;
                if (r.plainContinued < 0 && depth == 0 && !r.predecessor.empty() &&
                    ch == r.predecessor[0])
                    r.plainContinued = k;
                if (ch == '%' && r.plainCut < 0)
                    r.plainCut = k;
                r.plain.symbols.push_back(ch);
                for (auto &p : r.plain.parms)
                    p.push_back(GU_LSysExpr::theUnset);
            }
        }
    }
    return count;
}

// --- Derivation -------------------------------------------------------------

void GU_LSystem::bindParameters(const std::string &names, int index)
{
    // Parameters of the symbol before this generation (at index in the
    // copy taken when the generation started).
    for (size_t k = 1; k < names.size() && k <= size_t(GU_LSysSymbols::theParms); k++) {
        // When the previous string was plain its parameter arrays may hold stale values, so they
        // are not read. A parameter that was not given reaches expressions as 0, not as the unset
        // marker.
        const float v =
            myPrevPlain ? GU_LSysExpr::theUnset : myPrevious.parms[k - 1][size_t(index)];
        myExpr.variable(static_cast<unsigned char>(names[k])) =
            v == GU_LSysExpr::theUnset ? 0.0f : v;
    }
}

// Both neighbours are looked up in the copy from before this generation, so what has been
// rewritten further left does not influence the match. On success the neighbours' parameters are
// bound to the names in the rule; on failure some may already have been bound.
bool GU_LSystem::contextMatches(const GU_LSysRule &rule, int i, int j)
{
    const std::string &prev = myPrevious.symbols;
    // Symbols listed in contextIgnore are stepped over as if they were absent from the string.
    auto ignored = [&](char ch) { return contextIgnore.find(ch) != std::string::npos; };
    if (!rule.leftContext.empty()) {
        int pd = 0, bd = 0, found = -1;
        for (int k = j - 1; k >= 0; k--) {
            const char ch = prev[size_t(k)];
            if (ch == ')')
                pd++;
            else if (ch == '(')
                pd--;
            else if (ch == ']')
                bd++;
            else if (ch == '[')
                bd--;
            else if (pd == 0 && bd == 0 && !ignored(ch)) {
                found = k;
                break;
            }
        }
        if (found < 0 || prev[size_t(found)] != rule.leftContext[0])
            return false;
        // Index 0 holds the symbol itself, so name k reads parameter array k - 1.
        for (size_t k = 1; k < rule.leftContext.size(); k++) {
            const float v =
                myPrevPlain ? GU_LSysExpr::theUnset : myPrevious.parms[k - 1][size_t(found)];
            myExpr.variable(static_cast<unsigned char>(rule.leftContext[k])) =
                v == GU_LSysExpr::theUnset ? 0.0f : v;
        }
    }
    if (!rule.rightContext.empty()) {
        // Counts how many brackets are open during the scan to the right, so a whole branch is
        // stepped over: with A as the symbol in "A[B]C", the right neighbour found is C.
        int pd = 0, bd = 0, found = -1;
        for (int k = j + 1; k < int(prev.size()); k++) {
            const char ch = prev[size_t(k)];
            if (ch == '(')
                pd++;
            else if (ch == ')')
                pd--;
            else if (ch == '[')
                bd++;
            else if (ch == ']')
                bd--;
            else if (pd == 0 && bd == 0 && !ignored(ch)) {
                found = k;
                break;
            }
        }
        (void)i;
        if (found < 0 || prev[size_t(found)] != rule.rightContext[0])
            return false;
        for (size_t k = 1; k < rule.rightContext.size(); k++) {
            const float v =
                myPrevPlain ? GU_LSysExpr::theUnset : myPrevious.parms[k - 1][size_t(found)];
            myExpr.variable(static_cast<unsigned char>(rule.rightContext[k])) =
                v == GU_LSysExpr::theUnset ? 0.0f : v;
        }
    }
    return true;
}

// Makes room for n more symbols in all parallel buffers and fails only when the length would pass
// the int limit. Lengths of the buffers may exceed myOut; the extra entries hold no meaning yet.
bool GU_LSystem::growOut(int n)
{
    const size_t need = size_t(myOut) + size_t(n);
    if (need > size_t(INT_MAX / 4))
        return false;
    // Geometric growth, never past the budget's symbol capacity unless the
    // string itself needs it.
    auto grow = [&](auto &buffer) {
        const size_t have = buffer.size();
        if (need <= have)
            return;
        // With 100 entries, 101 needed and a capacity of 150 the buffer goes to min(200, 150) =
        // 150. A need above that wins, so the request is met in any case.
        size_t next = std::max<size_t>(64, std::min(have * 2, size_t(myCapacity)));
        buffer.resize(std::max(next, need));
    };
    grow(myStr.symbols);
    for (auto &p : myStr.parms)
        grow(p);
    grow(myAges);
    grow(myRandom);
    // The room is the size of the shortest buffer, since a write at one index goes to all of them.
    // The string can be shorter than the rest because finishOut trims it alone.
    myOutRoom = myStr.symbols.size();
    for (const auto &p : myStr.parms)
        myOutRoom = std::min(myOutRoom, p.size());
    myOutRoom = std::min({myOutRoom, myAges.size(), myRandom.size()});
    return true;
}

// Marks the parameters of all symbols written so far as unset. It must run before myPlainParms
// turns false, because until then the entries below myOut were never written and hold leftovers of
// an earlier generation.
void GU_LSystem::writeOutParms()
{
    for (auto &p : myStr.parms)
        std::fill_n(p.data(), size_t(myOut), GU_LSysExpr::theUnset);
}

void GU_LSystem::finishOut()
{
    // The string takes its length; the parameters, ages and random bytes
    // keep their room past it for the next generation (only the symbols'
    // length counts: every reader indexes below it, and the premise is
    // parsed into cleared buffers).
    myStr.symbols.resize(size_t(myOut));
}

// Appends the successor of one symbol. False means the budget or the int range is exhausted: the
// error is raised, myAborted is set and myOut is unchanged, so the caller can still copy the
// symbol and the rest.
bool GU_LSystem::applyRule(int index, const GU_LSysRule &rule, int *cut, int *count)
{
    // The successor's symbols are appended to the string being written;
    // index is the symbol's place in the copy, and the symbols still to
    // be rewritten count toward the length the buffers must hold.
    const int written = myOut;
    // Symbols after this one that are still to be handled. They count towards the capacity because
    // without further rewriting they are copied over as they are.
    const int tail = myPrevious.size() - index - 1;
    const int limit = int(std::min<size_t>(symbolBudget / theBytesPerSymbol, INT_MAX / 4));
    const GU_LSysSymbols *src = &rule.plain;
    int n = rule.plain.size();
    if (!rule.plainSuccessor) {
        myLocal.clear();
        // The evaluator cuts its text with NUL bytes, so it works on a copy and the rule stays
        // intact for the next symbol.
        myText = rule.successor;
        n = myText.empty() ? 0 : myExpr.parseSymbols(&myText[0], myLocal, limit);
        src = &myLocal;
    } else if (n > limit) {
        n = -1;
    }
    // The buffers hold more than the string's length before this
    // expansion plus the symbols it writes.
    if (n < 0 || !growTo(written + 1 + tail + n) || !reserveOut(n)) {
        UTaddError("GU", GU_ERR_TOO_COMPLEX);
        myAborted = true;
        return false;
    }
    // Taken from the copy. One symbol of the successor may carry this age on; the others start at
    // 1.
    const int oldAge = myPrevAges[size_t(index)];
    const size_t at = size_t(written);
    char *syms = &myStr.symbols[at];
    std::memcpy(syms, src->symbols.data(), size_t(n));
    // This is the first successor with parameters in a string that was plain so far. The symbols
    // already written need their unset markers before the arrays count as valid.
    if (myPlainParms && !rule.plainSuccessor) {
        writeOutParms();
        myPlainParms = false;
    }
    // An empty successor has no parameter blocks: their data may be null.
    if (!myPlainParms && n > 0)
        for (int k = 0; k < GU_LSysSymbols::theParms; k++)
            std::memcpy(myStr.parms[k].data() + at, src->parms[k].data(),
                        size_t(n) * sizeof(float));
    int *ages = myAges.data() + at;
    signed char *bytes = myRandom.data() + at;
    if (rule.plainSuccessor) {
        // Ages and the cut were found when the rule was parsed.
        std::fill_n(ages, n, 1);
        if (rule.plainContinued >= 0)
            ages[rule.plainContinued] = oldAge + 1;
        fillRandomBytes(bytes, n);
        // Keeps the first '%' of the whole generation, as a position in the string being written;
        // cutBranches looks for the later ones itself.
        if (rule.plainCut >= 0 && *cut < 0)
            *cut = written + rule.plainCut;
        myOut += n;
        *count = n;
        return true;
    }
    // The same work as in the plain case, done symbol by symbol because the successor was not
    // known in advance. In F -> F[+F]F the first F continues the old age plus one, while the other
    // two begin at 1.
    const char pred = rule.predecessor[0];
    int depth = 0;
    bool continued = false;
    for (int k = 0; k < n; k++) {
        const char ch = syms[k];
        if (ch == '[')
            depth++;
        else if (ch == ']')
            depth--;
        ages[k] = 1;
        if (!continued && depth == 0 && ch == pred) {
            ages[k] = oldAge + 1;
            continued = true;
        }
        // One draw for each written symbol, from left to right, as in the plain path. Changing the
        // number or the order of draws would change the plants that existing seeds give.
        bytes[k] = static_cast<signed char>(nextRandomByte());
        if (ch == '%' && *cut < 0)
            *cut = written + k;
    }
    myOut += n;
    *count = n;
    return true;
}

// Copies the range from up to, but not including, to out of the previous string. The symbols keep
// their random bytes, so their random variation stays the same from one generation to the next.
// ageStep is 1 for symbols the generation has passed and 0 for those it did not reach.
void GU_LSystem::keepSymbols(int from, int to, int ageStep)
{
    if (from >= to || !reserveOut(to - from))
        return;
    const size_t f = size_t(from), n = size_t(to - from), at = size_t(myOut);
    std::memcpy(&myStr.symbols[at], myPrevious.symbols.data() + f, n);
    if (!myPlainParms)
        for (int k = 0; k < GU_LSysSymbols::theParms; k++) {
            // If the old string was plain but the new one no longer is, the old arrays hold
            // nothing valid and the unset marker is written in their place.
            float *to = myStr.parms[k].data() + at;
            if (myPrevPlain)
                std::fill_n(to, n, GU_LSysExpr::theUnset);
            else
                std::memcpy(to, myPrevious.parms[k].data() + f, n * sizeof(float));
        }
    int *ages = myAges.data() + at;
    const int *prev = myPrevAges.data() + f;
    for (size_t q = 0; q < n; q++)
        ages[q] = prev[q] + ageStep;
    std::memcpy(myRandom.data() + at, myPrevRandom.data() + f, n);
    myOut += int(n);
}

// Removes what follows a '%' up to the bracket that closes its branch, or to the end of the string
// outside any branch. The '%' and the closing bracket stay: "A%B[C]D]E" cut at position 1 becomes
// "A%]E".
void GU_LSystem::cutBranches(int position)
{
    int pos = position;
    for (;;) {
        const int len = myStr.size();
        // Depth starts at 1 for the branch the '%' stands in, so inner branches are passed over
        // whole and the loop stops at the bracket that closes the outer one.
        int k = pos + 1, depth = 1;
        for (; k < len; k++) {
            const char ch = myStr.symbols[size_t(k)];
            if (ch == '[')
                depth++;
            else if (ch == ']' && --depth == 0)
                break;
        }
        const size_t from = size_t(pos + 1), n = size_t(k - pos - 1);
        if (n > 0) {
            // All parallel arrays lose the same range; skipping one would shift the ages, random
            // bytes or parameters against the symbols.
            myStr.symbols.erase(from, n);
            for (auto &p : myStr.parms)
                p.erase(p.begin() + long(from), p.begin() + long(from + n));
            myAges.erase(myAges.begin() + long(from), myAges.begin() + long(from + n));
            myRandom.erase(myRandom.begin() + long(from), myRandom.begin() + long(from + n));
        }
        // The search starts after the '%' just handled. Symbols erased with the branch are gone by
        // then, so a '%' among them is not visited.
        const size_t next = myStr.symbols.find('%', size_t(pos + 1));
        if (next == std::string::npos)
            break;
        pos = int(next);
    }
}

// Runs the turtle to index in the string being written and leaves its state in myPosState. It goes
// on from where the last call of this generation stopped, so the walk over the string is paid once
// and not once per symbol.
void GU_LSystem::positionAt(int index)
{
    // The turtle reads the parameters of what is written so far.
    if (myPlainParms) {
        writeOutParms();
        myPlainParms = false;
    }
    if (index < myPosFrom)
        index = myPosFrom;
    // The turtle reads a copy because symbols are blanked in it, while ages, random bytes and
    // parameters are still looked up in the real string. Blanking keeps the length, so the indices
    // go on matching.
    myScratch.assign(myStr.symbols, size_t(myPosFrom), size_t(index - myPosFrom));
    for (size_t k = 0; k < myScratch.size(); k++) {
        char &ch = myScratch[k];
        // Leaf symbols don't move the turtle; a blank is a symbol it does nothing for.
        if (ch == 'J' || ch == 'K' || ch == 'M') {
            ch = ' ';
        } else if (ch == '[') {
            myPosDepth++;
        } else if (ch == ']') {
            if (myPosDepth == 1) {
                // A closed branch cannot move what follows it.
                int open = -1, d = 0;
                // Searches back for the bracket that opened this branch, with d counting inner
                // branches that lie between. If it was opened in an earlier call, open stays -1
                // and everything before this bracket is blanked, which is right because closing
                // discards that state anyway.
                for (int q = int(k) - 1; q >= 0; q--) {
                    if (myScratch[size_t(q)] == ']')
                        d++;
                    else if (myScratch[size_t(q)] == '[' && d-- == 0) {
                        open = q;
                        break;
                    }
                }
                for (size_t q = size_t(open + 1); q < k; q++)
                    myScratch[q] = ' ';
            }
            myPosDepth--;
        }
    }
    // In position mode the turtle moves without creating points or primitives. The earlier mode is
    // put back afterwards.
    const bool wasPositionMode = myPositionMode;
    myPositionMode = true;
    if (const GU_LSysTurtle *t = interpret(myScratch.data(), generations,
                                           int(myScratch.size()), !myPosFresh, myPosFrom))
        myPosState = *t;
    myPositionMode = wasPositionMode;
    myPosFresh = false;
    // The next call starts here and keeps the turtle stack, so branches still open between two
    // calls are preserved.
    myPosFrom = index;
}

// Rewrites the string once per generation and returns its final length. On an abort or interrupt
// the string stays complete: symbols not reached are copied unchanged.
int GU_LSystem::derive(int length)
{
    (void)length;
    // NaN differs from itself and becomes 0, which means no generation at all.
    const float gens = generations == generations ? generations : 0.0f;
    // A fraction needs a generation of its own: 2.5 gives three steps. Zero and negative values
    // give none, and the premise is what the turtle draws.
    int steps = UTtruncInt(std::ceil(double(gens)));
    if (steps > theMaxGenerations) {
        // Each generation walks the whole string: a synth asking for more
        // would hold the cook for good.
        UTaddError("GU", GU_ERR_TOO_COMPLEX);
        myAborted = true;
        steps = 0;
    }
    const float frac = gens - std::floor(gens);
    UT_Interrupt *intr = interrupt;
    myPollCounter = 0;
    for (int k = 0; k < steps; k++) {
        if (myAborted || myInterrupted)
            break;
        // For 2.5 generations 't' takes the values 1, 2 and 2.5: whole numbers up to the last
        // step, which gets the requested value itself.
        const float G = k < steps - 1 ? float(k) : gens - 1.0f;
        myExpr.variable('t') = G + 1.0f;
        char label[96];
        generationLabel(label, sizeof(label), G + 1.0f, gens);
        const bool started = !intr || intr->opStart(label);
        if (started) {
            // The generation reads the copy and writes the string afresh:
            // i (the length written) is where the symbol stands now, j its
            // place before this generation.
            std::swap(myPrevious, myStr);
            // Swapping hands the old buffers to the copy and reuses the memory of the generation
            // before. Everything written from here on overwrites old content, which is why the
            // output length restarts at 0.
            myPrevAges.swap(myAges);
            myPrevRandom.swap(myRandom);
            myPrevPlain = myPlainParms;
            myOut = 0;
            myOutRoom = 0;
            // The turtle restarts for position queries in each generation, since the string
            // written before no longer exists.
            myPosFresh = true;
            myPosFrom = 0;
            myPosDepth = 0;
            int cut = -1;
            const int total = myPrevious.size();
            // One flag for each byte value, looked up as unsigned because a plain char may be
            // negative and would index before the array.
            bool hasRule[256] = {};
            for (const GU_LSysRule &r : myRules)
                if (r.parsed && !r.predecessor.empty())
                    hasRule[static_cast<unsigned char>(r.predecessor[0])] = true;
            // Symbols no rule can rewrite are copied in runs.
            int run = -1;
            int j = 0;
            const char *prevSymbols = myPrevious.symbols.data();
            for (; j < total && !myAborted; j++) {
                const char symbol = prevSymbols[j];
                if (!hasRule[static_cast<unsigned char>(symbol)]) {
                    const int from = j;
                    if (run < 0)
                        run = j;
                    // The rest of the run in one scan.
                    while (j + 1 < total &&
                           !hasRule[static_cast<unsigned char>(prevSymbols[j + 1])])
                        j++;
                    // The poll counter counts these symbols as well: the
                    // interrupt is polled at each one where it wraps.
                    bool stop = false;
                    // Finds the places where the counter would have wrapped had the symbols been
                    // visited singly. With the counter at 250 and the run starting at 10, the
                    // first poll falls on symbol 16, then on every 256th after it.
                    for (int at = from + (myPollCounter ? 256 - myPollCounter : 0);
                         intr && at <= j; at += 256) {
                        const int i = myOut + (at - run), length = i + (total - at);
                        if (intr->opInterrupt(int(length > 0 ? i * 100.0 / length : 0))) {
                            // Symbols before the interrupted one have passed this generation and
                            // age by one. From at onwards they are copied after the loop without
                            // ageing.
                            keepSymbols(run, at, 1);
                            run = -1;
                            j = at;
                            stop = true;
                            break;
                        }
                    }
                    if (stop) {
                        myInterrupted = true;
                        break;
                    }
                    myPollCounter = static_cast<unsigned char>(myPollCounter + (j - from + 1));
                    continue;
                }
                // The pending run must be written before any rule is tried: positionAt reads the
                // new string up to myOut and would otherwise miss these symbols.
                if (run >= 0) {
                    keepSymbols(run, j, 1);
                    run = -1;
                }
                const int i = myOut;
                if (myPollCounter++ == 0 && intr &&
                    intr->opInterrupt(int((i + (total - j)) > 0
                                              ? i * 100.0 / (i + (total - j))
                                              : 0))) {
                    myInterrupted = true;
                    break;
                }
                // The age of the symbol as expressions see it. In the last step of 2.5 generations
                // a symbol of age 3 yields 3 + 0.5 - 1 = 2.5.
                float g = float(myPrevAges[size_t(j)]);
                if (k == steps - 1 && frac != 0.0f)
                    g += frac - 1.0f;
                myExpr.variable('g') = g;
                float acc = 0.0f;
                const GU_LSysRule *chosen = nullptr;
                // Rules are tried in the order they were added and the first one that passes all
                // tests wins. If none does, the symbol is kept and grows older.
                for (GU_LSysRule &r : myRules) {
                    if (myAborted)
                        break;
                    if (!r.parsed || r.predecessor.empty() || r.predecessor[0] != symbol)
                        continue;
                    if ((!r.leftContext.empty() || !r.rightContext.empty()) &&
                        !contextMatches(r, i, j))
                        continue;
                    bindParameters(r.predecessor, j);
                    // Bound after the parameters, so the turtle's position wins over a predecessor
                    // parameter with one of these names.
                    if (r.needsPosition) {
                        positionAt(i);
                        myExpr.variable('x') = myPosState.position.x();
                        myExpr.variable('y') = myPosState.position.y();
                        myExpr.variable('z') = myPosState.position.z();
                    }
                    if (r.hasCondition) {
                        myText = r.condition;
                        if (myExpr.evaluate(&myText[0]) == 0.0f)
                            continue;
                    }
                    if (r.hasProbability) {
                        myText = r.probability;
                        const float p = myExpr.evaluate(&myText[0]);
                        // The random byte was drawn when the symbol was written, so the choice
                        // does not depend on when or how often it is tested. It becomes a number
                        // from 0 to 0.99.
                        const float u = float(myPrevRandom[size_t(j)]) * 0.01f;
                        // Probabilities are laid end to end and the rule whose stretch contains u
                        // is taken. With 0.3 and 0.7 and u = 0.5 the first covers 0 to 0.3 and is
                        // passed, the second covers 0.3 to 1 and is chosen. If the sum stays below
                        // u, the symbol is kept. Rules that failed context or condition add
                        // nothing.
                        if (acc > u || acc + p < u) {
                            acc += p;
                            continue;
                        }
                    }
                    chosen = &r;
                    break;
                }
                int count = 0;
                if (chosen) {
                    if (!applyRule(j, *chosen, &cut, &count))
                        break;
                } else {
                    keepSymbols(j, j + 1, 1);
                }
            }
            if (run >= 0)
                keepSymbols(run, j, 1);
            // What the walk did not reach stays as it was.
            keepSymbols(j, total, 0);
            finishOut();
            if (cut > 0)
                cutBranches(cut);
        }
        if (intr)
            intr->opEnd();
    }
    if (myPlainParms) {
        // The parameters left out are written for the readers: every one
        // unset.
        myOut = myStr.size();
        writeOutParms();
    }
    return myStr.size();
}

// Returns 1 when the turtle run could take place and 0 for a failed premise, an empty string or
// geometry that could not be set up.
int GU_LSystem::generate()
{
    const int n = parseRules();
    if (myAborted)
        return 0;
    const int length = derive(n);
    if (length == 0)
        return 0;
    myPositionMode = false;
    // The turtle's answer: nothing when its run could not start.
    return interpret(myStr.symbols.data(), generations, length, false, 0) ? 1 : 0;
}

// --- Turtle -----------------------------------------------------------------

bool GU_LSystem::beginGeometry()
{
    // The stacks and the group counter are reset for position runs too. Those runs advance the
    // counter as well, so the drawing run has to begin again at 0 for its numbering to hold.
    myTop = 0;
    myPolyTop = 0;
    myGroupCounter = 0;
    if (myStack.empty())
        myStack.resize(1);
    myStack[0].init(stepSize, thickness, angle);
    // A position run needs only the turtle; it must leave the work detail and its tables alone.
    if (myPositionMode)
        return true;
    myWork = std::make_unique<GU_Detail>();
    myPointInfo.clear();
    myPrimInfo.clear();
    // Stays -1 without a colour lookup, and setColor then does nothing.
    myWorkColor = -1;
    if (colorLookup) {
        myWorkColor = myWork->addDiffuseAttribute(GEO_POINT_DICT);
        if (myWorkColor < 0) {
            UTaddSystemError();
            myWork.reset();
            return false;
        }
    }
    return true;
}

// Finds or creates a primitive group in the work detail, so symbols that name the same group share
// it.
GB_PrimitiveGroup *GU_LSystem::workGroup(const std::string &name)
{
    GB_PrimitiveGroup *g = myWork->primitiveGroups().find(name.c_str());
    return g ? g : myWork->primitiveGroups().newGroup(name.c_str());
}

void GU_LSystem::setColor(GEO_Point *pt, const GU_LSysTurtle &t, GU_Detail *gdp, int offset)
{
    (void)gdp;
    // Colour is written only where an attribute exists and the point has attribute data; otherwise
    // the offset would lead nowhere.
    if (!colorLookup || offset < 0 || !pt->getData().data())
        return;
    float rgb[3] = {0, 0, 0};
    colorLookup(t.u, t.v, rgb, colorData);
    float *cd = pt->getData().floatAt(offset);
    cd[0] = rgb[0];
    cd[1] = rgb[1];
    cd[2] = rgb[2];
}

// Moves the current turtle along its heading and, when drawing, extends its open curve by a point.
// A curve is begun at the first drawn step after primitiveOpen was cleared. Position runs and
// moves without drawing change the position alone.
void GU_LSystem::forward(float len, float width, int divisions, int sides, bool draw)
{
    GU_LSysTurtle &t = myStack[size_t(myTop)];
    const bool build = draw && !myPositionMode && myWork;
    if (build && !t.primitiveOpen) {
        GEO_PrimPoly *poly = GU_PrimPoly::build(myWork.get(), 0, 1, 1);
        // At the bottom of the stack the turtle stands in as its own parent, which avoids an index
        // of -1.
        const GU_LSysTurtle &parent = myStack[size_t(myTop > 0 ? myTop - 1 : 0)];
        PrimInfo info;
        info.group = t.group;
        // Numbers are stored instead of pointers; finishGeometry translates the primitive numbers
        // once degenerate primitives are gone.
        info.parentPrim = parent.primitive ? parent.primitive->getNum() : -1;
        info.parentPoint = parent.lastPoint ? parent.lastPoint->getNum() : -1;
        info.divisions = divisions;
        info.sides = sides;
        myPrimInfo.resize(myWork->numPrimitives());
        myPrimInfo[size_t(poly->getNum())] = info;
        if (t.group)
            t.group->add(poly);
        // A branch starts on the point its parent drew last, shared and not copied, which ties the
        // two together; blendBranches later finds the junction by that same point. A new point is
        // made at the bottom of the stack or when the parent has drawn nothing.
        GEO_Point *first = myTop > 0 ? parent.lastPoint : nullptr;
        if (!first) {
            first = myWork->appendPoint();
            first->setPos(UT_Vector4(t.position.x(), t.position.y(), t.position.z(), 1.0f));
            myPointInfo.resize(myWork->numPoints());
            PointInfo &pi = myPointInfo[size_t(first->getNum())];
            pi.width = width;
            pi.v = 0.0f;
            pi.up = t.U;
        }
        poly->appendVertex(first);
        t.primitive = poly;
        t.primitiveOpen = 1;
    }
    t.position += t.H * len;
    if (build) {
        GEO_Point *pt = myWork->appendPoint();
        pt->setPos(UT_Vector4(t.position.x(), t.position.y(), t.position.z(), 1.0f));
        myPointInfo.resize(myWork->numPoints());
        PointInfo &pi = myPointInfo[size_t(pt->getNum())];
        pi.width = width;
        // The texture height goes on from the last point. A branch copies its parent's turtle,
        // last point included, so it continues from the height at the junction.
        pi.v = (t.lastPoint ? myPointInfo[size_t(t.lastPoint->getNum())].v : 0.0f) +
               verticalIncrement;
        pi.up = t.U;
        setColor(pt, t, myWork.get(), myWorkColor);
        t.lastPoint = pt;
        t.primitive->appendVertex(pt);
    }
}

void GU_LSystem::stampLeaf(char ch, float scale, float pa, float pb, float pc)
{
    // Without a leaf for this symbol, or without an output detail, the symbol has no effect.
    const GU_Detail *leaf = leafLookup(ch, pa, pb, pc, callbackData);
    if (!leaf || !output)
        return;
    if (!myLeafNormals && output->findNormalAttribute(GEO_POINT_DICT) >= 0)
        myLeafNormals = true;
    char name[512];
    // With the prefix "lsys" the leaves of J go to group "lsysJ", beside the numbered groups such
    // as "lsys3" that 'g' creates.
    std::snprintf(name, sizeof(name), "%s%c", groupPrefix.c_str(), ch);
    GB_PrimitiveGroup *grp = output->primitiveGroups().find(name);
    if (!grp)
        grp = output->primitiveGroups().newGroup(name);
    // Merged primitives are appended, so those from this count on are the new leaf.
    const unsigned before = output->numPrimitives();
    output->merge(*leaf);
    // A group of its own limits the transform below to this leaf; the symbol's group also holds
    // earlier leaves, which would be moved again.
    GB_PrimitiveGroup *tmp = output->primitiveGroups().newGroup(theLeafGroup, 1);
    for (unsigned i = before; i < output->numPrimitives(); i++) {
        tmp->add(output->primitive(i));
        grp->add(output->primitive(i));
    }
    const GU_LSysTurtle &t = myStack[size_t(myTop)];
    // Scaling comes first, about the leaf's own origin. Then its Y axis is aligned with the
    // heading and its negative Z axis with up, and last it moves to the turtle; in another order
    // the scale would also act on the position.
    UT_Matrix4 m;
    m.identity();
    m = m.scale(scale, scale, scale);
    UT_Vector3 y(0, 1, 0), nz(0, 0, -1), h = t.H, u = t.U;
    m.alignFrames(y, nz, h, u, 1);
    m.translate(t.position.x(), t.position.y(), t.position.z());
    output->transform(m, tmp);
    output->destroyPrimitiveGroup(tmp);
}

// The values symbol ch acts with: its parameters p where given, else the
// turtle's or the system's defaults, scaled by the random factor of rb and,
// for a symbol of the newest generation, by the fraction frac. orient is
// false for a '$' without a full target.
void GU_LSystem::symbolValues(char ch, const float p[5], int rb, int age, float frac,
                              const GU_LSysTurtle &t, float v[5], bool &orient)
{
    const float unset = GU_LSysExpr::theUnset;
    // strchr also finds the terminating zero of its list, so a NUL symbol would belong to every
    // class without the second test. The same holds for the next three lines.
    const bool angleSym = std::strchr("&+-/\\^~", ch) && ch;
    const bool lengthSym = std::strchr("FGHJKMfh$", ch) && ch;
    const bool widthSym = std::strchr("FGHfh$", ch) && ch;
    const bool moveSym = std::strchr("FGHfh", ch) && ch;
    const bool leafSym = ch == 'J' || ch == 'K' || ch == 'M';
    // The unset marker is a huge float. It is turned into 0 here so that it never enters the
    // arithmetic below.
    for (int q = 0; q < 5; q++)
        v[q] = p[q] != unset ? p[q] : 0.0f;
    orient = true;
    // Only the first parameter has these defaults. Angles and step lengths come from the turtle,
    // so factors applied earlier in the branch count; the scales and increments are settings of
    // the system.
    if (p[0] == unset) {
        if (angleSym)
            v[0] = ch == '~' ? 180.0f : t.angle;
        else if (moveSym || leafSym)
            v[0] = t.step;
        else if (ch == '!' || ch == '?')
            v[0] = thicknessScale;
        else if (ch == '"' || ch == '_')
            v[0] = stepScale;
        else if (ch == ';' || ch == '@')
            v[0] = angleScale;
        else if (ch == '\'')
            v[0] = uIncrement;
        else if (ch == '#')
            v[0] = vIncrement;
        else if (ch == 'T')
            v[0] = gravity;
    }
    // A 'g' without a number takes the current counter as its group and then advances it, so
    // consecutive ones open consecutive groups.
    if (ch == 'g' && p[0] == unset) {
        // The counter can be raised to the int limit by a g(n) of the
        // rules; it stays there rather than wrapping.
        v[0] = float(myGroupCounter);
        if (myGroupCounter < INT_MAX)
            myGroupCounter++;
    }
    if (p[1] == unset && moveSym)
        v[1] = t.width;
    if (moveSym) {
        if (p[2] == unset)
            v[2] = float(cols);
        if (p[3] == unset)
            v[3] = float(rows);
    }
    // Leaf parameters keep the unset marker, so the leaf lookup can tell one not given from one
    // that is 0.
    if (leafSym) {
        for (int q = 2; q < 5; q++)
            v[q] = p[q];
    }
    if (ch == '$' && (p[0] == unset || p[1] == unset || p[2] == unset))
        orient = false;

    // The byte runs from 0 to 99, so the factor lies between 1 - randomScale and 1 + 0.98 *
    // randomScale. Byte 75 with a scale of 0.2 gives 25 * 0.2 * 0.02 + 1 = 1.1.
    const float r = (float(rb) - 50.0f) * randomScale * 0.02f + 1.0f;
    if (angleSym) {
        v[0] *= r;
        // Symbols of age 1 appeared in the newest generation. Scaling them with its fraction lets
        // them grow in smoothly: at generation 3.25 a new bend has a quarter of its angle. For
        // whole generations frac is 1.
        if (age == 1 && continuousAngles)
            v[0] *= frac;
    }
    if (lengthSym) {
        v[0] *= r;
        if (age == 1 && continuousLength)
            v[0] *= frac;
    }
    if (widthSym) {
        v[1] *= r;
        if (age == 1 && continuousWidth)
            v[1] *= frac;
    }
}

// Acts on the turtle for one symbol with its values v.
void GU_LSystem::applySymbol(char ch, const float v[5], int rb, bool orient)
{
    GU_LSysTurtle &t = myStack[size_t(myTop)];
    switch (ch) {
    case 'F':
        forward(v[0], v[1], UTtruncInt(v[2]), UTtruncInt(v[3]), true);
        break;
    case 'G':
        // Moves without drawing but leaves the curve open, so the next drawn step joins the last
        // point straight to its own end.
        forward(v[0], v[1], UTtruncInt(v[2]), UTtruncInt(v[3]), false);
        break;
    case 'H':
        forward(v[0] * 0.5f, v[1] * 0.5f, UTtruncInt(v[2]), UTtruncInt(v[3]), true);
        break;
    case 'f':
        // Ends the curve, so the next drawn step begins a new one instead of bridging the gap.
        t.primitiveOpen = 0;
        forward(v[0], v[1], UTtruncInt(v[2]), UTtruncInt(v[3]), false);
        break;
    case 'h':
        t.primitiveOpen = 0;
        forward(v[0] * 0.5f, v[1], UTtruncInt(v[2]), UTtruncInt(v[3]), false);
        break;
    case '+':
        turn(t, v[0]);
        break;
    case '-':
        turn(t, -v[0]);
        break;
    case '&':
        pitch(t, v[0]);
        break;
    case '^':
        pitch(t, -v[0]);
        break;
    case '\\':
        roll(t, v[0]);
        break;
    case '/':
        roll(t, -v[0]);
        break;
    case '|':
        turn(t, 180.0f);
        break;
    case '*':
        roll(t, 180.0f);
        break;
    case '~': {
        // The symbol's own random byte seeds a private sequence, so the three rotations stay the
        // same each time this symbol is walked, and the shared seed is not advanced.
        unsigned seed = unsigned(rb);
        float q[3];
        for (float &qq : q) {
            seed = seed * 1664525u + 1013904223u;
            qq = unitFromSeed(seed);
        }
        // Each draw from [0, 1) becomes an angle between -v[0] and +v[0].
        turn(t, 2.0f * (q[0] - 0.5f) * v[0]);
        roll(t, 2.0f * (q[1] - 0.5f) * v[0]);
        pitch(t, 2.0f * (q[2] - 0.5f) * v[0]);
        break;
    }
    case 'T':
        // The sign is reversed because applyTropism bends upwards for positive values, while a
        // positive gravity has to bend down.
        applyTropism(t, -v[0]);
        break;
    case '$':
        orientTurtle(t, v, orient);
        break;
    case '{':
    case '.':
    case '}':
        polygonSymbol(ch, t);
        break;
    case '!':
        t.width *= v[0];
        break;
    case '?':
        t.width /= v[0];
        break;
    case '"':
        t.step *= v[0];
        break;
    case '_':
        t.step /= v[0];
        break;
    case ';':
        t.angle *= v[0];
        break;
    case '@':
        t.angle /= v[0];
        break;
    case '\'':
        t.u += v[0];
        break;
    case '#':
        t.v += v[0];
        break;
    case '[': {
        // Growing the stack may move it and leave t dangling, so from here on the turtles are
        // reached through myStack.
        if (size_t(myTop + 1) >= myStack.size())
            myStack.resize(size_t(myTop) + 2);
        myStack[size_t(myTop + 1)] = myStack[size_t(myTop)];
        myTop++;
        // The branch draws a curve of its own. The parent's flag is untouched, so after the
        // closing bracket its curve is continued where it stopped.
        myStack[size_t(myTop)].primitiveOpen = 0;
        break;
    }
    case ']':
        // A closing bracket without an opening one ends the walk with an error. Otherwise dropping
        // back one level restores position, axes, width and all other turtle state.
        if (myTop == 0) {
            UTaddError("GU", GU_ERR_STACK_UNDERFLOW);
            myAborted = true;
        } else {
            myTop--;
        }
        break;
    case 'g': {
        const int n = UTtruncInt(v[0]);
        // Raises the counter even in position mode, but never lowers it.
        if (n > myGroupCounter)
            myGroupCounter = n;
        if (myPositionMode || !myWork)
            break;
        // A negative number takes the turtle out of its group; what it draws afterwards belongs to
        // none.
        if (n >= 0) {
            t.group = workGroup(groupPrefix + std::to_string(n));
        } else {
            t.group = nullptr;
        }
        break;
    }
    case 'J':
    case 'K':
    case 'M':
        if (!myPositionMode && leafLookup)
            stampLeaf(ch, v[0], v[2], v[3], v[4]);
        break;
    default:
        break;
    }
}

// Polygons are built on a stack of their own, so one may be nested inside another and the points
// always go to the innermost. In position mode none of the three symbols has an effect.
void GU_LSystem::polygonSymbol(char ch, GU_LSysTurtle &t)
{
    switch (ch) {
    case '{':
        if (!myPositionMode && myWork) {
            GEO_PrimPoly *poly = GU_PrimPoly::build(myWork.get(), 0, 0, 1);
            poly->close();
            const GU_LSysTurtle &parent = myStack[size_t(myTop > 0 ? myTop - 1 : 0)];
            PrimInfo info;
            info.group = t.group;
            info.parentPrim = parent.primitive ? parent.primitive->getNum() : -1;
            info.parentPoint = parent.lastPoint ? parent.lastPoint->getNum() : -1;
            myPrimInfo.resize(myWork->numPrimitives());
            myPrimInfo[size_t(poly->getNum())] = info;
            if (t.group)
                t.group->add(poly);
            // A slot is reused when an earlier polygon has left one behind; the top counter, not
            // the vector's size, says how many are open.
            if (size_t(myPolyTop) >= myPolyStack.size())
                myPolyStack.resize(size_t(myPolyTop) + 1);
            myPolyStack[size_t(myPolyTop++)] = poly;
        }
        break;
    case '.':
        // A '.' outside any polygon is ignored, unlike an unmatched '}', which is an error.
        if (!myPositionMode && myWork && myPolyTop > 0) {
            GEO_Point *pt = myWork->appendPoint();
            pt->setPos(UT_Vector4(t.position.x(), t.position.y(), t.position.z(), 1.0f));
            myPointInfo.resize(myWork->numPoints());
            setColor(pt, t, myWork.get(), myWorkColor);
            myPolyStack[size_t(myPolyTop - 1)]->appendVertex(pt);
        }
        break;
    case '}':
        if (!myPositionMode && myWork) {
            if (myPolyTop == 0) {
                UTaddError("GU", GU_ERR_STACK_UNDERFLOW);
                myAborted = true;
            } else {
                myPolyTop--;
            }
        }
        break;
    default:
        break;
    }
}

// syms is passed apart from myStr because position runs hand in a blanked copy. Parameters, ages
// and random bytes are read from myStr at offset + k, so syms must line up with that stretch. The
// result points into the turtle stack and holds only until the stack changes; positionAt copies it
// at once.
const GU_LSysTurtle *GU_LSystem::interpret(const char *syms, float gens, int length,
                                           bool keepState, int offset)
{
    // Every walk, the position runs of the derivation as well, is one
    // interrupt scope polled before its first symbol and every 256th; a
    // position run's scope nests inside the derivation's.
    UT_Interrupt *intr = interrupt;
    // The interrupt keeps the label by pointer until the operation ends:
    // it lives as long as the walk.
    char label[96];
    myLeafNormals = false;
    std::snprintf(label, sizeof(label), "Building Geometry for %g Generations", double(gens));
    const bool started = !intr || intr->opStart(label);
    // With keepState the stack and counters of the last run are continued; otherwise they are set
    // up afresh, which can fail when the colour attribute can't be added.
    if (!keepState && !beginGeometry()) {
        myAborted = true;
        if (intr)
            intr->opEnd();
        return nullptr;
    }
    // At 3.25 generations frac is 0.25. A whole number gives 1, not 0, since its newest symbols
    // are fully grown; NaN is treated the same way.
    float frac = gens - std::floor(gens);
    if (frac == 0.0f || frac != frac)
        frac = 1.0f;
    bool interrupted = false;
    for (int k = 0; started && k < length; k++) {
        if (myAborted)
            break;
        if (intr && (k & 255) == 0 && intr->opInterrupt(int(k * 100.0 / length))) {
            interrupted = true;
            break;
        }
        const char ch = syms[k];
        const size_t idx = size_t(offset + k);
        const int rb = myRandom[idx];
        const int age = myAges[idx];
        float p[5];
        // These arrays must be filled by now, even for a string without parameters. derive and
        // positionAt see to that with writeOutParms before they hand the string over.
        for (int q = 0; q < 5; q++)
            p[q] = myStr.parms[q][idx];
        float v[5];
        bool orient = true;
        symbolValues(ch, p, rb, age, frac, myStack[size_t(myTop)], v, orient);
        applySymbol(ch, v, rb, orient);
    }
    if (intr)
        intr->opEnd();
    if (!myPositionMode) {
        // An operation that was refused at the start counts as interrupted, so no tubes are
        // expanded from it.
        if (!started)
            interrupted = true;
        finishGeometry(interrupted);
    }
    return &myStack[size_t(myTop)];
}

// --- Finishing --------------------------------------------------------------

void GU_LSystem::finishGeometry(bool interrupted)
{
    if (!myWork || !output)
        return;
    // Remove degenerate primitives; the side tables follow the survivors.
    std::unordered_map<const GEO_Primitive *, int> oldNumber;
    // Primitive numbers shift when degenerate ones are removed, so the old numbers are remembered
    // by address. The table is built before the removal, while both are still known.
    for (unsigned i = 0; i < myWork->numPrimitives(); i++)
        oldNumber[myWork->primitive(i)] = int(i);
    std::vector<PrimInfo> oldInfo = myPrimInfo;
    oldInfo.resize(myWork->numPrimitives());
    myWork->removeDegeneratePrimitives(nullptr, 0);
    // Old number to new number, with -1 for primitives that were removed.
    std::vector<int> renumber(oldInfo.size(), -1);
    myPrimInfo.assign(myWork->numPrimitives(), PrimInfo());
    for (unsigned i = 0; i < myWork->numPrimitives(); i++) {
        const int old = oldNumber[myWork->primitive(i)];
        renumber[size_t(old)] = int(i);
        myPrimInfo[i] = oldInfo[size_t(old)];
    }
    // Done after the loop above because a parent's new number must be known first. A removed
    // parent leaves -1, the mark for having none.
    for (PrimInfo &pi : myPrimInfo)
        if (pi.parentPrim >= 0)
            pi.parentPrim = renumber[size_t(pi.parentPrim)];
    myPointInfo.resize(myWork->numPoints());

    if (type == 0) {
        // The width is added as a point attribute only for the skeleton; tubes carry it in their
        // shape.
        if (pointWidth) {
            const float zero = 0.0f;
            const int off = myWork->addAttribute("width", 4, GB_ATTRIB_FLOAT, &zero,
                                                 GEO_POINT_DICT);
            if (off >= 0)
                for (unsigned i = 0; i < myWork->numPoints(); i++)
                    if (myWork->point(i)->getData().data())
                        *myWork->point(i)->getData().floatAt(off) = myPointInfo[i].width;
        }
        // The skeleton is merged even after an interrupt, with whatever was drawn until then,
        // whereas tubes are left out entirely.
        output->merge(*myWork, nullptr, 1);
    } else if (!interrupted) {
        expandTubes();
    }
}

// Inserts up to two points near the start of each open curve but the first, so a branch leaves its
// parent along the parent's direction instead of at a sharp corner. Returns false when
// interrupted, possibly with some curves already changed.
bool GU_LSystem::blendBranches()
{
    GU_Detail &w = *myWork;
    UT_Interrupt *intr = interrupt;
    bool first = true;
    for (unsigned i = 0; i < w.numPrimitives(); i++) {
        if ((i & 255) == 0 && intr && intr->opInterrupt())
            return false;
        auto *face = dynamic_cast<GEO_Face *>(w.primitive(i));
        if (!face || face->isClosed())
            continue;
        if (first) {
            first = false;
            continue;
        }
        for (int pass = 0; pass < 2; pass++) {
            // The first pass uses the blend factor, the second half the distance with the same
            // sign. For a blend of 0.4 and a first segment of length 1, points at 0.4 and then at
            // 0.2 along dir result, provided the inserted vertex becomes vertex 1, because the
            // length is measured anew in each pass.
            const float amount =
                pass == 0 ? branchBlend : (branchBlend >= 0.0f ? 0.5f : -0.5f);
            if (face->getVertexCount() < 2)
                break;
            const PrimInfo &info = myPrimInfo[i];
            UT_Vector3 dir(0, 1, 0);
            if (info.parentPoint >= 0 && unsigned(info.parentPoint) < w.numPoints()) {
                const GEO_Point *junction = w.point(unsigned(info.parentPoint));
                auto *parent = info.parentPrim >= 0
                                   ? dynamic_cast<GEO_Face *>(w.primitive(unsigned(info.parentPrim)))
                                   : nullptr;
                int m = -1;
                const int pn = parent ? parent->getVertexCount() : 0;
                // Finds the junction among the parent's vertices; if it occurs more than once, the
                // last one counts.
                for (int q = 0; q < pn; q++)
                    if (parent->getVertex(unsigned(q)).getPt() == junction)
                        m = q;
                UT_Vector3 a, bvec;
                if (m < 0) {
                    a = pos3(junction);
                    bvec = UT_Vector3(0, 1, 0);
                } else {
                    // The direction runs from the vertex before the junction to the one after it.
                    // At an end of the parent the junction itself stands in for the missing
                    // neighbour.
                    a = pos3(parent->getVertex(unsigned(m > 0 ? m - 1 : m)).getPt());
                    bvec = pos3(parent->getVertex(unsigned(m + 1 < pn ? m + 1 : m)).getPt());
                }
                dir = bvec - a;
                normalizeVec(dir);
            }
            GEO_Point *p0 = face->getVertex(0).getPt();
            const UT_Vector3 base = pos3(p0);
            const float len = lengthOf(pos3(face->getVertex(1).getPt()) - base);
            const int at = face->insertVertexAtReal(0.5f);
            if (at < 0)
                break;
            GEO_Point *np = face->getVertex(unsigned(at)).getPt();
            const UT_Vector3 q = base + dir * (len * amount);
            np->setPos(UT_Vector4(q.x(), q.y(), q.z(), 1.0f));
            // The new point needs an entry in the side table. It takes width, height and up vector
            // from the branch's first point, so the tube starts with the width stored there.
            myPointInfo.resize(w.numPoints());
            myPointInfo[size_t(np->getNum())] = myPointInfo[size_t(p0->getNum())];
        }
    }
    return true;
}

// Turns each open curve of the work detail into a mesh closed by a cap and copies closed polygons
// over as they are. Stopping on an interrupt or on the budget keeps the tubes finished so far.
void GU_LSystem::expandTubes()
{
    GU_Detail &w = *myWork;
    GU_Detail &out = *output;
    UT_Interrupt *intr = interrupt;
    // Blending comes first: a blend that is interrupted cancels the
    // expansion and leaves the output as it was, attributes included.
    if (std::fabs(branchBlend) > 0.00001f) {
        const bool go = !intr || intr->opStart("Calculating smooth branch paths");
        const bool stop = !go || !blendBranches();
        if (intr)
            intr->opEnd();
        if (stop)
            return;
    }
    int cd = -1, uv = -1;
    if (colorLookup)
        cd = out.addDiffuseAttribute(GEO_POINT_DICT);
    else
        out.destroyDiffuseAttribute(GEO_POINT_DICT);
    if (tubeTexture)
        uv = out.addTextureAttribute(GEO_POINT_DICT);
    else
        out.destroyTextureAttribute(GEO_POINT_DICT);
    // Texture tension of 0 would divide by zero: the paths need a small one.
    const float tens = tension > 0.001f ? tension : 0.001f;
    const bool go = !intr || intr->opStart("Expanding Branches Into Tubes");
    std::vector<GEO_Primitive *> meshes;
    GB_PrimitiveGroup *copyGroup = nullptr;
    // Mesh points and cap points of all tubes together count against this limit.
    const long long maxTubePoints = (long long)(symbolBudget / theBytesPerTubePoint);
    long long tubePoints = 0;
    const int wcd = myWorkColor;
    for (unsigned pi = 0; go && pi < w.numPrimitives(); pi++) {
        if ((pi & 255) == 0 && intr && intr->opInterrupt())
            break;
        auto *face = dynamic_cast<GEO_Face *>(w.primitive(pi));
        if (!face)
            continue;
        const PrimInfo &info = myPrimInfo[pi];
        GB_PrimitiveGroup *target = nullptr;
        // The recorded group belongs to the work detail. The tube needs the group of the same name
        // in the output, created when the first primitive for it arrives.
        if (info.group) {
            target = out.primitiveGroups().find(info.group->getName());
            if (!target)
                target = out.primitiveGroups().newGroup(info.group->getName());
        }
        if (face->isClosed()) {
            // One group is reused for all polygons. It holds a single face during the merge and is
            // emptied again, or later merges would copy earlier polygons a second time.
            if (!copyGroup)
                copyGroup = w.primitiveGroups().newGroup(theCopyGroup, 1);
            copyGroup->add(face);
            const unsigned before = out.numPrimitives();
            out.merge(w, copyGroup, 0);
            copyGroup->remove(face);
            if (target)
                for (unsigned q = before; q < out.numPrimitives(); q++)
                    target->add(out.primitive(q));
            continue;
        }
        const int n = face->getVertexCount();
        if (n < 2)
            continue;
        // Synth text can give negative or tiny counts: without divisions there is one row per
        // vertex, and sides never fall below two.
        const int divisions = std::max(info.divisions, 0);
        const int sides = std::max(info.sides, 2);
        // Four vertices with two divisions give 3 * 3 + 1 = 10 rows. The arithmetic is done in
        // long long because both factors may be near the int limit.
        const long long rowCount = (long long)(n - 1) * ((long long)divisions + 1) + 1;
        // A textured tube has one more column, which repeats the first so that the texture
        // coordinate can reach 1.
        const long long colCount = (long long)sides + (tubeTexture ? 1 : 0);
        // Divisions and sides come from synth text: tubes past the point
        // budget (a share of the same byte budget as the string) stop the
        // expansion like a tree that is too complex.
        if (rowCount <= maxTubePoints && colCount <= maxTubePoints)
            tubePoints += rowCount * colCount + colCount;
        // Rows and columns are tested singly as well, since the product above is formed only when
        // both are within the limit and so cannot overflow.
        if (rowCount > maxTubePoints || colCount > maxTubePoints ||
            tubePoints > maxTubePoints) {
            myAborted = true;
            UTaddError("GU", GU_ERR_TOO_COMPLEX);
            break;
        }
        GU_PrimMesh *mesh =
            GU_PrimMesh::build(&out, int(rowCount), int(colCount), GEO_HULL_QUAD, 1, 0, 1);
        if (!mesh) {
            myAborted = true;
            UTaddSystemError();
            break;
        }
        meshes.push_back(mesh);
        const size_t nv = static_cast<size_t>(n);
        // P holds the path and Q the same path shifted by the up vectors. Both are interpolated
        // the same way, and their difference gives an up vector that turns smoothly along the
        // branch.
        std::vector<UT_Vector3> P(nv), Q(nv);
        std::vector<const PointInfo *> inf(nv);
        std::vector<const GEO_Point *> pts(nv);
        for (int q = 0; q < n; q++) {
            pts[size_t(q)] = face->getVertex(unsigned(q)).getPt();
            P[size_t(q)] = pos3(pts[size_t(q)]);
            inf[size_t(q)] = &myPointInfo[size_t(pts[size_t(q)]->getNum())];
            Q[size_t(q)] = P[size_t(q)] + inf[size_t(q)]->up;
        }
        // Neighbours beyond either end of the path are replaced by the end point itself.
        auto clampI = [n](int q) { return q < 0 ? 0 : (q > n - 1 ? n - 1 : q); };
        for (int r = 0; r < int(rowCount); r++) {
            const float t = float(r) / float(rowCount - 1);
            // Position along the path in segments: with four vertices and ten rows, row 4 gives s
            // = 4 / 9 * 3 = 1.33, so segment 1 at a fraction of 0.33.
            const float s = t * float(n - 1);
            const int i = std::min(int(s), n - 1);
            const float f = s - float(i);
            const int im = clampI(i - 1), i1 = clampI(i + 1), i2 = clampI(i + 2);
            const float width = inf[size_t(i)]->width * (1 - f) + inf[size_t(i1)]->width * f;
            const float vv = inf[size_t(i)]->v * (1 - f) + inf[size_t(i1)]->v * f;
            float colour[3] = {0, 0, 0};
            if (cd >= 0 && wcd >= 0) {
                const float *c0 = pts[size_t(i)]->getData().floatAt(wcd);
                const float *c1 = pts[size_t(i1)]->getData().floatAt(wcd);
                for (int k = 0; k < 3; k++)
                    colour[k] = c0[k] * (1 - f) + c1[k] * f;
            }
            auto curve = [&](const std::vector<UT_Vector3> &X, UT_Vector3 *tangent) {
                // The tangent at a vertex runs between its two neighbours, so adjoining segments
                // meet without a kink. t2 points backwards because it leads from the segment's end
                // towards its start.
                UT_Vector3 t1 = X[size_t(i1)] - X[size_t(im)];
                UT_Vector3 t2 = X[size_t(i)] - X[size_t(i2)];
                normalizeVec(t1);
                normalizeVec(t2);
                // A greater tension shortens the handles and draws the curve closer to the
                // straight segments. A tension of 1 makes them as long as the segment.
                const float h = lengthOf(X[size_t(i1)] - X[size_t(i)]) / tens;
                const UT_Vector3 b0 = X[size_t(i)], b1 = X[size_t(i)] + t1 * h,
                                 b2 = X[size_t(i1)] + t2 * h, b3 = X[size_t(i1)];
                if (tangent) {
                    // The last row falls on the final vertex, where the segment has no length and
                    // no direction. myTangent then still holds the direction of the row before.
                    if (h > 0.001f)
                        myTangent = bezierTangent(b0, b1, b2, b3, f);
                    *tangent = myTangent;
                }
                return bezier(b0, b1, b2, b3, f);
            };
            UT_Vector3 tangent;
            const UT_Vector3 at = curve(P, &tangent);
            UT_Vector3 up = curve(Q, nullptr) - at;
            UT_Vector3 y(0, 1, 0), nz(0, 0, -1);
            UT_Matrix4 frame;
            frame.identity();
            // The local Y axis is laid along the path, so the ring of points in the local XZ plane
            // stands across it.
            frame.alignFrames(y, nz, tangent, up, 1);
            frame.translate(at.x(), at.y(), at.z());
            const float radius = width * thickness;
            for (int k = 0; k < sides; k++) {
                // Sides are spread evenly over the full circle: four of them stand at 0, 90, 180
                // and 270 degrees. The extra texture column is not reached here and is filled in
                // at the end.
                const float th = 2.0f * thePi * float(k) / float(sides);
                const UT_Vector4 local(radius * std::cos(th), 0.0f, radius * std::sin(th), 1.0f);
                const UT_Vector4 p = local * frame;
                // Vertices are stored row after row, so the step from one row to the next is
                // colCount and includes the texture column.
                GEO_Point *pt = mesh->getVertex(unsigned(r * colCount + k)).getPt();
                pt->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1.0f));
                if (uv >= 0 && pt->getData().data()) {
                    float *tx = pt->getData().floatAt(uv);
                    tx[0] = float(k) / float(sides);
                    tx[1] = 1.0f - vv;
                    tx[2] = 0.0f;
                }
                if (cd >= 0 && pt->getData().data()) {
                    float *c = pt->getData().floatAt(cd);
                    c[0] = colour[0];
                    c[1] = colour[1];
                    c[2] = colour[2];
                }
            }
        }
        // A cap at the branch tip: the last row's points and values.
        GEO_PrimPoly *cap = GU_PrimPoly::build(&out, sides, 0, 1);
        // Runs over the sides only and leaves the repeated texture column out, which would put the
        // first corner into the cap twice.
        for (int k = 0; k < sides; k++) {
            const GEO_Point *src =
                mesh->getVertex(unsigned((int(rowCount) - 1) * colCount + k)).getPt();
            // The cap has points of its own; position and attribute values are copied into them,
            // and nothing is shared with the mesh.
            GEO_Point *dst = cap->getVertex(unsigned(k)).getPt();
            dst->setPos(src->getPos());
            if (src->getData().data() && dst->getData().data())
                std::memcpy(dst->getData().data(), src->getData().data(),
                            size_t(out.pointAttribs().getDataSize()));
        }
        if (target) {
            target->add(mesh);
            target->add(cap);
        }
    }
    if (intr)
        intr->opEnd();
    // Normals are computed when tubes are textured or leaves brought them in; otherwise the
    // attribute is removed. The result is -1 when there are none to copy below.
    const int nml = (tubeTexture || myLeafNormals) ? out.computeNormals(0, nullptr, intr) : -1;
    if (!(tubeTexture || myLeafNormals))
        out.destroyNormalAttribute(GEO_POINT_DICT);
    if (tubeTexture && uv >= 0) {
        for (GEO_Primitive *prim : meshes) {
            // The cast is valid because nothing but tube meshes is ever put into this list.
            auto *mesh = static_cast<GU_PrimMesh *>(prim);
            const int rowsN = mesh->getNumRows(), colsN = mesh->getNumCols();
            for (int r = 0; r < rowsN; r++) {
                // The last column takes over the position and normal of the first, which closes
                // the tube without a visible seam.
                const GEO_Point *firstPt = mesh->getVertex(unsigned(r * colsN)).getPt();
                GEO_Point *last = mesh->getVertex(unsigned(r * colsN + colsN - 1)).getPt();
                last->setPos(firstPt->getPos());
                if (!firstPt->getData().data() || !last->getData().data())
                    continue;
                if (nml >= 0)
                    std::memcpy(last->getData().floatAt(nml), firstPt->getData().floatAt(nml),
                                3 * sizeof(float));
                const float *a = firstPt->getData().floatAt(uv);
                float *t = last->getData().floatAt(uv);
                // With four sides the columns have 0, 0.25, 0.5, 0.75 and now 1. Sharing the first
                // column's 0 instead would run the whole texture backwards across the last strip.
                t[0] = 1.0f;
                t[1] = a[1];
                t[2] = a[2];
            }
        }
    }
    // The group was made on demand, so it exists only if a closed polygon was met.
    if (copyGroup)
        w.destroyPrimitiveGroup(copyGroup);
}
