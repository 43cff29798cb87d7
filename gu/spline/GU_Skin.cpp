// Skins through ordered cross-sections: the sections' control vertices
// become the rows of a mesh, NURB or Bezier surface, or (with shape
// preservation) the rows are solved so that the surface passes through
// every section. Stacked surfaces are skinned through their four
// boundaries into four side walls.
#include "gu/spline/GU_Skin.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_GridParams.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_Primitive.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The two masks do not overlap, so a type id tested against them counts as a cross-section curve,
// as a surface, or as neither.
const unsigned SKIN_FACES = 0x0f;
const unsigned SKIN_HULLS = 0xf0;
const unsigned SKIN_POLL_MASK = 255; // poll before every 256th step

// One operation on the caller's interrupt (none: nothing opened or
// polled), closed when leaving.
class SkinScope {
public:
    SkinScope(const char *label, UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        // Without an interrupt the scope counts as open, so callers need not test for null.
        myOpen = !myIntr || myIntr->opStart(label) != 0;
    }
    ~SkinScope() { close(); }
    bool open() const { return myOpen; }
    void close()
    {
        // The flag lets close() be called by hand before the destructor runs without ending the
        // operation twice.
        if (myIntr && !myClosed)
            myIntr->opEnd();
        myClosed = true;
    }
    // True once interrupted; polled at every call.
    bool stop()
    {
        // The flag is kept once set, so interrupted() still answers true after the loop that
        // noticed the stop has been left.
        if (myIntr && myIntr->opInterrupt())
            myInterrupted = true;
        return myInterrupted;
    }
    // Polls before every 256th step.
    bool poll(unsigned step) { return (step & SKIN_POLL_MASK) == 0 ? stop() : myInterrupted; }
    bool interrupted() const { return myInterrupted; }

private:
    // Borrowed from the caller, not owned.
    UT_Interrupt *myIntr;
    bool myOpen = true;
    bool myClosed = false;
    bool myInterrupted = false;
};

void skinInterrupted()
{
    UTaddError("OP", GU_SKIN_INTERRUPTED_CODE);
}

// Returns a snapshot, so that callers may add or delete primitives while they walk it. A null
// group stands for the whole detail.
std::vector<GEO_Primitive *> skinMembers(const GEO_Detail &gdp, const GB_PrimitiveGroup *group)
{
    std::vector<GEO_Primitive *> out;
    const GEO_PrimList &list = gdp.primitives();
    for (GB_Element *e = list.head(group); e; e = list.next(e, group))
        out.push_back(static_cast<GEO_Primitive *>(e));
    return out;
}

// The group's faces and hulls in group order: the sections a skin reads.
// Other primitive types in the group are no sections and are passed over,
// so that they neither stand for the first section nor fill a row.
std::vector<GEO_Primitive *> skinSections(const GEO_Detail &gdp, const GB_PrimitiveGroup *group)
{
    std::vector<GEO_Primitive *> out;
    const GEO_PrimList &list = gdp.primitives();
    for (GB_Element *e = list.head(group); e; e = list.next(e, group)) {
        auto *p = static_cast<GEO_Primitive *>(e);
        if (p->getTypeId() & (SKIN_FACES | SKIN_HULLS))
            out.push_back(p);
    }
    return out;
}

// Deletes the group's primitives, with the points nothing else uses when
// andPoints is set.
void skinDeleteGroup(GU_Detail &gdp, GB_PrimitiveGroup *group, int andPoints)
{
    if (group && group->entries() > 0)
        gdp.deletePrimitives(*group, andPoints);
}

// Deletes through a working group of one member. The callers here pass 0 for andPoints, since the
// rows of a skin can share their points with the sections. If the group cannot be made, the
// primitive stays.
void skinDeletePrimitive(GU_Detail &gdp, GEO_Primitive *prim, int andPoints)
{
    if (!prim)
        return;
    GB_PrimitiveGroup *doomed = gdp.primitiveGroups().newWorkingGroup("__gu_skin_doomed__", 1);
    if (!doomed)
        return;
    doomed->add(prim);
    gdp.deletePrimitives(*doomed, andPoints);
    gdp.primitiveGroups().destroyGroup(doomed);
}

// The order across rows sections (wrap: closed across them).
int skinOrder(int requested, int rows, int wrap)
{
    // Automatic order: 4 when there are enough rows, else what they allow. Three open sections
    // give order 3; three wrapped ones still give 4, as wrapping lowers the need by one.
    if (requested == 0)
        return rows >= 4 - wrap ? 4 : rows - wrap;
    // A requested order is lowered to fit: 6 over four open sections gives 4, over four wrapped
    // ones 3. Callers compare the result with the request and raise the finished surface if it
    // fell short.
    return rows >= requested - wrap ? requested : rows - wrap;
}

// Raises the V order of a spline surface, carrying the float attributes.
void skinRaiseV(GEO_Primitive *surf, int order)
{
    // A primitive that is no spline surface fails the cast and is left as it is.
    if (auto *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(surf)))
        s->raiseOrderV(order);
}

// Lets a spline surface recompute its rational flag from its weights.
void skinCheckRational(GEO_Primitive *surf)
{
    if (auto *s = dynamic_cast<GEO_SplineSurface *>(surf))
        s->checkRational(1);
}

// What gathering the sections ended with.
enum SkinTableResult { SKIN_TABLE_OK = 0, SKIN_TABLE_SHORT = 1, SKIN_TABLE_STOPPED = 2 };

// The sections as rows of point references (row i: section i's vertices
// 0 .. cols - 1), polling the scope at every section; short when a section
// has fewer than cols vertices.
SkinTableResult skinTable(const std::vector<GEO_Primitive *> &sections, int cols,
                          SkinScope &scope, GEO_PointGrid &grid)
{
    grid.resize(0, 0);
    grid.resize(unsigned(sections.size()), unsigned(cols));
    for (size_t i = 0; i < sections.size(); i++) {
        if (scope.stop())
            return SKIN_TABLE_STOPPED;
        // Tested before the row is read, so no vertex past a section's end is asked for. Vertices
        // beyond cols in a longer section are not used.
        if (sections[i]->getVertexCount() < cols)
            return SKIN_TABLE_SHORT;
        for (int j = 0; j < cols; j++)
            grid.set(unsigned(i), unsigned(j), sections[i]->getVertex(unsigned(j)).getPt());
    }
    return SKIN_TABLE_OK;
}

// Section parameters: the given ones (indices 0 .. count - 1), else the
// chord-length parameters of every column averaged over the columns.
void skinParams(const GEO_PointGrid &grid, int closed, const UT_VectorF *given, UT_VectorF &t)
{
    const int count = int(grid.rows());
    if (given) {
        // The result is indexed from 0 whatever the low index of the source: given values 5 to 8
        // become 0 to 3. The given vector must hold at least count values, since its length is not
        // tested.
        t.init(0, count - 1);
        for (int i = 0; i < count; i++)
            t(i) = (*given)(given->getLow() + i);
        return;
    }
    UT_VectorF v(0, 0);
    GEOgridParametersV(grid, closed, 1, v);
    t.init(0, count - 1);
    for (int i = 0; i < count; i++)
        t(i) = v(v.getLow() + i);
}

bool skinParamsUsable(const UT_VectorF &t)
{
    // The parameters become knots and interpolation sites, where one value that is not finite
    // would spoil the whole solution.
    for (int i = t.getLow(); i <= t.getHigh(); i++)
        if (!std::isfinite(t(i)))
            return false;
    return true;
}

// x, y, z and the listed float components of a point into row r.
void skinDataRow(UT_MatrixF &m, int r, const GEO_Point *p, const GB_AttribOffsetList &attribs)
{
    // Columns 0 to 2 hold the position and column 3 + a the float component a, the layout
    // skinSetPoint reads back. The weight is not part of the solution.
    const UT_Vector4 &pos = p->getPos();
    m(r, 0) = pos.x();
    m(r, 1) = pos.y();
    m(r, 2) = pos.z();
    const GB_AttributeData &d = p->getData();
    // A point without attribute data contributes zeros, which keeps the matrix full width.
    for (int a = 0; a < attribs.entries(); a++)
        m(r, 3 + a) = d.data() ? *d.floatAt(attribs(a)) : 0.0f;
}

// Solution row r into the point: x, y, z, w = 1 and the listed values.
void skinSetPoint(GEO_Point *p, const UT_MatrixF &ctrl, int r, const GB_AttribOffsetList &attribs)
{
    // The solver's matrix may start at other indices than 0, so r and the columns are counted from
    // its low bounds.
    const int r0 = ctrl.getRowLow() + r, c0 = ctrl.getColLow();
    p->setPos(UT_Vector4(ctrl(r0, c0), ctrl(r0, c0 + 1), ctrl(r0, c0 + 2), 1.0f));
    GB_AttributeData &d = p->getData();
    if (d.data())
        for (int a = 0; a < attribs.entries(); a++)
            *d.floatAt(attribs(a)) = ctrl(r0, c0 + 3 + a);
}

int skinEndInterp(const GB_Basis *b)
{
    // A null basis or one that is not a NURB basis counts as end-interpolating.
    const auto *nb = dynamic_cast<const GB_NURBBasis *>(b);
    return nb ? nb->getEndInterpolation() : 1;
}

bool skinSizeOk(long long rows, long long cols)
{
    // The arguments are long long, so the product of two int counts cannot overflow before it is
    // compared. Empty dimensions are refused too.
    return rows > 0 && cols > 0 && rows * cols <= GU_SKIN_MAX_VERTICES;
}

} // namespace

// Returns 1 when the curve's knots are finite and do not decrease and its control points are
// finite. Equal neighbouring knots pass, as knots may be repeated. A primitive that is not a
// GEO_Curve passes without its points being looked at.
int
GUskinBasisUsable(const GEO_Primitive *prim)
{
    const auto *curve = dynamic_cast<const GEO_Curve *>(prim);
    const GB_Basis *b = curve ? curve->getBasis() : nullptr;
    if (!curve)
        return 1;
    if (!b || b->getLength() < 2)
        return 0;
    for (int i = 0; i < b->getLength(); i++) {
        if (!std::isfinite(b->getKnot(i)))
            return 0;
        if (i > 0 && b->getKnot(i) < b->getKnot(i - 1))
            return 0;
    }
    for (int i = 0; i < prim->getVertexCount(); i++) {
        const UT_Vector4 &p = prim->getVertex(unsigned(i)).getPos();
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()) ||
            !std::isfinite(p.w()))
            return 0;
    }
    return 1;
}

// Sorts the members into faces or hulls, refuses a mixture, and hands hulls or a lone section
// straight to skinPrimitives. Several faces are first copied and made compatible, and the copies
// are skinned, so the shape-preserving solve moves their points and not the sources'. A group made
// here is destroyed again and parms.uGroup set back to null before returning.
GEO_Primitive *
GU_Detail::applySkin(GU_SkinParms &parms)
{
    int kind = 0; // SKIN_FACES or SKIN_HULLS once known
    bool madeGroup = false;
    bool mixed = false;
    {
        SkinScope scope("Applying Skin", parms.interrupt);
        if (!scope.open())
            return nullptr;
        if (!parms.uGroup) {
            parms.uGroup = primitiveGroups().newWorkingGroup("__gu_skin_uprims__", 1);
            if (!parms.uGroup)
                return nullptr;
            madeGroup = true;
        }
        unsigned step = 0;
        // The group just made is still empty, so the whole detail is read in that case and the
        // loop fills the group.
        const std::vector<GEO_Primitive *> members =
            madeGroup ? skinMembers(*this, nullptr) : skinMembers(*this, parms.uGroup);
        for (GEO_Primitive *p : members) {
            if (scope.stop())
                break;
            step++;
            const unsigned t = p->getTypeId();
            const int k = (t & SKIN_FACES) ? int(SKIN_FACES) : (t & SKIN_HULLS) ? int(SKIN_HULLS) : 0;
            // Primitives that are neither faces nor hulls do not take part and do not count as a
            // mixture.
            if (!k)
                continue;
            if (!kind)
                kind = k;
            else if (k != kind) {
                mixed = true;
                break;
            }
            if (madeGroup)
                parms.uGroup->add(p, 1);
        }
        // A mixture ends the search at once and wins over an interruption when the message is
        // chosen.
        if (scope.interrupted() || mixed) {
            if (mixed)
                UTaddError("GU", GU_SKIN_ERR_TYPES);
            else
                skinInterrupted();
            if (madeGroup) {
                primitiveGroups().destroyGroup(parms.uGroup);
                parms.uGroup = nullptr;
            }
            return nullptr;
        }
    }

    // For the returns after the search. A group the caller supplied is left untouched.
    auto dropGroup = [&]() {
        if (madeGroup) {
            primitiveGroups().destroyGroup(parms.uGroup);
            parms.uGroup = nullptr;
        }
    };

    std::vector<GEO_Primitive *> sections;
    // If the search found no usable kind, both masks are tried and the list comes out empty, which
    // ends in the warning below.
    for (GEO_Primitive *p : skinMembers(*this, parms.uGroup))
        if (p->getTypeId() & (kind ? unsigned(kind) : SKIN_FACES | SKIN_HULLS))
            sections.push_back(p);
    const int count = int(sections.size());
    // Broken knot vectors and non-finite control points cannot be made
    // compatible: refused before anything is built.
    for (GEO_Primitive *p : sections)
        if (!GUskinBasisUsable(p)) {
            UTaddError("GU", GU_SKIN_ERR_TYPES);
            dropGroup();
            return nullptr;
        }
    if (count == 0) {
        UTaddWarning("GU", GU_SKIN_ERR_EMPTY);
        dropGroup();
        return nullptr;
    }
    // vWrap 2 is refused here for fewer than three faces, before copies are made and without
    // asking whether the first face is closed. vWrap 1 is judged once the copies exist.
    if (kind == int(SKIN_FACES) && count < 3 && parms.vWrap == 2) {
        UTaddError("GU", GU_SKIN_ERR_WRAP);
        dropGroup();
        return nullptr;
    }
    // Neither case needs compatible copies: one section has nothing to match, and hulls are
    // skinned through curves taken from their boundaries. Both pass 0 for wrap.
    if (count == 1 || kind == int(SKIN_HULLS)) {
        GEO_Primitive *r = skinPrimitives(parms.uGroup, parms.surfType, parms.vOrder, 0,
                                          parms.preserveShape, count, nullptr, parms.interrupt);
        dropGroup();
        return r;
    }

    // Faces: compatible copies, skinned, deleted again.
    GB_PrimitiveGroup *faces = primitiveGroups().newWorkingGroup("__gu_skin_ufaces__", 1);
    if (!faces) {
        dropGroup();
        return nullptr;
    }
    int convert = 0, preferred = 0, backToBezier = 0;
    // The same conditions under which skinPrimitives interpolates, and it does so for NURB curves
    // alone. The sections are therefore asked for in a form that can be solved.
    if (count > 2 && parms.vOrder != 2 && parms.preserveShape) {
        convert = 1;
        bool sawBezier = false, sawNurb = false;
        for (GEO_Primitive *p : sections) {
            if (p->getTypeId() == GEOPRIMNURBCURVE) {
                sawNurb = true;
                break;
            }
            if (p->getTypeId() == GEOPRIMBEZCURVE)
                sawBezier = true;
        }
        // Bezier sections without a NURB among them are solved as NURB curves, and the surface is
        // turned back to Bezier afterwards. One NURB section is enough to keep the NURB result.
        if (sawBezier && !sawNurb) {
            preferred = GEOPRIMNURBCURVE;
            backToBezier = 1;
        }
    }
    int type = preferred;
    const int rc = makeFacesCompatible(parms.uGroup, faces, 0, 0, convert,
                                       preferred ? &type : nullptr, 1, parms.interrupt);
    auto finish = [&](GEO_Primitive *result) {
        primitiveGroups().destroyGroup(faces);
        dropGroup();
        return result;
    };
    // Copies made before the failure are removed with their points, so the detail is not left with
    // half a set.
    if (rc < 0) {
        skinDeleteGroup(*this, faces, 1);
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish(nullptr);
    }
    // The copies keep their group order: they were appended in it.
    faces->setOrdered(1);
    const std::vector<GEO_Primitive *> copies = skinMembers(*this, faces);
    const auto *first = copies.empty() ? nullptr : dynamic_cast<const GEO_Face *>(copies[0]);
    // The wrap is settled on the compatible copies: vWrap 2 follows the closed flag of the first
    // one.
    const int wrap = parms.vWrap == 1 || (parms.vWrap == 2 && first && first->isClosed());
    if (wrap && count < 3) {
        skinDeleteGroup(*this, faces, 1);
        UTaddError("GU", GU_SKIN_ERR_WRAP);
        return finish(nullptr);
    }
    GEO_Primitive *result = skinPrimitives(faces, parms.surfType, parms.vOrder, wrap,
                                           parms.preserveShape, count, nullptr, parms.interrupt);
    // If the conversion back gives nothing, the NURB surface is kept as the result.
    if (result && backToBezier) {
        GU_ConvertParms cp;
        cp.toType = GEOPRIMBEZSURF;
        cp.surfaceType = parms.surfType;
        if (auto *g = GUprimitive(result)) {
            GEO_Primitive *bez = g->convert(cp, nullptr);
            if (bez)
                result = bez;
        }
        skinDeleteGroup(*this, faces, 1);
    } else {
        // The skin refers to the copies' points; they stay unless it failed.
        skinDeleteGroup(*this, faces, result ? 0 : 1);
    }
    return finish(result);
}

// Chooses the way to a surface by the type of the first section: hulls go to skinSurfaces, one
// spline curve is converted by itself, polygons give a mesh, and spline curves are either solved
// so that the surface passes through them or used directly as control rows. The sections must
// already match; this method checks types and vertex counts but does not repair them.
GEO_Primitive *
GU_Detail::skinPrimitives(GB_PrimitiveGroup *group, int surfType, int vOrder, int wrap,
                          int preserveShape, int count, const UT_VectorF *params,
                          UT_Interrupt *interrupt)
{
    std::vector<GEO_Primitive *> sections = skinSections(*this, group);
    // A negative or too large count means all the sections there are.
    if (count < 0 || count > int(sections.size()))
        count = int(sections.size());
    sections.resize(size_t(count));
    if (count == 0)
        return nullptr;
    GEO_Primitive *first = sections[0];
    const unsigned type = first->getTypeId();

    if (type & SKIN_HULLS) {
        // The wrap argument reaches the side walls as their shape flag.
        return count > 1 ? skinSurfaces(group, surfType, vOrder, wrap, interrupt) : nullptr;
    }
    // One polygon section becomes a one-row mesh on its own points, below.
    if (count == 1 && type != GEOPRIMPOLY) {
        // Stays 0 for a type with no matching surface, which is then reported as unsuitable.
        unsigned to = 0;
        if (type == GEOPRIMNURBCURVE)
            to = GEOPRIMNURBSURF;
        else if (type == GEOPRIMBEZCURVE)
            to = GEOPRIMBEZSURF;
        GU_Primitive *g = to ? GUprimitive(first) : nullptr;
        if (!g) {
            UTaddError("GU", GU_SKIN_ERR_TYPES);
            return nullptr;
        }
        GU_ConvertParms cp;
        cp.toType = int(to);
        cp.surfaceType = surfType;
        return g->convertNew(cp);
    }

    const auto *face = dynamic_cast<const GEO_Face *>(first);
    if (!face)
        return nullptr;
    const int rows = count, cols = face->getVertexCount();
    const int wrapU = face->isClosed();
    // Tested before the builders allocate rows times cols vertices.
    if (!skinSizeOk(rows, cols)) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return nullptr;
    }
    // The columns and the basis come from the first section, so the others must have its type and
    // at least its vertex count.
    for (GEO_Primitive *p : sections)
        if (p->getTypeId() != type || p->getVertexCount() < cols) {
            UTaddError("GU", GU_SKIN_ERR_TYPES);
            return nullptr;
        }

    if (type == GEOPRIMPOLY) {
        GU_PrimMesh *mesh =
            GU_PrimMesh::build(this, rows, cols, surfType, wrapU, wrap, 0, interrupt);
        // The mesh takes its vertices from the sections, so on failure it is deleted without their
        // points.
        if (mesh && !fillSkinHull(group, mesh, cols, interrupt)) {
            skinDeletePrimitive(*this, mesh, 0);
            return nullptr;
        }
        return mesh;
    }
    if (type != GEOPRIMBEZCURVE && type != GEOPRIMNURBCURVE)
        return nullptr;
    const GB_Basis *uBasis = static_cast<const GEO_Curve *>(face)->getBasis();
    if (!uBasis)
        return nullptr;
    // With two sections or order 2 the surface runs straight between neighbouring rows and already
    // passes through them, so nothing has to be solved. The solving methods move the sections' own
    // points.
    if (type == GEOPRIMNURBCURVE && preserveShape && count > 2 && vOrder != 2) {
        return wrap ? interpolateSkin(group, face, surfType, vOrder, wrap, params, interrupt)
                    : interpolateOpenSkin(group, face, surfType, vOrder, wrap, params, interrupt);
    }
    // The order the rows can carry. With vOrder 6 and four open rows the hull is built with order
    // 4 and raised to 6 at the end; a vOrder of 0 causes no raise.
    const int order = skinOrder(vOrder, rows, wrap);
    GEO_Hull *hull = nullptr;
    GB_Basis *target = nullptr;
    if (type == GEOPRIMBEZCURVE) {
        auto *s = GU_PrimBezierMesh::build(this, rows, cols, uBasis->getOrder(), order, wrapU,
                                           wrap, surfType, 0);
        if (s) {
            hull = s;
            target = s->getUBasis();
        }
    } else {
        const auto *nb = dynamic_cast<const GB_NURBBasis *>(uBasis);
        const int endU = nb ? nb->getEndInterpolation() : 1;
        // Across the sections the ends are interpolated only when the surface is open, as a
        // wrapped one has no end row.
        auto *s = GU_PrimNURBMesh::build(this, rows, cols, uBasis->getOrder(), order, wrapU, wrap,
                                         endU, !wrap, surfType, 0);
        if (s) {
            hull = s;
            target = s->getUBasis();
        }
    }
    if (!hull) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return nullptr;
    }
    // The columns are the first section's control vertices, so its knots must replace the ones the
    // builder made, or the rows would not follow the section.
    if (target)
        target->copy(*uBasis);
    if (!fillSkinHull(group, hull, cols, interrupt)) {
        skinDeletePrimitive(*this, hull, 0);
        return nullptr;
    }
    skinCheckRational(hull);
    if (order < vOrder)
        skinRaiseV(hull, vOrder);
    return hull;
}

// Row i takes the vertices of section i. The sections are read from the group again, so the group
// must hold the same members in the same order as when the hull was sized. An interruption is
// recorded here and gives 0, and the callers then delete the hull without a message of their own.
int
GU_Detail::fillSkinHull(const GB_PrimitiveGroup *group, GEO_Hull *hull, int cols,
                        UT_Interrupt *interrupt)
{
    SkinScope scope("Skinning Primitives", interrupt);
    if (!scope.open()) {
        skinInterrupted();
        return 0;
    }
    const std::vector<GEO_Primitive *> sections = skinSections(*this, group);
    const int rows = int(hull->getNumRows());
    for (int i = 0; i < rows && i < int(sections.size()); i++) {
        if (scope.stop()) {
            skinInterrupted();
            return 0;
        }
        // Limited by the section's own vertex count as well, so a short section leaves the rest of
        // its row unfilled and is not read past its end.
        for (int j = 0; j < cols && j < sections[size_t(i)]->getVertexCount(); j++)
            copyVertex(&hull->getVertex(unsigned(i), unsigned(j)),
                       &sections[size_t(i)]->getVertex(unsigned(j)), 1);
    }
    return 1;
}

// Takes the four boundary curves of each surface, collects them by side into four groups and skins
// each group through applySkin. This calls back into the method that leads here, but ends there
// because the groups now hold curves. Four walls may be added to the detail; the one from the U =
// 0 boundaries is returned.
GEO_Primitive *
GU_Detail::skinSurfaces(GB_PrimitiveGroup *group, int surfType, int vOrder, int preserveShape,
                        UT_Interrupt *interrupt)
{
    const char *const names[4] = {"_gu_skin_fu0_", "_gu_skin_fu1_", "_gu_skin_fv0_",
                                  "_gu_skin_fv1_"};
    GB_PrimitiveGroup *walls[4] = {};
    for (int i = 0; i < 4; i++)
        walls[i] = primitiveGroups().newWorkingGroup(names[i], 1);
    GEO_Primitive *result = nullptr;
    bool ok = walls[0] && walls[1] && walls[2] && walls[3];
    {
        SkinScope scope("Skinning Surfaces", interrupt);
        bool used = false;
        // If a group is missing or the start was refused, the list is empty and the code goes
        // directly to the cleanup.
        for (GEO_Primitive *p : ok && scope.open() ? skinMembers(*this, group)
                                                   : std::vector<GEO_Primitive *>()) {
            if (scope.stop())
                break;
            GEO_Primitive *curves[4] = {};
            // Meshes and spline surfaces have different calls for a boundary curve, but both fill
            // the slots in the same order: U at 0 and 1, then V at 0 and 1. The slot number is the
            // wall's number below.
            if (p->getTypeId() == GEOPRIMMESH) {
                auto *mesh = dynamic_cast<GU_PrimMesh *>(p);
                if (!mesh)
                    continue;
                curves[0] = mesh->isoparmU(0.0f, nullptr);
                curves[1] = mesh->isoparmU(1.0f, nullptr);
                curves[2] = mesh->isoparmV(0.0f, nullptr);
                curves[3] = mesh->isoparmV(1.0f, nullptr);
            } else if (p->getTypeId() & GEOPRIMSPLINESURFS) {
                auto *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(p));
                if (!s)
                    continue;
                curves[0] = s->extractUIsoparm(0.0f, nullptr);
                curves[1] = s->extractUIsoparm(1.0f, nullptr);
                curves[2] = s->extractVIsoparm(0.0f, nullptr);
                curves[3] = s->extractVIsoparm(1.0f, nullptr);
            } else {
                continue;
            }
            used = true;
            // A boundary that could not be extracted is left out, and that wall then has one
            // section fewer.
            for (int i = 0; i < 4; i++)
                if (curves[i])
                    walls[i]->add(curves[i], 1);
        }
        if (scope.interrupted())
            skinInterrupted();
        // No wall is begun after an interruption, and none when no surface gave its curves.
        if (ok && used && !scope.interrupted()) {
            for (int i = 0; i < 4; i++) {
                GU_SkinParms parms;
                parms.surfType = surfType;
                parms.vOrder = vOrder;
                parms.vWrap = 0;
                parms.preserveShape = preserveShape;
                parms.uGroup = walls[i];
                parms.interrupt = interrupt;
                GEO_Primitive *wall = applySkin(parms);
                // A wall that fails does not stop the others; if it is the first, null is returned
                // even though other walls were made.
                if (i == 0)
                    result = wall;
            }
        }
    }
    // Runs on every path past the loops, so the extracted curves go after an interruption too. The
    // walls were skinned from copies of them and do not need them.
    for (int i = 0; i < 4; i++)
        if (walls[i]) {
            skinDeleteGroup(*this, walls[i], 1);
            primitiveGroups().destroyGroup(walls[i]);
        }
    return result;
}

// Fits an open cubic through the sections with their parameters as knots. That takes two control
// rows more than there are sections, one next to each end. Columns are solved independently, and
// the sections' points are moved only after the last one has succeeded.
GEO_Primitive *
GU_Detail::interpolateOpenSkin(GB_PrimitiveGroup *group, const GEO_Face *first, int surfType,
                               int vOrder, int wrap, const UT_VectorF *params,
                               UT_Interrupt *interrupt)
{
    const std::vector<GEO_Primitive *> sections = skinSections(*this, group);
    const int count = int(sections.size());
    // A wrapped skin, an explicit order below 4 or fewer than four sections cannot use the cubic
    // scheme and go to the general solver.
    if (wrap || (vOrder != 0 && vOrder < 4) || count < 4)
        return interpolateSkin(group, first, surfType, vOrder, wrap, params, interrupt);
    const int cols = first->getVertexCount();
    const auto *curve = dynamic_cast<const GEO_Curve *>(first);
    const GB_Basis *uBasis = curve ? curve->getBasis() : nullptr;
    // The long long literal makes the sum with the two added rows long long before the size is
    // tested.
    if (!uBasis || !skinSizeOk(count + 2LL, cols)) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return nullptr;
    }
    GB_AttribOffsetList attribs(GB_DICT_POINT, 0);
    // Float attributes are solved together with the position, so they pass through the sections'
    // values as the surface does.
    pointAttribs().getFloatOffsets(attribs);
    const int k = attribs.entries();

    GEO_PointGrid grid;
    {
        SkinScope scope("Skinning Primitives", interrupt);
        if (!scope.open()) {
            skinInterrupted();
            return nullptr;
        }
        // Unequal counts are refused here, so the table below cannot come out short, and a result
        // other than OK means an interruption.
        for (GEO_Primitive *p : sections)
            if (p->getVertexCount() != cols) {
                UTaddError("GU", GU_SKIN_ERR_BUILD);
                return nullptr;
            }
        if (skinTable(sections, cols, scope, grid) != SKIN_TABLE_OK) {
            skinInterrupted();
            return nullptr;
        }
    }
    UT_VectorF t(0, 0);
    skinParams(grid, 0, params, t);
    if (!skinParamsUsable(t)) {
        UTaddError("GU", GU_SKIN_ERR_SINGULAR);
        return nullptr;
    }

    GU_PrimNURBMesh *surf = GU_PrimNURBMesh::build(this, count + 2, cols, uBasis->getOrder(), 4,
                                                   first->isClosed(), 0, skinEndInterp(uBasis), 1,
                                                   surfType, 0);
    if (!surf) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return nullptr;
    }
    surf->getUBasis()->copy(*uBasis);
    GB_Basis *vb = surf->getVBasis();
    // Four knots at each end, the inner parameters between.
    for (int i = 0; i < 4; i++) {
        // An order 4 basis over count + 2 rows has count + 6 knots. For 5 sections that is 11:
        // indices 0 to 3 hold the first parameter, 4 to 6 the inner three, and 7 to 10 the last.
        vb->setKnot(i, t(0));
        vb->setKnot(count + 2 + i, t(count - 1));
    }
    for (int i = 1; i <= count - 2; i++)
        vb->setKnot(3 + i, t(i));

    // One site per control row: the section parameters with the first and the last given twice,
    // which matches the two additional rows of the data.
    UT_VectorF u(0, count + 1);
    u(0) = t(0);
    for (int i = 0; i < count; i++)
        u(i + 1) = t(i);
    u(count + 1) = t(count - 1);

    SkinScope scope("Interpolating CVs", interrupt);
    UT_MatrixF data(0, count + 1, 0, 2 + k);
    // Solve every column first, so that a failure or an interruption
    // leaves no half-moved section and no partial surface behind.
    std::vector<UT_MatrixF> solved(static_cast<size_t>(cols));
    unsigned step = 0;
    for (int j = 0; j < cols; j++) {
        // Rows 0 and count + 1 belong to no section and must reach the solver as zeros; the rows
        // between are overwritten for each column.
        data.zero();
        for (int r = 1; r <= count; r++) {
            // The step counter runs on across columns, so the polls stay 256 points apart however
            // few sections there are.
            if (scope.poll(step++)) {
                skinDeletePrimitive(*this, surf, 0);
                skinInterrupted();
                return nullptr;
            }
            skinDataRow(data, r, grid(unsigned(r - 1), unsigned(j)), attribs);
        }
        // The last argument is 1 here and 0 in interpolateSkin, in line with the two additional
        // end rows this system has.
        if (!GU_PrimNURBCurve::interpGlobal(data, u, *static_cast<GB_NURBBasis *>(vb),
                                            solved[size_t(j)], 1)) {
            skinDeletePrimitive(*this, surf, 0);
            UTaddError("GU", GU_SKIN_ERR_SINGULAR);
            return nullptr;
        }
    }
    for (int j = 0; j < cols; j++) {
        for (int r = 0; r <= count + 1; r++) {
            GEO_Point *pt;
            // The two additional rows have no section point to use and get new points, made from
            // the first and last section's. With 4 sections, rows 0 and 5 are new, and rows 1 to 4
            // use sections 0 to 3.
            if (r == 0 || r == count + 1) {
                const GEO_Point *src = grid(unsigned(r == 0 ? 0 : count - 1), unsigned(j));
                pt = appendPoint(src->getPos(), const_cast<GB_AttributeData &>(src->getData()),
                                 0);
            } else {
                // The section's own point becomes a control point of the surface and is moved to
                // the solved position below. A caller who needs the section unchanged must pass a
                // copy, as applySkin does.
                pt = const_cast<GEO_Point *>(grid(unsigned(r - 1), unsigned(j)));
            }
            surf->getVertex(unsigned(r), unsigned(j)).setPt(pt);
            skinSetPoint(pt, solved[size_t(j)], r, attribs);
        }
    }
    skinCheckRational(surf);
    // The fit is cubic whatever order was asked for; a higher one is reached by raising the
    // finished surface.
    if (vOrder > 4)
        skinRaiseV(surf, vOrder);
    return surf;
}

// General solver: one control row per section, open or wrapped, in the order the rows allow. The
// knots across are averaged from the section parameters, and each column is solved for the control
// points that make the surface pass through the sections. As in the open cubic case, points are
// moved after the last column has been solved.
GEO_Primitive *
GU_Detail::interpolateSkin(GB_PrimitiveGroup *group, const GEO_Face *first, int surfType,
                           int vOrder, int wrap, const UT_VectorF *params, UT_Interrupt *interrupt)
{
    const std::vector<GEO_Primitive *> sections = skinSections(*this, group);
    const int count = int(sections.size());
    const int cols = first->getVertexCount();
    const auto *curve = dynamic_cast<const GEO_Curve *>(first);
    const GB_Basis *uBasis = curve ? curve->getBasis() : nullptr;
    if (!uBasis || count < 1 || !skinSizeOk(count, cols)) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return nullptr;
    }
    GB_AttribOffsetList attribs(GB_DICT_POINT, 0);
    pointAttribs().getFloatOffsets(attribs);
    const int k = attribs.entries();

    GEO_PointGrid grid;
    {
        SkinScope scope("Skinning Primitives", interrupt);
        if (!scope.open()) {
            skinInterrupted();
            return nullptr;
        }
        // The two bad outcomes are kept apart here: a stop is recorded as an interruption, a
        // section with too few vertices as a build error.
        const SkinTableResult table = skinTable(sections, cols, scope, grid);
        if (table == SKIN_TABLE_STOPPED) {
            skinInterrupted();
            return nullptr;
        }
        if (table == SKIN_TABLE_SHORT) {
            UTaddError("GU", GU_SKIN_ERR_BUILD);
            return nullptr;
        }
    }
    UT_VectorF t(0, 0);
    skinParams(grid, wrap, params, t);
    if (!skinParamsUsable(t)) {
        UTaddError("GU", GU_SKIN_ERR_SINGULAR);
        return nullptr;
    }
    const int order = skinOrder(vOrder, count, wrap);
    // The order can drop below 2 when there are few rows, for example to 1 for two wrapped
    // sections. Nothing is built then, and the null surface is reported as a build error.
    GU_PrimNURBMesh *surf = order >= 2 ? GU_PrimNURBMesh::build(
                                             this, count, cols, uBasis->getOrder(), order,
                                             first->isClosed(), wrap, skinEndInterp(uBasis),
                                             !wrap, surfType, 0)
                                       : nullptr;
    if (!surf) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return nullptr;
    }
    surf->getUBasis()->copy(*uBasis);
    auto *vb = static_cast<GB_NURBBasis *>(surf->getVBasis());
    // Replaces the builder's knots before solving, because the solver must use the same basis the
    // surface will keep.
    vb->setKnotsByAveraging(t, wrap);

    SkinScope scope("Interpolating CVs", interrupt);
    // As many data rows as control rows, so no points have to be added, unlike in
    // interpolateOpenSkin.
    UT_MatrixF data(0, count - 1, 0, 2 + k);
    std::vector<UT_MatrixF> solved(static_cast<size_t>(cols));
    unsigned step = 0;
    for (int j = 0; j < cols; j++) {
        for (int r = 0; r < count; r++) {
            if (scope.poll(step++)) {
                skinDeletePrimitive(*this, surf, 0);
                skinInterrupted();
                return nullptr;
            }
            skinDataRow(data, r, grid(unsigned(r), unsigned(j)), attribs);
        }
        if (!GU_PrimNURBCurve::interpGlobal(data, t, *vb, solved[size_t(j)], 0)) {
            // At this stage the surface does not yet hold the sections' points and none of them
            // has moved, so deleting it leaves the sections as they were.
            skinDeletePrimitive(*this, surf, 0);
            UTaddError("GU", GU_SKIN_ERR_SINGULAR);
            return nullptr;
        }
    }
    // Puts the sections' points into the surface and overwrites their positions, with weight 1,
    // and their float attributes with the solution.
    for (int j = 0; j < cols; j++)
        for (int r = 0; r < count; r++) {
            auto *pt = const_cast<GEO_Point *>(grid(unsigned(r), unsigned(j)));
            surf->getVertex(unsigned(r), unsigned(j)).setPt(pt);
            skinSetPoint(pt, solved[size_t(j)], r, attribs);
        }
    skinCheckRational(surf);
    // Reached when there were too few sections for the requested order; the order is raised after
    // the fit, as it could not be used in the solve.
    if (order < vOrder)
        skinRaiseV(surf, vOrder);
    return surf;
}

// Gathers the sections if no group is given, forms the surface from a curve network when vGroup is
// set or else by applySkin, then converts it and deletes the sources as asked. It returns -1 when
// no surface came out. The group made here is passed on as a given one, so applySkin leaves it
// alone and it is destroyed at the end.
int
GU_Detail::formSkin(GEO_Primitive *&result, GU_SkinNetworkParms &parms)
{
    result = nullptr;
    int status = 0;
    bool madeGroup = false;
    bool hulls = false;
    if (!parms.uGroup) {
        SkinScope scope("Forming Curve Network", parms.interrupt);
        if (scope.open()) {
            parms.uGroup = primitiveGroups().newWorkingGroup("__gu_gordon_uprims__", 1);
            if (!parms.uGroup)
                return -1;
            madeGroup = true;
            bool sawFace = false, sawHull = false;
            for (GEO_Primitive *p : skinMembers(*this, nullptr)) {
                if (scope.stop())
                    break;
                const unsigned t = p->getTypeId();
                // With a vGroup the surface is a curve network: faces are taken and hulls passed
                // over. Without one, faces and hulls exclude each other, whichever comes first.
                if (t & SKIN_FACES) {
                    if (!parms.vGroup && sawHull) {
                        UTaddError("GU", GU_SKIN_ERR_TYPES);
                        // These returns leave before the common cleanup, so they have to destroy
                        // the group and reset the pointer themselves.
                        primitiveGroups().destroyGroup(parms.uGroup);
                        parms.uGroup = nullptr;
                        return -1;
                    }
                    sawFace = true;
                    parms.uGroup->add(p, 1);
                } else if ((t & SKIN_HULLS) && !parms.vGroup) {
                    if (sawFace) {
                        UTaddError("GU", GU_SKIN_ERR_TYPES);
                        primitiveGroups().destroyGroup(parms.uGroup);
                        parms.uGroup = nullptr;
                        return -1;
                    }
                    sawHull = true;
                    parms.uGroup->add(p, 1);
                }
            }
            // Kept for the polygon step below, which leaves the side walls of stacked hulls
            // unconverted.
            hulls = sawHull;
        }
    } else {
        // Given sections count as gathered ones: stacked hulls give four
        // side walls of which only the first is handed back, and turning
        // that one alone into polygons would leave the walls unalike.
        for (GEO_Primitive *p : skinMembers(*this, parms.uGroup))
            if (p->getTypeId() & SKIN_HULLS)
                hulls = true;
    }
    {
        SkinScope scope("Forming Skin", parms.interrupt);
        if (scope.open()) {
            if (parms.vGroup)
                result = gordonSurface(parms.surfType, parms.preserveShape, parms.uGroup,
                                       parms.vGroup, parms.preserveShape, parms.interrupt);
            else
                result = applySkin(parms);
            if (!result)
                status = -1;
            // Only a mesh is converted here; a spline surface is handed back as it is even when
            // polygons are asked for.
            if (result && parms.outputPolygons && result->getTypeId() == GEOPRIMMESH &&
                (parms.vGroup || !hulls)) {
                GU_ConvertParms cp;
                cp.toType = GEOPRIMPOLY;
                // Gives the mesh's connectivity to the conversion, so that the polygons follow the
                // pattern the mesh was built with.
                if (auto *mesh = dynamic_cast<GEO_Hull *>(result))
                    cp.surfaceType = mesh->getConnectivity();
                GU_Primitive *g = GUprimitive(result);
                // The mesh is replaced by polygons: the first of them is
                // handed back.
                result = g ? g->convert(cp, nullptr) : nullptr;
            }
            // The sources go last, after the surface has been made and converted, and stay if that
            // failed. Points are deleted with them when nothing else uses them, so a one-row mesh
            // made on a polygon's own points keeps those.
            if (!parms.keepPrimitives && status == 0) {
                for (GB_PrimitiveGroup *g : {parms.uGroup, parms.vGroup})
                    if (g && g->entries() > 0)
                        deletePrimitives(*g, 1);
            }
        }
    }
    // Has to come after the deletion above, which still reads the group.
    if (madeGroup) {
        primitiveGroups().destroyGroup(parms.uGroup);
        parms.uGroup = nullptr;
    }
    return status;
}
