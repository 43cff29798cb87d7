#include "gu/gen/GU_LSysExpr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "math/UT_Floor.h"

namespace {

// Degrees to radians as the turtle converts them: the single-precision
// 1/180, then pi.
const float theDegToRad = 0.0055555557f * 3.14159265358979323846f;
const double theRadToDeg = 57.29577951308232;
// Type-id bits of the metaball family (bits 20 to 27).
const unsigned theMetaFamily = 0x0FF00000u;
static_assert(GEOPRIMMETABALL == 0x100000 && GEOPRIMMETASQUAD == 0x200000,
              "metaball types lie in the family bits");

bool isOperand(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '.';
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Index of the ")" matching the "(" at open, or -1.
int matchForward(const char *text, int open)
{
    int depth = 0;
    for (int i = open; text[i]; i++) {
        if (text[i] == '(')
            depth++;
        else if (text[i] == ')' && --depth == 0)
            return i;
    }
    return -1;
}

} // namespace

GU_LSysExpr::GU_LSysExpr()
{
    for (float &v : myVariables)
        v = theUnset;
}

float GU_LSysExpr::evaluate(char *text) { return text ? eval(text, 0) : 0.0f; }

float GU_LSysExpr::evalCut(char *text, char *end, int depth)
{
    const char saved = *end;
    *end = '\0';
    const float v = eval(text, depth);
    *end = saved;
    return v;
}

float GU_LSysExpr::eval(char *text, int depth)
{
    if (depth > theMaxDepth)
        return 0.0f;
    const int n = int(std::strlen(text));

    // A text wholly in parentheses.
    if (n >= 2 && text[0] == '(' && matchForward(text, 0) == n - 1)
        return evalCut(text + 1, text + n - 1, depth + 1);

    // A call: the first "(" matches the last ")". An unknown name is no
    // call; the operator scan then skips the group and finds nothing.
    bool call = false;
    if (n > 0 && text[n - 1] == ')') {
        const char *open = std::strchr(text, '(');
        if (open && matchForward(text, int(open - text)) == n - 1) {
            float value = 0.0f;
            if (callFunction(text, n, depth, value))
                return value;
            call = true;
        }
    }

    if (!call && !std::strpbrk(text, "+-*^/%<>&|=!")) {
        // Read as "%f" reads it: rounded once, straight to a float.
        if ((text[0] >= '0' && text[0] <= '9') || text[0] == '.')
            return std::strtof(text, nullptr);
        return myVariables[static_cast<unsigned char>(text[0])];
    }

    // The split point: the operator of the lowest level; the rightmost of
    // equal binary ones, the leftmost of equal unary ones.
    int best = -1, bestLevel = 100, bestLength = 1;
    bool bestUnary = false;
    int i = n - 1;
    while (i >= 0) {
        const char c = text[i];
        if (isOperand(c)) {
            i--;
            continue;
        }
        if (c == ')') {
            int d = 0, k = i;
            for (; k >= 0; k--) {
                if (text[k] == ')')
                    d++;
                else if (text[k] == '(' && --d == 0)
                    break;
            }
            i = k - 1;
            while (i >= 0 && isLetter(text[i]))
                i--;
            continue;
        }
        int level = 0, length = 1, start = i;
        bool unary = false;
        switch (c) {
        case '&':
        case '|':
            level = 1;
            break;
        case '<':
        case '>':
            level = 2;
            break;
        case '=':
            level = 2;
            if (i > 0 && std::strchr("!<=>", text[i - 1]) && text[i - 1]) {
                start = i - 1;
                length = 2;
            }
            break;
        case '+':
        case '-':
        case '!': {
            // Every sign of a run of "+", "-" and "!" has the same
            // character before the run: binary when it is an operand or
            // ")", else unary. The run is taken at once (a long run would
            // otherwise be walked once per sign).
            int k = i - 1;
            while (k >= 0 && (text[k] == '-' || text[k] == '+' || text[k] == '!'))
                k--;
            const bool binary = k >= 0 && (isOperand(text[k]) || text[k] == ')');
            const int lvl = binary ? 3 : 7;
            for (int q = i; q > k; q--) {
                if (binary ? lvl < bestLevel : lvl <= bestLevel) {
                    best = q;
                    bestLevel = lvl;
                    bestLength = 1;
                    bestUnary = !binary;
                }
            }
            i = k;
            continue;
        }
        case '*':
        case '/':
            level = 4;
            break;
        case '%':
            level = 5;
            break;
        case '^':
            level = 6;
            break;
        default:
            break;
        }
        if (level > 0 && (unary ? level <= bestLevel : level < bestLevel)) {
            best = start;
            bestLevel = level;
            bestLength = length;
            bestUnary = unary;
        }
        i = start - 1;
    }
    if (best < 0)
        return 0.0f;

    const char op = text[best];
    if (bestUnary) {
        const float b = eval(text + best + bestLength, depth + 1);
        if (op == '-')
            return -b;
        if (op == '!')
            return b == 0.0f ? 1.0f : 0.0f;
        return b;
    }
    // The left operand first, then the right one: a channel lookup sees
    // the operands in the order they are written.
    const float a = evalCut(text, text + best, depth + 1);
    const float b = eval(text + best + bestLength, depth + 1);
    if (bestLength == 2) {
        switch (op) {
        case '<':
            return a <= b ? 1.0f : 0.0f;
        case '>':
            return a >= b ? 1.0f : 0.0f;
        case '!':
            return a != b ? 1.0f : 0.0f;
        default:
            return a == b ? 1.0f : 0.0f;
        }
    }
    switch (op) {
    case '&':
        return a != 0.0f && b != 0.0f ? 1.0f : 0.0f;
    case '|':
        return a != 0.0f || b != 0.0f ? 1.0f : 0.0f;
    case '<':
        return a < b ? 1.0f : 0.0f;
    case '>':
        return a > b ? 1.0f : 0.0f;
    case '=':
        return a == b ? 1.0f : 0.0f;
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '!':
        return b == 0.0f ? 1.0f : 0.0f;
    case '*':
        return a * b;
    case '/':
        return a / b;
    case '%': {
        // An integer remainder by 0 (or of INT_MIN by -1) gives 0.
        const int ia = UTtruncInt(a), ib = UTtruncInt(b);
        if (ib == 0 || ib == -1)
            return 0.0f;
        return float(ia % ib);
    }
    case '^':
        return std::pow(a, b);
    default:
        return 0.0f;
    }
}

bool GU_LSysExpr::callFunction(char *text, int n, int depth, float &value)
{
    static const char *const names[] = {"acos(", "asin(", "cos(", "sin(", "chan(",
                                        "min(",  "max(",  "in(",  "pic("};
    int which = -1, nameLength = 0;
    for (int k = 0; k < int(sizeof(names) / sizeof(names[0])); k++) {
        const int l = int(std::strlen(names[k]));
        if (l <= n && std::strncmp(text, names[k], l) == 0) {
            which = k;
            nameLength = l;
            break;
        }
    }
    if (which < 0)
        return false;
    char *arg = text + nameLength;
    char *end = text + n - 1; // the closing ")"
    const int d = depth + 1;
    value = 0.0f;
    switch (which) {
    case 0:
        value = float(std::acos(evalCut(arg, end, d)) * theRadToDeg);
        return true;
    case 1:
        value = float(std::asin(evalCut(arg, end, d)) * theRadToDeg);
        return true;
    case 2:
        value = std::cos(evalCut(arg, end, d) * theDegToRad);
        return true;
    case 3:
        value = std::sin(evalCut(arg, end, d) * theDegToRad);
        return true;
    case 4: {
        const float index = evalCut(arg, end, d);
        if (channelLookup)
            value = channelLookup(UTtruncInt(index), callbackData);
        return true;
    }
    default:
        break;
    }
    // The rest split their arguments at commas, whatever the nesting.
    char *comma1 = static_cast<char *>(std::memchr(arg, ',', size_t(end - arg)));
    if (!comma1)
        return true;
    if (which == 5 || which == 6) {
        const float a = evalCut(arg, comma1, d);
        const float b = evalCut(comma1 + 1, end, d);
        value = which == 5 ? (a < b ? a : b) : (a > b ? a : b);
        return true;
    }
    char *comma2 = static_cast<char *>(std::memchr(comma1 + 1, ',', size_t(end - comma1 - 1)));
    if (!comma2)
        return true;
    const float a = evalCut(arg, comma1, d);
    const float b = evalCut(comma1 + 1, comma2, d);
    const float c = evalCut(comma2 + 1, end, d);
    value = which == 7 ? insideMeta(a, b, c) : picValue(a, b, c);
    return true;
}

float GU_LSysExpr::insideMeta(float x, float y, float z) const
{
    if (!metaGeometry)
        return 0.0f;
    const UT_Vector3 p(x, y, z);
    float sum = 0.0f;
    for (unsigned i = 0; i < metaGeometry->numPrimitives(); i++) {
        GEO_Primitive *prim = metaGeometry->primitive(i);
        if (!(prim->getTypeId() & theMetaFamily))
            continue;
        GEO_MetaPrim *meta = prim->castToMetaPrim();
        if (!meta)
            continue;
        // The density leaf follows the primitive's own placement; bringing
        // it up to date changes nothing else of the input.
        meta->configureDensity();
        if (const GEO_MetaLeaf *density = meta->getDensity())
            sum += density->density(p);
    }
    return sum >= 1.0f ? 1.0f : 0.0f;
}

float GU_LSysExpr::picValue(float u, float v, float c) const
{
    if (!picture || picture->xres <= 0 || picture->yres <= 0 ||
        picture->rgb.size() < size_t(picture->xres) * size_t(picture->yres) * 3)
        return 0.0f;
    // NaN reads as 0 (the comparisons below fail and the clamp keeps it).
    if (!(u >= 0.0f))
        u = 0.0f;
    if (u > 1.0f)
        u = 1.0f;
    if (!(v >= 0.0f))
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    const int col = int(float(picture->xres - 1) * u);
    const int row = int(float(picture->yres - 1) * v);
    const unsigned char *px =
        &picture->rgb[(size_t(row) * size_t(picture->xres) + size_t(col)) * 3];
    // The channel is masked with 7: 0 luminance, 1 red, 2 green, 3 blue,
    // 4 to 7 read 0 (so 8 is luminance again and 9 red).
    switch (UTtruncInt(c) & 7) {
    case 0:
        return float((77 * px[0] + 151 * px[1] + 28 * px[2]) >> 8) / 255.0f;
    case 1:
        return px[0] / 255.0f;
    case 2:
        return px[1] / 255.0f;
    case 3:
        return px[2] / 255.0f;
    default:
        return 0.0f;
    }
}

int GU_LSysExpr::parseSymbols(char *text, GU_LSysSymbols &out, int limit)
{
    int count = 0;
    char *p = text;
    while (*p) {
        if (*p != '(') {
            if (count >= limit)
                return -1;
            out.symbols.push_back(*p);
            for (auto &parm : out.parms)
                parm.push_back(theUnset);
            count++;
            p++;
            continue;
        }
        // A parameter list; one with no symbol before it is read and
        // dropped.
        const bool owned = count > 0;
        const size_t at = out.symbols.size() - (owned ? 1 : 0);
        if (owned)
            for (auto &parm : out.parms)
                parm[at] = theUnset;
        int depth = 0, stored = 0;
        char *argStart = p + 1;
        char *q = p;
        for (; *q; q++) {
            if (*q == '(') {
                depth++;
            } else if (*q == ')' || *q == ',') {
                if (*q == ')')
                    depth--;
                if ((*q == ',' && depth == 1) || (*q == ')' && depth == 0)) {
                    if (stored < GU_LSysSymbols::theParms) {
                        const float v = evalCut(argStart, q, 0);
                        if (owned)
                            out.parms[stored][at] = v;
                        stored++;
                    }
                    argStart = q + 1;
                    if (*q == ')') {
                        q++;
                        break;
                    }
                }
            }
        }
        if (depth > 0 && stored < GU_LSysSymbols::theParms && argStart < q) {
            // An unclosed list ends with the text.
            const float v = eval(argStart, 0);
            if (owned)
                out.parms[stored][at] = v;
        }
        p = q;
    }
    return count;
}
