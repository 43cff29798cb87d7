#include "sop/SOP_Curvesect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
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

// Faces (polygons and curves) and cutters (faces, meshes and surfaces).
const unsigned theCurvesectFaceMask = 0xF;
const unsigned theCurvesectCutterMask = 0xFF;

const unsigned theCurvesectSwitcherType = 0x20000401u;
static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) == theCurvesectSwitcherType,
              "the switcher's stored type word");

// The closest crossing is searched this far.
const float theCurvesectFar = 1e17f;

// One crossing: the parameter on the face and on the cutter (u, v).
struct CurvesectHit {
    float face, u, v;
};

// The crossings of face with the cutter: every one within tol, or the
// closest. -1 when the intersection failed or intr asked it to stop.
int
curvesectHits(GEO_Primitive &face, GEO_Primitive &cutter, int all, float tol,
              std::vector<CurvesectHit> &out, UT_Interrupt *intr)
{
    out.clear();
    GU_Primitive *f = GUprimitive(&face), *c = GUprimitive(&cutter);
    if (!f || !c)
        return 0;
    if (all) {
        std::vector<UT_Vector4> mine, theirs;
        int n = f->intersect(*c, mine, theirs, tol, intr);
        if (n < 0)
            return -1;
        for (size_t i = 0; i < mine.size() && i < theirs.size(); i++)
            out.push_back({mine[i].x(), theirs[i].x(), theirs[i].y()});
        return int(out.size());
    }
    float dist = 0, u = 0, v = 0, cu = 0, cv = 0;
    if (!f->minimumDistance(c, theCurvesectFar, &dist, &u, &v, &cu, &cv))
        return 0;
    out.push_back({u, cu, cv});
    return 1;
}

bool
curvesectClosed(const GEO_Primitive &p)
{
    const auto *f = dynamic_cast<const GEO_Face *>(&p);
    return f && f->isClosed();
}

// Cuts prim at the face parameters and keeps the pieces by keep.
void
curvesectCut(GU_Detail &gdp, GEO_Primitive *prim, std::vector<float> params, int keep,
             GB_PrimitiveGroup &cutGroup, UT_Interrupt *intr)
{
    const auto *face = dynamic_cast<const GEO_Face *>(prim);
    if (!face || params.empty())
        return;
    // The cut works in the unit domain.
    for (float &p : params)
        p = std::min(std::max(face->realToUnit(p), 0.0f), 1.0f);
    const bool open1 = params.size() == 1 && curvesectClosed(*prim);
    if (params.size() == 1 && !open1)
        params.push_back(1.0f);
    std::sort(params.begin(), params.end());
    // The cut deletes the primitive and appends its pieces.
    const unsigned before = gdp.numPrimitives();
    unsigned index = 0;
    while (index < before && gdp.primitive(index) != prim)
        index++;
    cutGroup.add(prim);
    gdp.cut(params.data(), int(params.size()), nullptr, 0, &cutGroup, 1, 1, 0, 0, 0, intr);
    // The cut primitive is gone; whatever the cut left in the group goes.
    for (unsigned i = 0; i < gdp.numPrimitives(); i++)
        cutGroup.remove(gdp.primitive(i));
    if (open1 || keep == SOP_CURVESECT_KEEP_ALL)
        return;
    // The pieces are the new primitives, in order; numbered from 1.
    const unsigned after = gdp.numPrimitives();
    const bool gone = !(index < after && gdp.primitive(index) == prim);
    std::vector<GEO_Primitive *> drop;
    size_t number = 0;
    for (unsigned i = before - (gone ? 1 : 0); i < after; i++) {
        GEO_Primitive *p = gdp.primitive(i);
        const bool odd = (number++ % 2) == 0;
        if ((keep == SOP_CURVESECT_KEEP_ODD) != odd)
            drop.push_back(p);
    }
    for (size_t i = drop.size(); i-- > 0;)
        gdp.deletePrimitive(drop[i], 1);
}

// The primitives of d of the kinds in mask, in group when given.
std::vector<GEO_Primitive *>
curvesectMembers(GU_Detail &d, unsigned mask, const GB_PrimitiveGroup *group)
{
    std::vector<GEO_Primitive *> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        GEO_Primitive *p = d.primitive(i);
        if ((p->getTypeId() & mask) && (!group || group->contains(p)))
            out.push_back(p);
    }
    return out;
}

// Cut: every face crossed by the cutter is cut at its crossings and its
// pieces kept by "left"; with "right" the cutter's crossings cut a copy of
// the cutter brought into the output.
void
curvesectCutAll(SOP_Node &node, GU_Detail &gdp, const std::vector<GEO_Primitive *> &faces,
                GEO_Primitive &cutter, GU_Detail &cutters, int all, float tol,
                UT_Interrupt *intr)
{
    const int left = node.evalInt("left", 0, 0.0f);
    const int right = node.evalInt("right", 0, 0.0f);
    GB_PrimitiveGroup *cutGroup =
        static_cast<GB_PrimitiveGroup *>(gdp.primitiveGroups().newWorkingGroup("__sop_cut_face__", 1));
    if (!cutGroup)
        return;
    const bool cutterIsFace = dynamic_cast<GEO_Face *>(&cutter) != nullptr;
    std::vector<CurvesectHit> hits;
    std::vector<float> faceParams, cutterParams;
    // An interruption or a failed intersection ends the cut where it is:
    // the faces cut so far stay, the cutter is not cut.
    bool stopped = false;
    for (GEO_Primitive *face : faces) {
        if (intr && intr->opInterrupt()) {
            stopped = true;
            break;
        }
        int n = curvesectHits(*face, cutter, all, tol, hits, intr);
        if (n < 0) {
            stopped = true;
            break;
        }
        if (n == 0)
            continue;
        if (left != SOP_CURVESECT_KEEP_NONE) {
            faceParams.clear();
            for (const CurvesectHit &h : hits)
                faceParams.push_back(h.face);
            curvesectCut(gdp, face, faceParams, left, *cutGroup, intr);
        } else {
            gdp.deletePrimitive(face, 1);
        }
        if (right != SOP_CURVESECT_KEEP_NONE && cutterIsFace)
            for (const CurvesectHit &h : hits)
                cutterParams.push_back(h.u);
    }
    if (!stopped && !cutterParams.empty()) {
        // The cutter's copy comes in as the output's last primitive.
        auto *carry = static_cast<GB_PrimitiveGroup *>(
            cutters.primitiveGroups().newWorkingGroup("__sop_rgroup__", 1));
        if (carry) {
            carry->add(&cutter);
            unsigned before = gdp.numPrimitives();
            gdp.merge(cutters, carry, 0);
            cutters.primitiveGroups().destroyGroup(carry);
            if (gdp.numPrimitives() > before)
                curvesectCut(gdp, gdp.primitive(gdp.numPrimitives() - 1), cutterParams, right,
                             *cutGroup, intr);
        }
    }
    gdp.primitiveGroups().destroyGroup(cutGroup);
}

// Extract: points at the crossings on the faces (left), on the cutter
// (right, when "extractPt" is on or the cutter is a face), or isoparms of
// the cutter surface through them. 0, or -1 when an intersection failed.
int
curvesectExtract(SOP_Node &node, GU_Detail &gdp, const std::vector<GEO_Primitive *> &faces,
                 GEO_Primitive &cutter, GU_Detail &cutters, int all, float tol,
                 UT_Interrupt *intr)
{
    const int affect = node.evalInt("affect", 0, 0.0f);
    const bool onLeft = affect == SOP_CURVESECT_AFFECT_LEFT || affect == SOP_CURVESECT_AFFECT_BOTH;
    const bool onRight =
        affect == SOP_CURVESECT_AFFECT_RIGHT || affect == SOP_CURVESECT_AFFECT_BOTH;
    const bool cutterIsFace = dynamic_cast<GEO_Face *>(&cutter) != nullptr;
    const bool points = cutterIsFace || node.evalInt("extractPt", 0, 0.0f) != 0;
    std::vector<CurvesectHit> hits;
    std::vector<float> us, vs;
    // A point made on a face takes the face's point values there: the
    // float attributes interpolated, the others from the point before.
    GB_AttribOffsetList attributes(GB_DICT_POINT, 0);
    GB_AttributeData values;
    const int valueSize = gdp.pointAttribs().getDataSize();
    if (onLeft) {
        gdp.pointAttribs().getFloatOffsets(attributes);
        values.reallocate(valueSize);
    }
    int result = 0;
    for (GEO_Primitive *face : faces) {
        if (intr && intr->opInterrupt())
            break;
        int n = curvesectHits(*face, cutter, all, tol, hits, intr);
        if (n < 0) {
            result = -1;
            break;
        }
        // The crossings are real parameters; evaluation takes unit ones.
        const auto *f = static_cast<const GEO_Face *>(face);
        for (const CurvesectHit &h : hits) {
            UT_Vector4 pos;
            if (onLeft &&
                face->evaluateWithAttributes(pos, values, attributes, f->realToUnit(h.face), 0,
                                             0, 0) >= 0) {
                GEO_Point *pt = gdp.appendPoint();
                pt->getPos() = UT_Vector4(pos.x(), pos.y(), pos.z(), 1);
                if (valueSize > 0 && pt->getData().data())
                    pt->getData().copy(values, valueSize);
            }
            float uu = 0, vv = 0;
            cutter.realToUnitPair(h.u, h.v, uu, vv);
            if (onRight && points && cutter.evaluate(pos, uu, vv, 0, 0) >= 0)
                gdp.appendPoint()->getPos() = UT_Vector4(pos.x(), pos.y(), pos.z(), 1);
            if (onRight && !points) {
                us.push_back(uu);
                vs.push_back(vv);
            }
        }
    }
    if (!us.empty()) {
        // The refined cutter is a copy brought into the output; input 2's
        // cutter is left as it is.
        auto *carry = static_cast<GB_PrimitiveGroup *>(
            cutters.primitiveGroups().newWorkingGroup("__sop_rgroup__", 1));
        if (carry) {
            carry->add(&cutter);
            unsigned before = gdp.numPrimitives();
            gdp.merge(cutters, carry, 0);
            cutters.primitiveGroups().destroyGroup(carry);
            auto *copy = static_cast<GB_PrimitiveGroup *>(
                gdp.primitiveGroups().newWorkingGroup("__sop_rgroup__", 1));
            if (copy && gdp.numPrimitives() > before) {
                copy->add(gdp.primitive(gdp.numPrimitives() - 1));
                gdp.refine(us.data(), int(us.size()), vs.data(), int(vs.size()), 1, 1, 0, copy, intr);
            }
            if (copy)
                gdp.primitiveGroups().destroyGroup(copy);
        }
    }
    return result;
}

} // namespace

PRM_Template *
SOPgetCurvesectTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("leftgroup", "Face Group"),
        PRM_Name("rightgroup", "Cutter Group"),
        PRM_Name("xsect", "Find All Intersections"),
        PRM_Name("tolerance", "Tolerance"),
        PRM_Name("left", "Left-face Pieces"),
        PRM_Name("right", "Right-face Pieces"),
        PRM_Name("affect", "Affect"),
        PRM_Name("extractPt", "Extract Point"),
        PRM_Name("keepOriginal", "Keep Original"),
    };
    static PRM_Name leftItems[] = {PRM_Name("lkeepall", "Keep All"),
                                   PRM_Name("lkeepodd", "Keep Odd-numbered Ones"),
                                   PRM_Name("lkeepeven", "Keep Even-numbered Ones"),
                                   PRM_Name("lkeepnone", "Keep None"), PRM_Name()};
    static PRM_Name rightItems[] = {PRM_Name("rkeepall", "Keep All"),
                                    PRM_Name("rkeepodd", "Keep Odd-numbered Ones"),
                                    PRM_Name("rkeepeven", "Keep Even-numbered Ones"),
                                    PRM_Name("rkeepnone", "Keep None"), PRM_Name()};
    static PRM_Name affectItems[] = {PRM_Name("left", "Left Input"),
                                     PRM_Name("right", "Right Input"),
                                     PRM_Name("both", "Both Inputs"), PRM_Name()};
    static PRM_ChoiceList leftMenu(PRM_CHOICELIST_SINGLE, leftItems);
    static PRM_ChoiceList rightMenu(PRM_CHOICELIST_SINGLE, rightItems);
    static PRM_ChoiceList affectMenu(PRM_CHOICELIST_SINGLE, affectItems);
    static PRM_Default empty(0, "");
    static PRM_Default pages[] = {PRM_Default(2, "Cut"), PRM_Default(3, "Extract")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], &empty, &SOPprimGroupMenu(),
                     nullptr, nullptr, SOPmenuInput(1)),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[2], PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMthousandthDefaults, nullptr, &PRMrange23),
        PRM_Template(theCurvesectSwitcherType, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &names[4], PRMzeroDefaults, &leftMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[5], PRMthreeDefaults, &rightMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[6], PRMzeroDefaults, &affectMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Curvesect::~SOP_Curvesect() {}

int
SOP_Curvesect::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    float tol = evalFloat("tolerance", 0, t);
    if (!std::isfinite(tol))
        tol = 0.001f;
    duplicateInput(0, ctx);
    GU_Detail *cutters = inputGeo(1, ctx);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && cutters) {
        UT_String leftPattern, rightPattern;
        evalString(leftPattern, "leftgroup", 0, t);
        evalString(rightPattern, "rightgroup", 0, t);
        const GB_PrimitiveGroup *faceGroup = nullptr, *cutterGroup = nullptr;
        bool ok = true;
        if (leftPattern.buffer() && *leftPattern.buffer()) {
            faceGroup = parsePrimitiveGroups(leftPattern.buffer());
            if (!faceGroup) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, leftPattern.buffer());
                ok = false;
            }
        }
        if (ok && rightPattern.buffer() && *rightPattern.buffer()) {
            cutterGroup = parsePrimitiveGroups(rightPattern.buffer(), cutters);
            if (!cutterGroup) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, rightPattern.buffer());
                ok = false;
            }
        }
        UT_Interrupt *intr = ctx.interrupt;
        int depth = -1;
        if (ok && (!intr || intr->opStart("Intersecting Curves", 0, 0, &depth))) {
            // Per cook: the faces, the one cutter and the crossings.
            std::vector<GEO_Primitive *> faces =
                curvesectMembers(*gdp, theCurvesectFaceMask, faceGroup);
            std::vector<GEO_Primitive *> cutterList =
                curvesectMembers(*cutters, theCurvesectCutterMask, cutterGroup);
            if (!faces.empty() && !cutterList.empty()) {
                GEO_Primitive *cutter = cutterList.front();
                const int all = evalInt("xsect", 0, 0.0f) != 0;
                const int operation = evalInt("stdswitcher", 0, 0.0f);
                if (operation == SOP_CURVESECT_CUT) {
                    curvesectCutAll(*this, *gdp, faces, *cutter, *cutters, all, tol, intr);
                } else if (operation == SOP_CURVESECT_EXTRACT) {
                    if (curvesectExtract(*this, *gdp, faces, *cutter, *cutters, all, tol, intr) == 0 &&
                        !evalInt("keepOriginal", 0, 0.0f)) {
                        // A named face group goes whole, whatever kinds
                        // it holds; without one it is every face.
                        const std::vector<GEO_Primitive *> doomed =
                            faceGroup ? curvesectMembers(*gdp, ~0u, faceGroup) : faces;
                        for (size_t i = doomed.size(); i-- > 0;)
                            gdp->deletePrimitive(doomed[i], 1);
                    }
                }
            }
            if (intr)
                intr->opEnd(depth);
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
