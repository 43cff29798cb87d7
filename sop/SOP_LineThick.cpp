/*
 * Turns each curve or polygon of the input into a flat strip surface that follows it, with a width
 * that varies along the way. The cook reads the parameters, collects the usable faces and weighs
 * the total size before it builds anything; buildHull then makes one grid per face, with columns
 * along the face and rows across it. Both steps take their grid size from hullSize, so the
 * estimate matches what is built. shapeWeight decides how far each column has moved from the start
 * widths to the end widths.
 */
#include "sop/SOP_LineThick.h"

#include <cmath>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// These values are the indices of shapeItems and the cases of shapeWeight; all three have to stay
// in the same order.
enum SOP_LineThickShape {
    SOP_SHAPE_LINEAR = 0,
    SOP_SHAPE_EASE_IN,
    SOP_SHAPE_EASE_OUT,
    SOP_SHAPE_EASE,
    SOP_SHAPE_CUBIC
};
static_assert(SOP_SHAPE_CUBIC == 4, "menu indices are stored in projects");

// Rows or columns past this make no strip: the counts come from the synth.
const int theMaxSide = 1 << 16;
// What one hull vertex holds: its point and its vertex.
const double theBytesPerVertex = 128.0;
// buildHull treats whatever is neither a polygon nor a NURBS curve as a Bezier curve, so a type
// added here needs its own branch there.
bool isFace(unsigned type)
{
    return type == GEOPRIMPOLY || type == GEOPRIMNURBCURVE ||
           type == GEOPRIMBEZCURVE;
}

} // namespace

PRM_Template *SOPgetLineThickTemplates()
{
    static PRM_Name startName("startwidth", "Start Width");
    static PRM_Name endName("endwidth", "End Width");
    static PRM_Name divsName("divisions", "Divisions");
    static PRM_Name domainName("domain", "Domain");
    static PRM_Name shapeName("shape", "Shape");
    static PRM_Name shapeItems[] = {
        PRM_Name("linear", "Linear"), PRM_Name("easein", "Ease In"),
        PRM_Name("easeout", "Ease Out"), PRM_Name("ease", "Ease"),
        PRM_Name("cubic", "Cubic"), PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapeItems);
    static PRM_Name symName("symmetric", "Symmetric");
    static PRM_Default ends[] = {PRM_Default(0.5f), PRM_Default(0.5f)};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr,
                     &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_FLOAT, 2, &startName, PRMpointOneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &endName, ends),
        PRM_Template(PRM_WORD_INT, 1, &divsName, PRMfourDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_INT, 1, &PRMrowsName, PRMfourDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_FLOAT, 2, &domainName, PRMyAxisDefaults, nullptr,
                     &PRMrange23),
        PRM_Template(PRM_WORD_MENU, 1, &shapeName, PRMzeroDefaults, &shapeMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &symName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_LineThick::~SOP_LineThick() {}

// Maps t in 0 to 1 to a blend weight, 0 for the start width and 1 for the end width. Halfway, ease
// in gives about 0.29, ease out about 0.71, and the other three 0.5. An unknown shape gives 0,
// which keeps the start width throughout.
float SOP_LineThick::shapeWeight(int shape, int symmetric, float t)
{
    float x = t;
    // Folds t about the middle: 0.25 and 0.75 both become 0.5, and 0.5 becomes 1. The strip then
    // has its start width at both ends and its end width at the centre.
    if (symmetric)
        x = t <= 0.5f ? 2 * t : 2 * (1 - t);
    switch (shape) {
    case SOP_SHAPE_LINEAR: return x;
    case SOP_SHAPE_EASE_IN: return 1 - std::cos(x * float(M_PI) / 2);
    case SOP_SHAPE_EASE_OUT: return std::sin(x * float(M_PI) / 2);
    case SOP_SHAPE_EASE: return 0.5f - 0.5f * std::cos(x * float(M_PI));
    case SOP_SHAPE_CUBIC: return (3 - 2 * x) * x * x;
    default: return 0;
    }
}

// Raises the counts in place to what the surface type needs. For a Bezier curve, 5 rows become 7
// while 4 and 7 stay as they are. The minimum is applied first, and it also keeps the divisions by
// rows - 1 and cols - 1 in buildHull away from zero.
void SOP_LineThick::hullSize(unsigned primType, int &rows, int &cols)
{
    const int least = primType == GEOPRIMPOLY ? 2 : 4;
    if (rows < least)
        rows = least;
    if (cols < least)
        cols = least;
    if (primType == GEOPRIMBEZCURVE) {
        // Up to the next count of 3k + 1: cubic segments end to end.
        rows += (3 - (rows - 1) % 3) % 3;
        cols += (3 - (cols - 1) % 3) % 3;
    }
}

int SOP_LineThick::buildHull(const GEO_Face &face,
                             const SOP_LineThickParms &parms)
{
    const unsigned type = face.getTypeId();
    int rows = parms.rows, cols = parms.divisions;
    hullSize(type, rows, cols);
    GEO_Hull *hull = nullptr;
    if (type == GEOPRIMPOLY)
        hull = GU_PrimMesh::build(gdp, rows, cols, 4, 0, 0, 1, parms.interrupt);
    else if (type == GEOPRIMNURBCURVE)
        hull = GU_PrimNURBMesh::build(gdp, rows, cols, 4, 4, 0, 0, 1, 1, 4, 1, parms.interrupt);
    else
        hull = GU_PrimBezierMesh::build(gdp, rows, cols, 4, 4, 0, 0, 4, 1, parms.interrupt);
    if (!hull) {
        const std::string text = "Unable to create hull: rows=" +
                                 std::to_string(rows) +
                                 " cols=" + std::to_string(cols);
        UTprintError("Unable to create hull: rows=%d cols=%d \n\r", rows, cols);
        // The line on the error stream is out of a player's sight: the
        // node also warns, so that a missing strip does not pass for a
        // whole cook.
        UTaddWarning("SOP", SOP_ERR_TEXT, text.c_str());
        return 0;
    }
    const UT_Vector3 n = face.computeNormal();
    for (int i = 0; i < cols; i++) {
        const float t = float(i) / float(cols - 1);
        // Spreads the columns over the chosen part of the face: a domain of 0.25 to 0.75 with 5
        // columns samples at 0.25, 0.375, 0.5, 0.625 and 0.75.
        const float u = (1 - t) * parms.domain[0] + t * parms.domain[1];
        const float r = face.unitToReal(u);
        UT_Vector4 p(0, 0, 0, 1), d(0, 0, 0, 0);
        // A failed evaluation may have left something in the result, so it is reset to the origin,
        // and the derivative below to zero.
        if (face.evaluateAt(r, p, 0) != 0)
            p = UT_Vector4(0, 0, 0, 1);
        if (face.evaluateAt(r, d, 1) != 0)
            d = UT_Vector4(0, 0, 0, 0);
        // Normalised through the squared length in double: the rate of a
        // long side squares past the largest float.
        UT_Vector3 tangent(d.x(), d.y(), d.z());
        tangent.normalize();
        // The cross product of face normal and tangent: the direction across the strip, lying in
        // the plane of the face.
        UT_Vector3 b(n.y() * tangent.z() - n.z() * tangent.y(),
                     n.z() * tangent.x() - n.x() * tangent.z(),
                     n.x() * tangent.y() - n.y() * tangent.x());
        b.normalize();
        const float f = shapeWeight(parms.shape, parms.symmetric, t);
        const float a = (1 - f) * parms.startWidth[0] + f * parms.endWidth[0];
        const float c = (1 - f) * parms.startWidth[1] + f * parms.endWidth[1];
        for (int j = 0; j < rows; j++) {
            const float s = float(j) / float(rows - 1);
            // Runs from a in the first row to -c in the last, so the two width values are offsets
            // to opposite sides of the face, not a total. With both at 0.1 and 4 rows, w is 0.1,
            // 0.033, -0.033 and -0.1, and the strip is 0.2 wide.
            const float w = (1 - s) * a - s * c;
            GEO_Point *pt = hull->getVertex(unsigned(j), unsigned(i)).getPt();
            if (pt)
                pt->setPos(UT_Vector4(p.x() - w * b.x(), p.y() - w * b.y(),
                                      p.z() - w * b.z(), 1));
        }
    }
    return 1;
}

int SOP_LineThick::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    GU_Detail *in = inputGeo(0, ctx);
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    const GB_PrimitiveGroup *group = nullptr;
    if (in && pattern.buffer() && *pattern.buffer()) {
        group = parsePrimitiveGroups(pattern.buffer(), in);
        if (!group)
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
    }
    SOP_LineThickParms parms;
    for (int i = 0; i < 2; i++) {
        parms.startWidth[i] = evalFloat("startwidth", i, t);
        parms.endWidth[i] = evalFloat("endwidth", i, t);
        parms.domain[i] = evalFloat("domain", i, t);
    }
    parms.divisions = evalInt("divisions", 0, t);
    parms.rows = evalInt("rows", 0, t);
    // The two menu choices are read at time 0, unlike the widths, domain and counts, which follow
    // the cook time.
    parms.shape = evalInt("shape", 0, 0.0f);
    parms.symmetric = evalInt("symmetric", 0, 0.0f);
    parms.interrupt = ctx.interrupt;
    // Has to come before the severity test, so that a bad group pattern counts as an error of this
    // node and stops the build.
    stealGlobalErrors();
    if (in && getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        std::vector<const GEO_Face *> faces;
        const auto &all = in->primitives();
        for (GB_Element *e = all.head(group); e; e = all.next(e, group)) {
            auto *prim = static_cast<GEO_Primitive *>(e);
            // The type test has to precede this cast, since the group may also hold primitives
            // that are not faces.
            if (isFace(prim->getTypeId()))
                faces.push_back(static_cast<const GEO_Face *>(prim));
        }
        // Divisions and rows come from the synth: the strips' vertices are
        // weighed against the memory budget before any is made.
        double vertices = 0;
        // Tested on the raw counts, before hullSize does integer arithmetic on them. The sum is
        // kept in double because a single strip of 65536 by 65536 already exceeds an int.
        bool tooLarge = parms.rows > theMaxSide || parms.divisions > theMaxSide;
        for (const GEO_Face *f : faces) {
            int r = parms.rows, c = parms.divisions;
            if (tooLarge)
                break;
            hullSize(f->getTypeId(), r, c);
            vertices += double(r) * double(c);
        }
        const double bytes = vertices * theBytesPerVertex;
        // When a side is too large the loop has added nothing and bytes is 0, so the message gets
        // a huge figure instead.
        if (tooLarge || vertices > double(GB_Detail::theMaxElements) ||
            !UT_MemoryBudget::allows(bytes)) {
            const std::string text =
                "Line thick strips of " + std::to_string(parms.rows) +
                " rows by " + std::to_string(parms.divisions) +
                " divisions: " + UT_MemoryBudget::refusal(tooLarge ? 1e18 : bytes);
            UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
        } else {
            gdp->stashAll();
            // The result is not looked at: a face whose hull cannot be made costs its own strip
            // and a warning, and the others are still built.
            for (const GEO_Face *f : faces)
                buildHull(*f, parms);
            gdp->destroyStashed();
        }
    }
    // The collected faces belong to the input's geometry, so the inputs stay locked until the last
    // strip is done.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
