// Bicubic patches over hulls and grids of faces, and the recovery of a
// grid mesh from faces that share points.

#include "gu/poly/GU_PolyPatch.h"

#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PointRef.h"
#include "geo/GEO_PrimMesh.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "util/UT_Interrupt.h"

namespace {

// Turns coarse surfaces into finer meshes. GU_Detail::polyPatch sorts the chosen primitives into
// hulls and faces, has meshFromFaces rebuild one grid from the faces, then hands each hull to a
// GU_PolyPatch. That object extends the source net by wrapping it or repeating its ends, and
// samples a bicubic over each 4 by 4 window into a new mesh. Extended indices reach source
// vertices through patchIndex alone. Stops and failures travel back as a GU_PolyPatchResult, and
// the source hulls are deleted last.
const unsigned PATCH_HULL_TYPES = 0xf0;
const unsigned PATCH_FACE_TYPES = 0x0f;
const unsigned PATCH_POLL_MASK = 511; // poll before every 512th step

// Opens an interrupt scope and closes it when leaving.
class PatchScope {
public:
    PatchScope(UT_Interrupt *interrupt, const char *label) : myIntr(interrupt)
    {
        // Without an interrupt the scope counts as open and poll never closes it, so callers need
        // no null test of their own.
        myOpen = !myIntr || myIntr->opStart(label) != 0;
    }
    ~PatchScope()
    {
        // opEnd answers opStart even when opStart returned 0.
        if (myIntr)
            myIntr->opEnd();
    }
    bool open() const { return myOpen; }
    // Polls before every 512th step; true once interrupted.
    bool poll(unsigned step)
    {
        // Step 0 polls too, so even a short loop asks once. A cleared myOpen is never set again,
        // so later polls keep answering true.
        if ((step & PATCH_POLL_MASK) == 0 && myIntr && myIntr->opInterrupt())
            myOpen = false;
        return !myOpen;
    }

private:
    UT_Interrupt *myIntr;
    bool myOpen;
};

// Resolves a three-way choice: 1 is on, 2 follows the source primitive, and any other value counts
// as off.
bool
patchChoice(int choice, int primitiveDoes)
{
    return choice == 1 || (choice == 2 && primitiveDoes);
}

// Maps index i of an extended net of size count onto n source indices.
int
patchIndex(int i, int count, int n, bool wrap, bool clampFirst, bool clampLast)
{
    if (i < 0 || i >= count || n <= 0)
        return -1;
    // A wrapped net has n + 3 entries: the last vertex first, then all n, then the first two
    // again. With n = 4, indices 0 to 6 give 3, 0, 1, 2, 3, 0, 1.
    if (wrap)
        return (n + i - 1) % n;
    // A clamped end repeats its end vertex once. With n = 4 and both ends clamped, count is 6 and
    // indices 0 to 5 give 0, 0, 1, 2, 3, 3.
    if (clampFirst && i < 2)
        return 0;
    if (clampLast && i >= count - 2)
        return n - 1;
    // The repeated first vertex shifts the later ones up by one, so index 2 is source vertex 1.
    return clampFirst ? i - 1 : i;
}

} // namespace

GU_PolyPatch::GU_PolyPatch(GU_Detail *gdp, GEO_Hull *source, const GU_PolyPatchParms &parms)
    : myDetail(gdp), mySource(source), myParms(parms)
{
    // Both sizes stay 0 without a source, so isValid fails and build makes nothing.
    if (!source)
        return;
    const int uInterp = source->isUEndInterpolated();
    const int vInterp = source->isVEndInterpolated();
    if (patchChoice(parms.closeU, source->isWrappedU()))
        myFlags |= GU_PATCH_WRAP_U;
    if (patchChoice(parms.firstUClamp, uInterp))
        myFlags |= GU_PATCH_CLAMP_FIRST_U;
    if (patchChoice(parms.lastUClamp, uInterp))
        myFlags |= GU_PATCH_CLAMP_LAST_U;
    if (patchChoice(parms.closeV, source->isWrappedV()))
        myFlags |= GU_PATCH_WRAP_V;
    if (patchChoice(parms.firstVClamp, vInterp))
        myFlags |= GU_PATCH_CLAMP_FIRST_V;
    if (patchChoice(parms.lastVClamp, vInterp))
        myFlags |= GU_PATCH_CLAMP_LAST_V;

    // A window of 4 entries gives 3 fewer cells than entries. Wrapping adds 3 entries, so n
    // vertices give n cells; two clamps add 2, so 4 columns become 6 entries with 3 cells. A wrap
    // overrides the clamp flags here and in patchIndex alike; the two must agree, or indices would
    // run off the source.
    auto extended = [](int n, unsigned flags, unsigned wrap, unsigned first, unsigned last) {
        if (flags & wrap)
            return n + 3;
        return n + ((flags & first) ? 1 : 0) + ((flags & last) ? 1 : 0);
    };
    myCols = extended(int(source->getNumCols()), myFlags, GU_PATCH_WRAP_U,
                      GU_PATCH_CLAMP_FIRST_U, GU_PATCH_CLAMP_LAST_U);
    myRows = extended(int(source->getNumRows()), myFlags, GU_PATCH_WRAP_V,
                      GU_PATCH_CLAMP_FIRST_V, GU_PATCH_CLAMP_LAST_V);

    // Matrix rows stand for t cubed, t squared, t and 1, columns for the four control points, as
    // weights reads them. At t = 0 the Cardinal weights are 0, 1, 0, 0, so the surface passes
    // through the control point; the B-spline weights are 1/6, 2/3, 1/6, 0, which smooth it.
    if (parms.basis == 1)
        myBasis = UT_Matrix4(-1.0f / 6.0f, 0.5f, -0.5f, 1.0f / 6.0f, //
                             0.5f, -1.0f, 0.5f, 0.0f,                //
                             -0.5f, 0.0f, 0.5f, 0.0f,                //
                             1.0f / 6.0f, 2.0f / 3.0f, 1.0f / 6.0f, 0.0f);
    else
        myBasis = UT_Matrix4(-0.5f, 1.5f, -1.5f, 0.5f, //
                             1.0f, -2.5f, 2.0f, -0.5f, //
                             -0.5f, 0.0f, 0.5f, 0.0f,  //
                             0.0f, 1.0f, 0.0f, 0.0f);
}

int
GU_PolyPatch::columnIndex(int i) const
{
    // A null source passes n = 0, for which patchIndex answers -1.
    return patchIndex(i, myCols, mySource ? int(mySource->getNumCols()) : 0,
                      myFlags & GU_PATCH_WRAP_U, myFlags & GU_PATCH_CLAMP_FIRST_U,
                      myFlags & GU_PATCH_CLAMP_LAST_U);
}

int
GU_PolyPatch::rowIndex(int i) const
{
    return patchIndex(i, myRows, mySource ? int(mySource->getNumRows()) : 0,
                      myFlags & GU_PATCH_WRAP_V, myFlags & GU_PATCH_CLAMP_FIRST_V,
                      myFlags & GU_PATCH_CLAMP_LAST_V);
}

long long
GU_PolyPatch::outputRows() const
{
    const long long div = myParms.divisionsV < 1 ? 1 : myParms.divisionsV;
    // Each cell gives div rows, and an open patch adds one closing row; a wrapped patch leaves it
    // out because it would repeat row 0. With 4 divisions, 6 extended rows give 3 * 4 + 1 = 13
    // open rows, and 7 give 4 * 4 = 16 wrapped ones. The result is meaningful only when isValid
    // holds.
    return (myRows - 3LL) * div + ((myFlags & GU_PATCH_WRAP_V) ? 0 : 1);
}

long long
GU_PolyPatch::outputCols() const
{
    const long long div = myParms.divisionsU < 1 ? 1 : myParms.divisionsU;
    return (myCols - 3LL) * div + ((myFlags & GU_PATCH_WRAP_U) ? 0 : 1);
}

void
GU_PolyPatch::weights(float t, float w[4]) const
{
    // In both bases the rows for the powers of t sum to 0 and the constant row to 1, so the
    // weights sum to 1 up to rounding for every t.
    const float p[4] = {t * t * t, t * t, t, 1.0f};
    for (int j = 0; j < 4; j++) {
        float s = 0.0f;
        for (int i = 0; i < 4; i++)
            s += p[i] * myBasis(i, j);
        w[j] = s;
    }
}

int
GU_PolyPatch::evaluate(UT_Vector4 &pos, GEO_Point *out, int r, int c, float v, float u,
                       const GB_AttribOffsetList &attribs) const
{
    // The comparisons on u and v are negated so that a NaN fails them as well. The last cell is
    // size - 4 because its window reads three entries further.
    if (!mySource || c < 0 || c > myCols - 4 || r < 0 || r > myRows - 4 || !(u >= 0.0f) ||
        !(u <= 1.0f) || !(v >= 0.0f) || !(v <= 1.0f))
        return 0;
    float wu[4], wv[4];
    weights(u, wu);
    weights(v, wv);
    int ri[4], ci[4];
    for (int k = 0; k < 4; k++) {
        ri[k] = rowIndex(r + k);
        ci[k] = columnIndex(c + k);
        if (ri[k] < 0 || ci[k] < 0)
            return 0;
    }
    UT_Vector4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (int b = 0; b < 4; b++)
        for (int a = 0; a < 4; a++)
            sum += (wu[a] * wv[b]) * mySource->getVertex(unsigned(ri[b]), unsigned(ci[a])).getPos();
    // Every rejection happens above, so a failed call leaves both pos and out untouched.
    pos = sum;
    if (out && attribs.entries() > 0 && out->getData().data()) {
        GB_AttributeData &data = out->getData();
        // The listed floats are cleared first because the loop below adds to them.
        data.setFloats(0.0f, attribs);
        // Attributes are blended bilinearly from entries 1 and 2 of the window, not with the
        // bicubic weights. At u = 0.25, v = 0.5 the four factors are 0.375, 0.125, 0.375, 0.125.
        const float blend[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
        const int rows[4] = {ri[1], ri[1], ri[2], ri[2]};
        const int cols[4] = {ci[1], ci[2], ci[1], ci[2]};
        for (int k = 0; k < 4; k++) {
            const GEO_Point *p = mySource->getVertex(unsigned(rows[k]), unsigned(cols[k])).getPt();
            if (p && p->getData().data())
                data.addScaled(p->getData(), attribs, blend[k]);
        }
    }
    return 1;
}

int
GU_PolyPatch::build()
{
    // FAILED stands until a later step replaces it, so the plain early returns below report a
    // failure.
    myResult = GU_PATCH_FAILED;
    if (myMesh || !mySource || !isValid())
        return myResult;
    const UT_StopTracker stops(myParms.interrupt);
    const long long outRows = outputRows(), outCols = outputCols();
    // The product is formed only once both sides are known to lie within the limit.
    if (outRows > GU_MESH_MAX_VERTICES || outCols > GU_MESH_MAX_VERTICES ||
        outRows * outCols > GU_MESH_MAX_VERTICES) {
        myResult = GU_PATCH_TOO_LARGE;
        return myResult;
    }
    GB_AttribOffsetList attribs(GB_DICT_POINT, 0);
    myDetail->pointAttribs().getFloatOffsets(attribs);

    const bool wrapU = myFlags & GU_PATCH_WRAP_U, wrapV = myFlags & GU_PATCH_WRAP_V;
    const int type = myParms.connectivity == GU_PATCH_INHERIT_CONNECTIVITY
                         ? mySource->getConnectivity()
                         : myParms.connectivity;
    myMesh = GU_PrimMesh::build(myDetail, int(outRows), int(outCols), type, wrapU, wrapV, 1);
    // A missing mesh is reported as an interruption only when the tracker saw a stop; otherwise
    // FAILED remains.
    if (!myMesh) {
        if (stops.stopped())
            myResult = GU_PATCH_INTERRUPTED;
        return myResult;
    }

    const int du = myParms.divisionsU < 1 ? 1 : myParms.divisionsU;
    const int dv = myParms.divisionsV < 1 ? 1 : myParms.divisionsV;
    PatchScope scope(myParms.interrupt, "Interpolating Patch");
    // From here on the mesh exists, so each early return leaves it in the detail with myMesh set.
    if (!scope.open()) {
        myResult = GU_PATCH_INTERRUPTED;
        return myResult;
    }
    unsigned step = 0;
    const int lastC = myCols - 4, lastR = myRows - 4;
    for (int c = 0; c <= lastC; c++) {
        // Neighbouring cells share a border, so a cell stops one sample short and leaves the
        // border to the next. Only the last cell of an open patch samples its far end. Three open
        // cells with du = 4 give 4 + 4 + 5 = 13 columns, matching outputCols.
        const int iEnd = (c == lastC && !wrapU) ? du : du - 1;
        for (int r = 0; r <= lastR; r++) {
            const int jEnd = (r == lastR && !wrapV) ? dv : dv - 1;
            for (int i = 0; i <= iEnd; i++)
                for (int j = 0; j <= jEnd; j++) {
                    if (scope.poll(step++)) {
                        myResult = GU_PATCH_INTERRUPTED;
                        return myResult;
                    }
                    // The output position follows from cell and division: cell 2, division 4 of 4
                    // is row 2 * 4 + 4 = 12, the last of 13.
                    const long long row = (long long)r * dv + j, col = (long long)c * du + i;
                    if (row >= outRows || col >= outCols)
                        return myResult;
                    GEO_Point *pt = myMesh->getVertex(unsigned(row), unsigned(col)).getPt();
                    UT_Vector4 pos;
                    // At j = dv or i = du the quotient is exactly 1, which evaluate still accepts.
                    if (!pt || !evaluate(pos, pt, r, c, float(j) / float(dv), float(i) / float(du),
                                         attribs))
                        return myResult;
                    pt->setPos(pos);
                }
        }
    }
    myResult = GU_PATCH_DONE;
    return myResult;
}

GU_PrimMesh *
GU_PolyPatch::getMesh()
{
    // A build that made no mesh is tried again on the next call. A partly sampled mesh is returned
    // as it stands, so callers must look at lastResult to know whether it is complete.
    if (!myMesh)
        build();
    return myMesh;
}

// ---------------------------------------------------------------------------
// Meshes from faces

int
GUnextRowPoint(const GU_Detail *gdp, int point, const GEO_Primitive *face,
               const GEO_PointRefTable &refs)
{
    // The point count lies above every point number, so it serves both as the start of the minimum
    // search and as the answer for no point.
    const int none = int(gdp->numPoints());
    const GB_PointRef *r = refs(point);
    if (!r)
        return none;
    // The list's last record first, past those of the face itself.
    while (r->next)
        r = r->next;
    // A loop, since a face that uses the point more than once has several records.
    while (r && r->prim == face)
        r = r->prev;
    if (!r)
        return none;
    const GEO_Primitive *other = static_cast<const GEO_Primitive *>(r->prim);
    int best = none;
    for (int v = 0, n = other->getVertexCount(); v < n; v++) {
        const GB_Element *pt = other->getVertex(unsigned(v)).getBasePt();
        if (!pt)
            continue;
        const int num = pt->getNum();
        if (num > point && num < best)
            best = num;
    }
    return best;
}

// Infers size, connectivity and wraps from how often points are used and from the first faces.
// Points are laid into the mesh in number order, row by row, so the grid comes out right only if
// they are numbered that way.
GU_PrimMesh *
GU_Detail::meshFromFaces(const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    if (!group)
        return nullptr;
    std::vector<GEO_Primitive *> faces;
    const GB_ElementList &prims = primitiveList();
    for (GB_Element *e = prims.head(group); e; e = prims.next(e, group))
        faces.push_back(static_cast<GEO_Primitive *>(e));

    // The group's point reference table (a record per vertex), the used
    // points P in number order, their use counts V and the map.
    const unsigned nPoints = numPoints();
    const GEO_PointRefTable refs(*this, group);
    std::vector<int> P, V, map(nPoints, -1);
    {
        // The enclosing braces end this scope before the second one opens further down.
        PatchScope scope(interrupt, "Building Mesh Topology");
        if (!scope.open())
            return nullptr;
        for (unsigned i = 0; i < nPoints; i++) {
            if (scope.poll(i))
                return nullptr;
            if (const GB_PointRef *r = refs(int(i))) {
                // Records are counted, not faces: a face using the point twice adds 2.
                int uses = 0;
                for (; r; r = r->next)
                    uses++;
                map[i] = int(P.size());
                P.push_back(int(i));
                V.push_back(uses);
            }
        }
    }
    const int nFaces = int(faces.size()), N = int(P.size());
    // The 0 given beyond the used points matches none of the use counts tested below.
    auto vAt = [&](int j) { return j >= 0 && j < N ? V[size_t(j)] : 0; };
    auto nextWithCount = [&](int count) {
        for (int j = 1; j < N; j++)
            if (V[size_t(j)] == count)
                return j;
        return -1;
    };
    auto closedFace = [](const GEO_Primitive *f) {
        return f && (f->getTypeId() & PATCH_FACE_TYPES) &&
               static_cast<const GEO_Face *>(f)->isClosed();
    };

    // These values hold where no case below sets a size; a single face, for one, becomes one row
    // of its N points.
    int rows = 1, cols = N, type = GEO_HULL_QUAD, wrapU = 0, wrapV = 0;
    if (nFaces == 0) {
        rows = cols = 0;
    } else if (nFaces >= 2 && N > 0) {
        const GEO_Primitive *first = faces[0];
        const int nextPt = GUnextRowPoint(this, P[0], first, refs);
        // q is a rank among the used points, not a point number; -1 means no next point was found.
        const int q = nextPt < int(nPoints) ? map[size_t(nextPt)] : -1;
        const int firstSize = first->getVertexCount();
        auto setCols = [&](int c) {
            cols = c;
            rows = c > 0 ? N / c : 0;
        };
        bool allTwo = true;
        for (int v : V)
            allTwo = allTwo && v == 2;
        // When the second used point has one use, the faces are read as separate lines. If the
        // second face starts at that point, numbering runs across the faces and each is a column:
        // 3 faces over 12 points give 4 rows and 3 columns. Otherwise each face is a row.
        if (vAt(1) == 1) {
            const GB_Element *start =
                faces[1]->getVertexCount() ? faces[1]->getVertex(0).getBasePt() : nullptr;
            if (N > 1 && start && start->getNum() == P[1]) {
                rows = N / nFaces;
                cols = nFaces;
                type = GEO_HULL_COLS;
                wrapV = closedFace(first);
            } else {
                rows = nFaces;
                cols = N / nFaces;
                type = GEO_HULL_ROWS;
                wrapU = closedFace(first);
            }
        } else if (allTwo) {
            // Each point used exactly twice is read as row faces crossing column faces; cross is
            // the other face through the first point.
            type = GEO_HULL_ROWCOL;
            const GEO_Primitive *cross = nullptr;
            for (const GB_PointRef *r = refs(P[0]); r && !cross; r = r->next)
                if (r->prim != first)
                    cross = static_cast<const GEO_Primitive *>(r->prim);
            // The first face is a row if its vertices are the first used points in order. With 12
            // points and a first face over ranks 0 to 3, that gives 4 columns and 3 rows.
            bool inOrder = firstSize <= N;
            for (int v = 0; inOrder && v < firstSize; v++) {
                const GB_Element *pt = first->getVertex(unsigned(v)).getBasePt();
                inOrder = pt && pt->getNum() == P[size_t(v)];
            }
            if (inOrder) {
                setCols(firstSize);
                wrapU = closedFace(first);
                wrapV = closedFace(cross);
            } else {
                setCols(q + 1);
                wrapV = closedFace(first);
                wrapU = closedFace(cross);
            }
        } else if (firstSize == 4) {
            type = GEO_HULL_QUAD;
            const int v0 = vAt(0), v1 = vAt(1);
            // The first point is an open corner, and the next point with one use ends the first
            // row. Four columns start with counts 1, 2, 2, 1, so j = 3 and cols = 4.
            if (v0 == 1) {
                const int j = nextWithCount(1);
                setCols(j < 0 ? 0 : j + 1);
            } else if (v0 == 2 && v1 == 2) {
                setCols(q + 1);
                wrapU = 1;
            } else if (v0 == 2 && v1 == 4) {
                const int j = nextWithCount(2);
                setCols(j < 0 ? 0 : j + 1);
                wrapV = 1;
            } else if (v0 == 4 && v1 == 4) {
                setCols(q + 1);
                wrapU = wrapV = 1;
            }
        } else if (firstSize == 3) {
            type = GEO_HULL_TRI;
            // The first telling count decides: 4 or 8 means alternating diagonals, 3 or 6
            // diagonals that run one way.
            for (int v : V) {
                if (v == 4 || v == 8) {
                    type = GEO_HULL_ALTTRI;
                    break;
                }
                if (v == 3 || v == 6)
                    break;
            }
            // In an open grid of 4 columns split into 0, 1, 5 and 0, 5, 4, the second triangle
            // gives 4 as the next point, which is the column count itself. With q = -1 there are
            // no rows, and no mesh is made.
            setCols(q);
            const int v0 = vAt(0), v1 = vAt(1);
            if ((v0 == 3 && v1 == 3) || (v0 == 3 && v1 == 2) || (v0 == 4 && v1 == 2))
                wrapU = 1;
            else if ((v0 == 3 && v1 == 6) || (v0 == 4 && v1 == 4))
                wrapV = 1;
            else if ((v0 == 6 && v1 == 6) || (v0 == 6 && v1 == 4) || (v0 == 8 && v1 == 4))
                wrapU = wrapV = 1;
        }
    }
    // An inferred size without rows or columns (a column count of 0 among
    // them) makes no mesh.
    if (rows <= 0 || cols <= 0 || (long long)rows * cols > N)
        return nullptr;

    GU_PrimMesh *mesh = GU_PrimMesh::build(this, rows, cols, type, wrapU, wrapV, 0);
    if (!mesh)
        return nullptr;
    PatchScope scope(interrupt, "Building Mesh Topology");
    unsigned step = 0;
    // Points go in by rank: with 4 columns, row 1, column 2 takes P[6].
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            // A mesh left with vertices on no point is unusable: an
            // interruption takes it away again.
            if (!scope.open() || scope.poll(step++)) {
                deletePrimitive(mesh, 0);
                return nullptr;
            }
            (*mesh)(unsigned(r), unsigned(c)).setPt(point(unsigned(P[size_t(r * cols + c)])));
        }
    return mesh;
}

// ---------------------------------------------------------------------------
// The patch driver

int
GU_Detail::polyPatch(const GU_PolyPatchParms &parms, const GB_PrimitiveGroup *group)
{
    // One scope over the whole call keeps a stop seen by any step known
    // until the end.
    PatchScope whole(parms.interrupt, "Interpolating Patch");
    // Nothing in the detail has changed yet, so there is nothing to undo.
    if (!whole.open())
        return GU_PATCH_INTERRUPTED;
    const UT_StopTracker stops(parms.interrupt);
    GB_PrimitiveGroup *hulls = primitiveGroups().newWorkingGroup("__gu_polypatchgroup__", 0);
    GB_PrimitiveGroup *faceGroup = primitiveGroups().newWorkingGroup("__gu_polypatchfacegroup__", 0);
    GB_PrimitiveGroup *outGroup = primitiveGroups().newWorkingGroup("__gu_polypatchoutgroup__", 0);
    if (!hulls || !faceGroup || !outGroup) {
        for (GB_PrimitiveGroup *g : {hulls, faceGroup, outGroup})
            if (g)
                primitiveGroups().destroyGroup(g);
        return GU_PATCH_FAILED;
    }
    const GB_ElementList &prims = primitiveList();
    // Primitives whose type matches neither mask join no group and are left alone.
    for (unsigned kind : {PATCH_HULL_TYPES, PATCH_FACE_TYPES})
        for (GB_Element *e = prims.head(group); e; e = prims.next(e, group))
            if (static_cast<GEO_Primitive *>(e)->getTypeId() & kind)
                (kind == PATCH_HULL_TYPES ? hulls : faceGroup)->add(e);

    int result = GU_PATCH_DONE;
    // Faces that form no grid give no mesh, the last source in the order
    // the hulls are patched: the hulls before it are still patched.
    bool facesFailed = false;
    GU_PrimMesh *fromFaces = nullptr;
    if (primitiveGroups().entries(*faceGroup) > 0) {
        fromFaces = meshFromFaces(faceGroup, parms.interrupt);
        if (fromFaces) {
            hulls->add(fromFaces);
            // The mesh stands for the faces from here on: they go, their
            // points stay for it.
            deletePrimitives(*faceGroup, 0);
        } else if (stops.stopped())
            result = GU_PATCH_INTERRUPTED;
        else
            facesFailed = true;
    }

    std::vector<GU_PrimMesh *> outputs;
    std::vector<GEO_Hull *> sources;
    // The hulls are gathered first because each patch adds a mesh to the primitive list walked
    // here.
    for (GB_Element *e = prims.head(hulls); e; e = prims.next(e, hulls))
        sources.push_back(static_cast<GEO_Hull *>(e));
    for (GEO_Hull *hull : sources) {
        if (result != GU_PATCH_DONE)
            break;
        GU_PolyPatch patch(this, hull, parms);
        // getMesh can hand back a partly sampled mesh. Such a mesh joins outGroup, but not
        // outputs.
        GU_PrimMesh *mesh = patch.getMesh();
        if (mesh)
            outGroup->add(mesh);
        if (patch.lastResult() != GU_PATCH_DONE) {
            result = patch.lastResult();
            break;
        }
        outputs.push_back(mesh);
    }
    if (result == GU_PATCH_DONE && facesFailed)
        result = GU_PATCH_FAILED;

    // Finished meshes are converted even when a later source failed or was interrupted.
    if (parms.outputPolygons && !outputs.empty()) {
        GU_ConvertParms convertParms;
        convertParms.interrupt = parms.interrupt;
        convertParms.fromTypes = GEOPRIMMESH;
        convertParms.toType = GEOPRIMPOLY;
        convertParms.surfaceType = parms.connectivity;
        convertParms.keepGroups = 1;
        // One conversion takes a single surface type, so meshes that keep their own connectivity
        // are converted one at a time through a group of one.
        if (parms.connectivity == GU_PATCH_INHERIT_CONNECTIVITY) {
            GB_PrimitiveGroup *temp =
                primitiveGroups().newWorkingGroup("__gu_polypatchtempgroup__", 0);
            for (GU_PrimMesh *mesh : outputs) {
                primitiveGroups().clearGroup(*temp);
                temp->add(mesh);
                convertParms.surfaceType = mesh->getConnectivity();
                convertParms.group = temp;
                convert(convertParms);
            }
            primitiveGroups().destroyGroup(temp);
        } else {
            convertParms.group = outGroup;
            convert(convertParms);
        }
    }

    // The sources go whether or not every one was patched (the meshes
    // already made stay), each with the points only it used.
    deletePrimitives(*hulls, 1);
    // The mesh made from faces was in hulls and went with them. Faces that gave no mesh are still
    // in the detail, since only their group is destroyed here.
    primitiveGroups().destroyGroup(hulls);
    primitiveGroups().destroyGroup(faceGroup);
    primitiveGroups().destroyGroup(outGroup);
    return result;
}
