// The ruled skin: matching faces become the rows of one mesh, NURB or
// Bezier hull that reuses their points.

#include "gu/spline/GU_RuledSkin.h"

#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Cap.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"

#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

const unsigned RULED_POLL_MASK = 255;
const unsigned RULED_HULLS = GEOPRIMMESH | GEOPRIMNURBSURF | GEOPRIMBEZSURF;
// An interrupted skin is reported as the cook's interruption.
enum { RULED_INTERRUPTED_CODE = 5 };
// The bytes a hull of rows x columns vertices takes beside the points it
// shares, and, converted to polygons, the quadrilaterals it becomes: one
// per cell (wrapped hulls close their last row and column).
double ruledBytes(long long rows, long long cols, bool polygons)
{
    double bytes = double(rows) * double(cols) * double(sizeof(GEO_Vertex));
    if (polygons)
        bytes += double(rows) * double(cols) *
                 (double(sizeof(GEO_PrimPoly)) + 4.0 * double(sizeof(GEO_Vertex)));
    return bytes;
}

// 0 off, 1 on, 2 as the first face has it.
int decide(int code, int firstHas)
{
    return code == 1 || (code == 2 && firstHas);
}

// One operation on the caller's interrupt (none: nothing opened or
// polled), closed when leaving.
class RuledScope {
public:
    RuledScope(const char *label, UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        myOpen = !myIntr || myIntr->opStart(label) != 0;
    }
    ~RuledScope()
    {
        if (myIntr && myOpen)
            myIntr->opEnd();
    }
    bool open() const { return myOpen; }
    bool poll(unsigned step)
    {
        if ((step & RULED_POLL_MASK) == 0 && myIntr && myIntr->opInterrupt())
            myStopped = true;
        return myStopped;
    }

private:
    UT_Interrupt *myIntr;
    bool myOpen = true;
    bool myStopped = false;
};

} // namespace

int GU_Detail::ruledSkin(GEO_Primitive *&result, const GU_RuledSkinParms &parms,
                         const GU_CapParms &caps)
{
    result = nullptr;
    std::vector<GEO_Primitive *> members;
    const GEO_PrimList &list = primitives();
    for (GB_Element *e = list.head(parms.group); e; e = list.next(e, parms.group))
        members.push_back(static_cast<GEO_Primitive *>(e));
    if (members.empty())
        return 1;
    GEO_Primitive *first = members[0];
    const unsigned type = first->getTypeId();
    if (type & RULED_HULLS) {
        for (GEO_Primitive *p : members)
            if (auto *h = dynamic_cast<GEO_Hull *>(p))
                h->setConnectivity(parms.surfaceType);
        return 1;
    }
    if (type != GEOPRIMPOLY && type != GEOPRIMNURBCURVE && type != GEOPRIMBEZCURVE) {
        UTaddError("GU", GU_RULED_ERR_TYPES);
        return 0;
    }
    const auto *firstFace = dynamic_cast<const GEO_Face *>(first);
    const auto *firstCurve = dynamic_cast<const GEO_Curve *>(first);
    if (!firstFace || (type != GEOPRIMPOLY && (!firstCurve || !firstCurve->getBasis()))) {
        UTaddError("GU", GU_RULED_ERR_TYPES);
        return 0;
    }
    const int closed = firstFace->isClosed();
    const int cols = first->getVertexCount();
    const int curveOrder = firstCurve ? firstCurve->getOrder() : 0;
    const auto *firstNURB =
        firstCurve ? dynamic_cast<const GB_NURBBasis *>(firstCurve->getBasis()) : nullptr;
    const int firstInterp = firstNURB ? firstNURB->getEndInterpolation() : 1;

    // Every face must match the first; each mismatch is reported.
    bool failed = false, stopped = false;
    {
        RuledScope scope("Checking if Rulable", parms.interrupt);
        stopped = !scope.open();
        for (size_t i = 0; i < members.size() && !stopped; i++) {
            if (scope.poll(unsigned(i))) {
                stopped = true;
                break;
            }
            // The three checks are independent: a face that fails more
            // than one is reported for each. Orders are compared between
            // curves only (a polygon has none).
            GEO_Primitive *p = members[i];
            if (p->getTypeId() != type) {
                UTaddError("GU", GU_RULED_ERR_MIXED);
                failed = true;
            }
            if (p->getVertexCount() != cols) {
                UTaddError("GU", GU_RULED_ERR_COUNTS);
                failed = true;
            }
            const auto *curve = dynamic_cast<const GEO_Curve *>(p);
            if (firstCurve && curve && curve->getOrder() != curveOrder) {
                UTaddError("GU", GU_RULED_ERR_ORDER);
                failed = true;
            }
        }
    }
    if (stopped) {
        UTaddError("OP", RULED_INTERRUPTED_CODE);
        return 0;
    }
    if (failed)
        return 0;

    const int rows = int(members.size());
    const int wrapU = decide(parms.wrapAlong, closed);
    const int wrapV = decide(parms.wrapAcross, closed);
    const int interpU = decide(parms.endInterpAlong, firstInterp);
    const int interpV = decide(parms.endInterpAcross, firstInterp);
    if (rows < 2 || cols < 2) {
        UTaddWarning("GU", GU_RULED_WARN_EMPTY);
        return 0;
    }
    if (rows < 3 && wrapV) {
        UTaddError("GU", GU_RULED_ERR_WRAP);
        return 0;
    }
    // The hull has as many vertices as the faces it is made of, but they
    // come from a synth: what it adds is weighed against the memory budget
    // before it is made.
    const double bytes =
        ruledBytes(rows, cols, type == GEOPRIMPOLY && parms.convertToPolygons);
    if (!UT_MemoryBudget::allows(bytes)) {
        UTaddError("Common", UT_ERR_TEXT,
                   ("Skin: " + UT_MemoryBudget::refusal(bytes)).c_str());
        return 0;
    }
    int order = parms.orderAcross;
    if (order == 0)
        order = (firstCurve && rows > 3) ? 4 : rows;
    if (type == GEOPRIMNURBCURVE && order > rows) {
        UTaddError("GU", GU_RULED_ERR_ORDER);
        return 0;
    }

    // A spline hull is made with the first curve's own wrapping, so that
    // the curve's basis fits it as it is; it is wrapped or opened to wrapU
    // once it holds that basis (basis only: the faces' vertices stay the
    // hull's columns). Built with wrapU at once, the hull would already
    // carry that wrap, the curve's basis would not fit it, and the later
    // wrap would do nothing: the hull would lose the curve's knots.
    const int builtU = type == GEOPRIMPOLY ? wrapU : closed;
    GEO_Hull *hull = nullptr;
    if (type == GEOPRIMPOLY) {
        hull = GU_PrimMesh::build(this, rows, cols, parms.surfaceType, wrapU, wrapV, 0);
    } else if (type == GEOPRIMNURBCURVE) {
        hull = GU_PrimNURBMesh::build(this, rows, cols, curveOrder, order, builtU, wrapV, interpU,
                                      interpV, parms.surfaceType, 0);
    } else {
        hull = GU_PrimBezierMesh::build(this, rows, cols, curveOrder, order, builtU, wrapV,
                                        parms.surfaceType, 0);
    }
    if (!hull) {
        UTaddError("GU", GU_RULED_ERR_BUILD);
        return 0;
    }
    auto *spline = dynamic_cast<GEO_SplineSurface *>(hull);
    auto *nurbHull = dynamic_cast<GEO_PrimNURBMesh *>(hull);
    auto *bezierHull = dynamic_cast<GEO_PrimBezierMesh *>(hull);
    // A hull whose basis along the faces does not fit its columns and wrap
    // is no surface: it goes, the sources stay.
    auto fits = [&]() {
        const GB_Basis *along = spline ? spline->getUBasis() : nullptr;
        return !spline ||
               (along && along->checkValid(cols, along->getLength(), hull->isWrappedU()));
    };
    // The knots along the faces are the first curve's. A NURB hull is then
    // wrapped or opened at once and takes the end interpolation decided
    // above.
    if (spline && firstCurve) {
        GB_Basis *along = spline->getUBasis();
        if (!along || along->copy(*firstCurve->getBasis(), 0) < 0) {
            deletePrimitive(hull, 0);
            UTaddError("GU", GU_RULED_ERR_BUILD);
            return 0;
        }
        if (nurbHull && wrapU != closed) {
            if (wrapU)
                nurbHull->wrapU(1, 0);
            else
                nurbHull->openU(0, 0);
        }
        const auto *nurbAlong = dynamic_cast<const GB_NURBBasis *>(spline->getUBasis());
        if (nurbHull && nurbAlong && nurbAlong->getEndInterpolation() != interpU)
            nurbHull->toggleUEndInterpolation();
        if (!fits()) {
            deletePrimitive(hull, 0);
            UTaddError("GU", GU_RULED_ERR_BUILD);
            return 0;
        }
    }
    {
        RuledScope scope("Skinning Primitives", parms.interrupt);
        stopped = !scope.open();
        unsigned step = 0;
        for (int r = 0; r < rows && !stopped; r++) {
            for (int c = 0; c < cols; c++) {
                if (scope.poll(step++)) {
                    stopped = true;
                    break;
                }
                (*hull)(unsigned(r), unsigned(c))
                    .setPt(members[size_t(r)]->getVertex(unsigned(c)).getPt());
            }
        }
    }
    // A Bezier hull is wrapped or opened once its rows hold their points
    // (an empty one is degenerate and keeps its wrapping).
    if (!stopped && bezierHull && firstCurve && wrapU != closed && !hull->isDegenerate()) {
        if (wrapU)
            bezierHull->wrapU(1, 0);
        else
            bezierHull->openU(0, 0);
    }
    if (stopped || hull->isDegenerate() || !fits()) {
        // The sources are still there: only the hull goes.
        deletePrimitive(hull, 0);
        if (stopped)
            UTaddError("OP", RULED_INTERRUPTED_CODE);
        else
            UTaddError("GU", GU_RULED_ERR_BUILD);
        return 0;
    }
    if (!parms.keepSources)
        for (GEO_Primitive *p : members)
            deletePrimitive(p, 0);
    // A hull whose caps fail goes, unless the source faces are gone by now:
    // then it is kept (and handed back) with the failure, since deleting it
    // would lose the faces' geometry altogether. The caps of the sides
    // made before the failing one go with the hull: left alone they would
    // be faces of a surface that is not there.
    const unsigned primsBeforeCaps = numPrimitives(), pointsBeforeCaps = numPoints();
    if (!buildEndCaps(hull, caps, parms.interrupt)) {
        if (parms.keepSources) {
            for (unsigned i = numPrimitives(); i-- > primsBeforeCaps;)
                deletePrimitive(i, 0);
            for (unsigned i = numPoints(); i-- > pointsBeforeCaps;)
                deletePoint(i, 1);
            deletePrimitive(hull, 0);
        } else {
            result = hull;
        }
        return 0;
    }
    pointAttribs().destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL);
    if (findNormalAttribute(GEO_POINT_DICT) >= 0)
        computeNormals(0, nullptr, parms.interrupt);
    result = hull;
    if (type == GEOPRIMPOLY && parms.convertToPolygons) {
        GB_PrimitiveGroup *made = primitiveGroups().newWorkingGroup("__gu_ruled_skin__", 1);
        if (made) {
            made->add(hull);
            GU_ConvertParms cp;
            cp.toType = GEOPRIMPOLY;
            cp.group = made;
            convert(cp);
            primitiveGroups().destroyGroup(made);
            result = nullptr;
        }
    } else if (spline) {
        spline->checkRational(1);
    }
    return 1;
}
