/*
 * Edits the knot vectors of the Bezier and NURBS primitives in a copy of the input, separately for
 * U and V. A cook reads both directions into Direction records, then applies typed knots, knot
 * slides and concatenation factors over the whole list, and finally goes primitive by primitive
 * through reparameterizing, mapping and order raising. The origin and factor of a concatenation
 * are carried from one primitive to the next in those records. The read buttons go the other way:
 * they write the input's first matching basis as text into the parameter that setKnots later
 * parses.
 */
#include "sop/SOP_Basis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimSplineSurface.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// The folder switchers as the templates store them.
const unsigned theBasisSwitcherType = PRM_WORD_SWITCHER;
// Stops the build if the type word ever changes, since the stored templates depend on its value.
static_assert(theBasisSwitcherType == 0x409u, "the switcher's stored type word");

// "SOP" messages of this operator.
enum {
    SOP_ERR_NOT_SPLINE = 26,   // Only Bezier and NURBS primitives are valid. ...
    SOP_ERR_BAD_BASIS = 29,    // Invalid basis data. ...
    SOP_WARN_INCOMPATIBLE = 30 // One or more bases are incompatible. ...
};

const unsigned theSplineTypes =
    GEOPRIMNURBCURVE | GEOPRIMBEZCURVE | GEOPRIMNURBSURF | GEOPRIMBEZSURF;

// Accepts null, so callers can pass a primitive they did not find.
bool isSpline(const GEO_Primitive *p) { return p && (p->getTypeId() & theSplineTypes); }

// The basis of one direction: a curve's only one, a surface's U or V.
GB_Basis *basisOf(const GEO_Primitive *p, int alongU)
{
    // A curve gives the same basis for either direction. Code that loops over U and V therefore
    // meets a curve's basis twice, and has to skip one pass where an edit must not be applied
    // double.
    if (auto *c = dynamic_cast<const GEO_Curve *>(p))
        return c->getBasis();
    if (auto *s = dynamic_cast<const GEO_SplineSurface *>(p))
        return alongU ? s->getUBasis() : s->getVBasis();
    return nullptr;
}

// The span from the first knot to the last, or 0 for a basis without knots. It is the length that
// the mapping and the concatenation work with.
float basisLength(const GB_Basis &b)
{
    return b.getLength() ? b.getKnot(b.getLength() - 1) - b.getKnot(0) : 0.0f;
}

// Maps one direction to start and length (surfaces move their profiles).
void mapBasis(GEO_Primitive *p, int alongU, float start, float length)
{
    // A start or length that is not finite, or a length of zero or less, leaves the basis as it
    // was, because such a span would collapse or reverse the knots.
    if (!std::isfinite(start) || !std::isfinite(length) || length <= 0)
        return;
    if (auto *s = dynamic_cast<GEO_SplineSurface *>(p)) {
        alongU ? s->mapUDomain(start, length) : s->mapVDomain(start, length);
        return;
    }
    if (GB_Basis *b = basisOf(p, alongU)) {
        std::vector<float> out;
        b->mapKnots(out, length, &start);
        // The mapped knots replace the old ones when the count is unchanged; otherwise the curve
        // keeps its knots, since the count has to fit its vertices and order.
        if (int(out.size()) == b->getLength())
            b->knots() = out;
    }
}

// Slides the knots strictly inside the unit range lo .. hi of the basis
// (taken in its parameter range) along a bias curve: 0.5 leaves them,
// smaller values pull them towards the range's start, larger ones towards
// its end. Their order, and so the knot vector's validity, is kept.
void slideKnots(GB_Basis &b, float lo, float hi, float bias)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(bias))
        return;
    // The ends may be given in either order. Both are worked out before a knot moves, so every
    // knot is measured against the same range.
    const float a = b.unitToDomain(std::min(lo, hi)), e = b.unitToDomain(std::max(lo, hi));
    if (!(e > a))
        return;
    // The limits keep the division below defined. A bias of 0 would divide by zero, and a bias of
    // 1 would send each inner knot to the range's end.
    bias = bias < 0.001f ? 0.001f : (bias > 0.999f ? 0.999f : bias);
    for (float &k : b.knots()) {
        // Knots on the ends or outside stay put, and so do NaN values, which fail both
        // comparisons.
        if (!(k > a && k < e))
            continue;
        const float x = (k - a) / (e - a);
        // With x = 0.5, a bias of 0.25 gives 0.5 / (2 * 0.5 + 1) = 0.25, and a bias of 0.5 gives
        // 0.5 again. The curve rises from 0 to 1 over the range, so order is kept, and equal knots
        // stay equal.
        const float y = x / ((1.0f / bias - 2.0f) * (1.0f - x) + 1.0f);
        k = a + y * (e - a);
    }
}

// The parameters of one direction, read once per cook.
struct Direction {
    int on = 0, parm = 0, concat = 0, doOrigin = 0, doLength = 0, doScale = 0, raise = 0;
    float range[2] = {0.1f, 0.9f}, bias = 0.5f, origin = 0, length = 1, scale = 1;
    int order = 4;
    UT_String knots;
    float factor = 1;   // concatenation factor
    float running = 0;  // concatenation origin
    bool first = true;
};

} // namespace

PRM_Template *SOPgetBasisTemplates()
{
    // The cook uses the chosen index directly and compares it with the SOP_BASIS_ constants, so
    // the items have to stay in the order of those constants.
    static PRM_Name parmItems[] = {PRM_Name("nochange", "Unchanged"),
                                   PRM_Name("uniform", "Uniform"),
                                   PRM_Name("chord", "Chord Length"),
                                   PRM_Name("centripetal", "Centripetal"),
                                   PRM_Name("manualone", "Manual: Single"),
                                   PRM_Name("manualall", "Manual: Propagated"),
                                   PRM_Name("slide", "Knotslide"),
                                   PRM_Name()};
    static PRM_ChoiceList parmMenu(PRM_CHOICELIST_SINGLE, parmItems);
    // Two halves of 16 names in the same order, U from index 0 and V from index 16. The macro
    // below reaches them by offset, so a name inserted in one half needs its counterpart in the
    // other.
    static PRM_Name names[] = {
        PRM_Name("ubasis", "Edit the U Basis"),
        PRM_Name("uswitcher", nullptr),
        PRM_Name("uparmtype", "Parameterization"),
        PRM_Name("uknots", "Knot Sequence"),
        PRM_Name("uread", "Read Basis"),
        PRM_Name("urange", "Range"),
        PRM_Name("ubias", "Bias"),
        PRM_Name("uconcat", "Concatenate"),
        PRM_Name("udoorigin", "Origin"),
        PRM_Name("uorigin", "Origin"),
        PRM_Name("udolength", "Length"),
        PRM_Name("ulength", "Length"),
        PRM_Name("udoscale", "Scale"),
        PRM_Name("uscale", "Scale"),
        PRM_Name("uraise", "Raise to"),
        PRM_Name("orderu", "Raise U to"),
        PRM_Name("vbasis", "Edit the V Basis"),
        PRM_Name("vswitcher", nullptr),
        PRM_Name("vparmtype", "Parameterization"),
        PRM_Name("vknots", "Knot Sequence"),
        PRM_Name("vread", "Read Basis"),
        PRM_Name("vrange", "Range"),
        PRM_Name("vbias", "Bias"),
        PRM_Name("vconcat", "Concatenate"),
        PRM_Name("vdoorigin", "Origin"),
        PRM_Name("vorigin", "Origin"),
        PRM_Name("vdolength", "Length"),
        PRM_Name("vlength", "Length"),
        PRM_Name("vdoscale", "Scale"),
        PRM_Name("vscale", "Scale"),
        PRM_Name("vraise", "Raise to"),
        PRM_Name("orderv", "Raise V to"),
    };
    static PRM_Default empty(0, "");
    // Number of parameters on each page. 5 + 7 + 2 = 14, and with the edit toggle and the switcher
    // itself this makes the 16 entries of a half.
    static PRM_Default pages[] = {PRM_Default(5, "Parameterize"), PRM_Default(7, "Map"),
                                  PRM_Default(2, "Order")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPprimGroupMenu()),
#define SOP_BASIS_HALF(k, edit, read)                                                          \
    PRM_Template(PRM_WORD_TOGGLE, 1, &names[k], edit),                                         \
        PRM_Template(theBasisSwitcherType, 3, &names[k + 1], pages),                           \
        PRM_Template(PRM_WORD_MENU, 1, &names[k + 2], PRMzeroDefaults, &parmMenu),             \
        PRM_Template(PRM_WORD_STRING, 1, &names[k + 3], &empty),                               \
        PRM_Template(PRM_WORD_BUTTON, 1, &names[k + 4], PRMzeroDefaults, nullptr, nullptr,     \
                     read),                                                                    \
        PRM_Template(PRM_WORD_FLOAT, 2, &names[k + 5], PRMtenthNineTenthsDefaults),            \
        PRM_Template(PRM_WORD_FLOAT, 1, &names[k + 6], PRMhalfDefaults, nullptr, &PRMrange23), \
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[k + 7], PRMzeroDefaults),                      \
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[k + 8], PRMzeroDefaults),                   \
        PRM_Template(PRM_WORD_FLOAT, 1, &names[k + 9], PRMzeroDefaults),                       \
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[k + 10], PRMzeroDefaults),                  \
        PRM_Template(PRM_WORD_FLOAT, 1, &names[k + 11], PRMoneDefaults, nullptr, &PRMrange5),  \
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[k + 12], PRMzeroDefaults),                  \
        PRM_Template(PRM_WORD_FLOAT, 1, &names[k + 13], PRMoneDefaults, nullptr, &PRMrange5),  \
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[k + 14], PRMzeroDefaults),                  \
        PRM_Template(PRM_WORD_INT, 1, &names[k + 15], PRMfourDefaults, nullptr, &PRMrange21)
        SOP_BASIS_HALF(0, PRMoneDefaults, &SOP_Basis::readUCallback),
        SOP_BASIS_HALF(16, PRMzeroDefaults, &SOP_Basis::readVCallback),
#undef SOP_BASIS_HALF
        PRM_Template()};
    return t;
}

SOP_Basis::~SOP_Basis() {}

// Writes the knots separated by blanks, which is the form setKnots splits on: 0, 0, 1, 1 becomes
// "0 0 1 1 ". %g keeps six significant digits, so 1/3 comes back as 0.333333. A null primitive or
// one that is no spline gives an empty string.
std::string
SOP_Basis::knotText(const GEO_Primitive *prim, int alongU)
{
    std::string out;
    if (!isSpline(prim))
        return out;
    const GB_Basis *b = basisOf(prim, alongU);
    if (!b)
        return out;
    char word[64];
    for (float k : b->knots()) {
        std::snprintf(word, sizeof(word), "%g ", double(k));
        out += word;
    }
    return out;
}

// Replaces the knots of one direction by those in text. Returns 0, or the number of the message it
// has already added, so the caller need not report again.
int
SOP_Basis::setKnots(GEO_Primitive *prim, int alongU, const char *text)
{
    GB_Basis *b = isSpline(prim) ? basisOf(prim, alongU) : nullptr;
    if (!b) {
        UTaddError("SOP", SOP_ERR_NOT_SPLINE);
        return SOP_ERR_NOT_SPLINE;
    }
    std::vector<float> values;
    bool finite = true;
    std::istringstream is(text ? text : "");
    std::string word;
    while (is >> word) {
        // Words past the 511th are not read.
        if (int(values.size()) >= SOP_BASIS_MAX_WORDS)
            break;
        char *end = nullptr;
        double v = std::strtod(word.c_str(), &end);
        // The whole word must be a number: "1.5x" stops at the x and fails. The word is still
        // counted, and the text is refused after the loop.
        if (!end || *end || !std::isfinite(v))
            finite = false;
        values.push_back(float(v));
    }
    // The number of knots cannot change here: a basis of 8 knots needs exactly 8 words. Empty text
    // thus fails on a basis that has knots.
    if (!finite || int(values.size()) != b->getLength()) {
        UTaddError("SOP", SOP_ERR_BAD_BASIS);
        return SOP_ERR_BAD_BASIS;
    }
    // A surface first moves its domain to the new span, which takes its profiles along; then the
    // single knots are set within that span.
    if (auto *s = dynamic_cast<GEO_SplineSurface *>(prim)) {
        const float first = values.front(), length = values.back() - values.front();
        if (!(length > 0)) {
            UTaddError("SOP", SOP_ERR_NOT_SPLINE);
            return SOP_ERR_NOT_SPLINE;
        }
        alongU ? s->mapUDomain(first, length) : s->mapVDomain(first, length);
    }
    const std::vector<float> old = b->knots();
    b->knots() = values;
    // The check works on the basis itself, so the new knots are put in first and the saved ones
    // are put back when it refuses them.
    if (!b->validateKnots(0)) {
        b->knots() = old;
        UTaddError("SOP", SOP_ERR_BAD_BASIS);
        return SOP_ERR_BAD_BASIS;
    }
    return 0;
}

int
SOP_Basis::readUCallback(void *node, int, float time)
{
    // A void pointer has to be cast back to the type it was made from, here OP_Node, before
    // dynamic_cast can find the derived class. A node of another type is left alone.
    auto *self = dynamic_cast<SOP_Basis *>(static_cast<OP_Node *>(node));
    return self ? self->readBasis(1, time) : 1;
}

int
SOP_Basis::readVCallback(void *node, int, float time)
{
    auto *self = dynamic_cast<SOP_Basis *>(static_cast<OP_Node *>(node));
    return self ? self->readBasis(0, time) : 1;
}

// Cooks the input and stores the knots of its first matching spline in "uknots" or "vknots".
// Without an input, its geometry or a valid group, the parameter keeps its text. It returns 1 in
// every case.
int
SOP_Basis::readBasis(int alongU, float time)
{
    OP_Context ctx(time);
    SOP_Node *input = dynamic_cast<SOP_Node *>(getInput(0));
    GU_Detail *geo = input ? input->getCookedGeo(ctx) : nullptr;
    if (!geo)
        return 1;
    UT_String pattern;
    evalString(pattern, "group", 0, time);
    const GB_PrimitiveGroup *group = nullptr;
    GU_Detail *parsed = nullptr;
    if (pattern.buffer() && *pattern.buffer()) {
        // The pattern is parsed against the input's detail, not this node's own, because the
        // primitives tested below belong to the input.
        group = parsePrimitiveGroups(pattern.buffer(), geo);
        parsed = geo;
        if (!group)
            return 1;
    }
    const GEO_Primitive *first = nullptr;
    for (unsigned i = 0; i < geo->numPrimitives() && !first; i++) {
        const GEO_Primitive *p = geo->primitive(i);
        if ((!group || group->contains(p)) && isSpline(p))
            first = p;
    }
    // The groups the pattern made on the input's detail go again.
    if (parsed)
        getGroupParser().destroyAllTempGroups();
    // When no spline matched, first is null and knotText gives an empty string, so the parameter
    // is cleared.
    setString(UT_String(knotText(first, alongU).c_str()), alongU ? "uknots" : "vknots", 0, time);
    return 1;
}

int
SOP_Basis::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    Direction dir[2]; // U, V
    const char *prefix[2] = {"u", "v"};
    for (int k = 0; k < 2; k++) {
        Direction &d = dir[k];
        std::string p = prefix[k];
        // The toggles and the menu are evaluated at time 0 and cannot be animated; the numbers,
        // the knot text and the order follow the cook's time.
        d.on = evalInt((p + "basis").c_str(), 0, 0.0f);
        d.parm = evalInt((p + "parmtype").c_str(), 0, 0.0f);
        evalString(d.knots, (p + "knots").c_str(), 0, t);
        d.range[0] = evalFloat((p + "range").c_str(), 0, t);
        d.range[1] = evalFloat((p + "range").c_str(), 1, t);
        d.bias = evalFloat((p + "bias").c_str(), 0, t);
        d.concat = evalInt((p + "concat").c_str(), 0, 0.0f);
        d.doOrigin = evalInt((p + "doorigin").c_str(), 0, 0.0f);
        d.origin = evalFloat((p + "origin").c_str(), 0, t);
        d.doLength = evalInt((p + "dolength").c_str(), 0, 0.0f);
        d.length = evalFloat((p + "length").c_str(), 0, t);
        d.doScale = evalInt((p + "doscale").c_str(), 0, 0.0f);
        d.scale = evalFloat((p + "scale").c_str(), 0, t);
        d.raise = evalInt((p + "raise").c_str(), 0, 0.0f);
        // The order parameters are called "orderu" and "orderv", so the prefix rule of the other
        // names does not fit them.
        d.order = evalInt(k == 0 ? "orderu" : "orderv", 0, t);
    }
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);
    // With both edits off, the output is the plain copy, and the group pattern is not even parsed.
    if (!dir[0].on && !dir[1].on) {
        unlockInputs();
        return getErrorManager().getSeverity();
    }
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    GB_PrimitiveGroup *group = nullptr;
    if (pattern.buffer() && *pattern.buffer()) {
        // Parsed on this node's copy, after duplicateInput, since the group has to contain the
        // primitives that are edited.
        group = parsePrimitiveGroups(pattern.buffer());
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            unlockInputs();
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
    }
    // The splines in primitive order. This order decides which one is the first for typed knots
    // and how a concatenation lines them up. Other primitives are passed over without a message.
    std::vector<GEO_Primitive *> prims;
    for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
        GEO_Primitive *p = gdp->primitive(i);
        if ((!group || group->contains(p)) && isSpline(p))
            prims.push_back(p);
    }
    stealGlobalErrors();
    GU_Poll intr(ctx.interrupt);
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
        intr.opStart("Processing Bases")) {
        bool stop = false;
        // Knots typed for the first primitive, and their propagation.
        const bool manual[2] = {dir[0].on && (dir[0].parm == SOP_BASIS_MANUAL_ONE ||
                                              dir[0].parm == SOP_BASIS_MANUAL_ALL),
                                dir[1].on && (dir[1].parm == SOP_BASIS_MANUAL_ONE ||
                                              dir[1].parm == SOP_BASIS_MANUAL_ALL)};
        if ((manual[0] || manual[1]) && !prims.empty()) {
            GEO_Primitive *first = prims.front();
            bool ok = true;
            for (int k = 0; k < 2 && ok; k++)
                if (manual[k])
                    ok = setKnots(first, k == 0, dir[k].knots.buffer()) == 0;
            // Propagation copies the basis as it now stands on the first primitive, so it runs
            // after the typed knots are in and is dropped if they were refused.
            const bool propagate = (manual[0] && dir[0].parm == SOP_BASIS_MANUAL_ALL) ||
                                   (manual[1] && dir[1].parm == SOP_BASIS_MANUAL_ALL);
            if (ok && propagate) {
                bool warned = false;
                for (size_t i = 1; i < prims.size(); i++)
                    for (int k = 0; k < 2; k++) {
                        if (!manual[k])
                            continue;
                        // A curve answers a request for V with its single basis, so without this
                        // test V knots would be copied into or out of a curve.
                        const bool curve = prims[i]->getTypeId() & 0x0f;
                        if (k == 1 && (curve || (first->getTypeId() & 0x0f)))
                            continue; // surfaces only have V bases
                        GB_Basis *from = basisOf(first, k == 0);
                        GB_Basis *to = basisOf(prims[i], k == 0);
                        // One that cannot take the basis is skipped and the rest still get theirs.
                        // The warning is given once per cook, however many fail.
                        if (!from || !to || to->copy(*from, 1) < 0) {
                            if (!warned)
                                UTaddWarning("SOP", SOP_WARN_INCOMPATIBLE);
                            warned = true;
                        }
                    }
            }
        }
        // Knot slides: a curve slides its one basis whichever direction
        // asked, a surface each direction that asked.
        const bool slide[2] = {dir[0].on && dir[0].parm == SOP_BASIS_SLIDE,
                               dir[1].on && dir[1].parm == SOP_BASIS_SLIDE};
        if (slide[0] || slide[1])
            for (GEO_Primitive *p : prims) {
                const bool curve = p->getTypeId() & 0x0f;
                for (int k = 0; k < 2; k++) {
                    // With both directions sliding, a curve is handled in the U pass and skipped
                    // in the V pass; otherwise its one basis would slide twice.
                    if (!slide[k] || (curve && k == 1 && slide[0]))
                        continue;
                    // A curve's one basis slides with the U range and bias.
                    const Direction &with = curve ? dir[0] : dir[k];
                    if (GB_Basis *b = basisOf(p, k == 0))
                        slideKnots(*b, with.range[0], with.range[1], with.bias);
                }
            }
        // Concatenation factors.
        if (dir[0].concat || dir[1].concat) {
            // The total has to be known before the first primitive is mapped, hence a pass of its
            // own over the list.
            if (dir[0].doLength || dir[1].doLength) {
                float total[2] = {0, 0};
                for (GEO_Primitive *p : prims)
                    for (int k = 0; k < 2; k++) {
                        GB_Basis *b = basisOf(p, k == 0);
                        if (!b) {
                            UTaddError("SOP", SOP_ERR_NOT_SPLINE);
                            intr.opEnd();
                            unlockInputs();
                            stealGlobalErrors();
                            return getErrorManager().getSeverity();
                        }
                        total[k] += basisLength(*b);
                    }
                // Shares the wanted length out in proportion. Lengths 1 and 3 with a wanted total
                // of 2 give a factor of 0.5, so they become 0.5 and 1.5. A total close to zero
                // keeps the factor at 1 and avoids the division.
                for (int k = 0; k < 2; k++)
                    if (dir[k].doLength && (total[k] < -0.00001f || total[k] > 0.00001f))
                        dir[k].factor = dir[k].length / total[k];
            }
            // The scale multiplies whatever factor is there: with both toggles on, the chain ends
            // up at length times scale.
            for (int k = 0; k < 2; k++)
                if (dir[k].doScale)
                    dir[k].factor *= dir[k].scale;
        }
        if (intr.opInterrupt())
            stop = true;
        // An error from the typed knots shows up here and keeps the main loop from running.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            stop = true;
        for (size_t i = 0; i < prims.size() && !stop; i++) {
            // An interrupt ends the work between primitives, so those already done keep their
            // edits and the later ones do not get theirs.
            if (intr.opInterrupt())
                break;
            GEO_Primitive *p = prims[i];
            // U is finished before V starts, and each direction keeps its own running origin.
            for (int k = 0; k < 2 && !stop; k++) {
                Direction &d = dir[k];
                if (!d.on)
                    continue;
                // A value outside the menu ends the work for all primitives, not just for this
                // direction.
                if (d.parm < 0 || d.parm > SOP_BASIS_SLIDE) {
                    stop = true;
                    break;
                }
                const int alongU = k == 0;
                if (d.parm >= SOP_BASIS_UNIFORM && d.parm <= SOP_BASIS_CENTRIPETAL) {
                    // The kind counts from 0 at uniform, so chord length and centripetal follow in
                    // menu order. The manual and slide choices were dealt with before this loop
                    // and need nothing here.
                    const int kind = d.parm - SOP_BASIS_UNIFORM;
                    if (auto *c = dynamic_cast<GEO_PrimNURBCurve *>(p))
                        c->reparameterize(kind);
                    else if (auto *bc = dynamic_cast<GEO_PrimBezierCurve *>(p))
                        bc->reparameterize(kind);
                    else if (auto *s = dynamic_cast<GEO_PrimNURBMesh *>(p))
                        alongU ? s->reparameterizeU(kind) : s->reparameterizeV(kind);
                    else if (auto *bs = dynamic_cast<GEO_PrimBezierMesh *>(p))
                        alongU ? bs->reparameterizeU(kind) : bs->reparameterizeV(kind);
                }
                // Basis and length are read after reparameterizing, so the mapping below works
                // from the new knots.
                GB_Basis *b = basisOf(p, alongU);
                if (!b)
                    continue;
                const float own = basisLength(*b);
                if (d.concat) {
                    // The first primitive starts at the origin parameter or at its own first knot,
                    // and each later one where the one before it ended. With origin 10 and lengths
                    // 0.5 and 1.5, the spans are 10 to 10.5 and 10.5 to 12.
                    float start = d.running;
                    if (d.first)
                        start = d.doOrigin ? d.origin : b->getKnot(0);
                    const float length = (d.doLength || d.doScale) ? own * d.factor : own;
                    mapBasis(p, alongU, start, length);
                    d.running = start + length;
                    d.first = false;
                } else if (d.doOrigin || d.doLength || d.doScale) {
                    // Without concatenation each primitive is mapped by itself, and what is not
                    // asked for stays: its own length, its own first knot. Length 2 with scale 3
                    // gives a span of 6 for each one.
                    float length = d.doLength ? d.length : own;
                    if (d.doScale)
                        length *= d.scale;
                    mapBasis(p, alongU, d.doOrigin ? d.origin : b->getKnot(0), length);
                }
                // The order is raised last, on the final knots. An order outside 2 to 11 is
                // ignored without a message.
                if (d.raise && d.order >= 2 && d.order <= 11) {
                    // GUprimitive gives the GU view of the primitive, where the order raising is
                    // found; one that is neither kind stays as it is.
                    if (GU_Curve *c = dynamic_cast<GU_Curve *>(GUprimitive(p)))
                        c->raiseOrder(d.order);
                    else if (auto *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(p)))
                        alongU ? s->raiseOrderU(d.order) : s->raiseOrderV(d.order);
                }
            }
        }
    }
    intr.opEnd();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
