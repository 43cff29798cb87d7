// Conversion of spline surfaces to meshes and polygons: a regular sampling
// of the surface (or its control hull) becomes one mesh, which becomes
// polygons when those are wanted; a trimmed surface becomes polygons
// through the trimmed tessellation, each grid or trim sample one point.
#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_SurfaceTess.h"

#include "geo/GB_Attribute.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimMesh.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

const float theMaxTrimLevel = 100.0f;

const GEO_SplineSurface *scSpline(const GEO_Hull *h)
{
    const auto *s = dynamic_cast<const GEO_SplineSurface *>(h);
    return s && !s->isDegenerate() && s->getUBasis() && s->getVBasis() ? s : nullptr;
}

// Samples per span of one direction: a level-of-detail factor gives
// 1 + trunc(12 x factor x lod), a division count gives count + 1. 0 when
// the value asks for nothing sensible or for more than the budget.
int scPerSpan(const GU_RefineValue &value, int useDivisions, double factor)
{
    double n;
    if (useDivisions)
        n = double(value.divisions) + 1.0;
    else if (value.lod > 0 && std::isfinite(value.lod))
        n = 1.0 + std::trunc(12.0 * factor * double(value.lod));
    else
        return 0;
    if (!(n >= 1) || n > double(GU_SplineSurface::theMaxSamples))
        return 0;
    return int(n);
}

// The number of samples of a lattice of spans x perSpan plus slack on
// each side, in double so that no product overflows.
double scRoom(int spansU, int sU, int spansV, int sV)
{
    return (double(spansU + 2) * sU + 1) * (double(spansV + 2) * sV + 1);
}

// The float attributes a conversion carries: the vertex ones, else the
// point ones. Fills list (cleared first) and answers the dictionary, or
// null when there is nothing to carry.
const GEO_ElemAttribDict *scCarried(GEO_Detail &gdp, GB_AttribOffsetList &list, int &vertex)
{
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    gdp.vertexAttribs().getFloatOffsets(vl);
    vertex = vl.entries() > 0;
    const GB_AttribOffsetList *chosen = &vl;
    if (!vertex) {
        gdp.pointAttribs().getFloatOffsets(pl);
        if (!pl.entries())
            return nullptr;
        chosen = &pl;
    }
    list = GB_AttribOffsetList(vertex ? GB_DICT_VERTEX : GB_DICT_POINT, 0);
    for (int i = 0; i < chosen->entries(); i++)
        list.append((*chosen)(i));
    return vertex ? static_cast<const GEO_ElemAttribDict *>(&gdp.vertexAttribs())
                  : static_cast<const GEO_ElemAttribDict *>(&gdp.pointAttribs());
}

// The offset of "N" among the carried attributes, -1 when there is none.
int scNormalOffset(const GEO_Detail &gdp, const GB_AttribOffsetList &list)
{
    int cls = list.isVertexList() ? GEO_VERTEX_DICT : GEO_POINT_DICT;
    int off = gdp.findAttribute("N", 12, GB_ATTRIB_VECTOR, cls);
    return off >= 0 ? off : gdp.findAttribute("N", 12, GB_ATTRIB_FLOAT, cls);
}

struct ScNormalTarget {
    const GEO_SplineSurface *surface;
    GB_AttributeData *blocks;
    int offset;
};

// Writes the surface normal at (u, v) into the block of sample index.
int scStoreNormal(float u, float v, int index, void *data)
{
    auto *t = static_cast<ScNormalTarget *>(data);
    UT_Vector3 n(0, 0, 0);
    if (t->surface->evaluateSmoothNormal(u, v, n) < 0)
        n.assign(0, 0, 0);
    GB_AttributeData &b = t->blocks[size_t(index)];
    if (b.data()) {
        float *f = b.floatAt(t->offset);
        f[0] = n.x();
        f[1] = n.y();
        f[2] = n.z();
    }
    return 0;
}

// The regular lattice of the conversion into positions (and blocks with
// list when given). Answers the sample counts along U (columns) and V
// (rows); -1 when the surface cannot be evaluated or the lattice is over
// the budget.
int scLattice(const GEO_SplineSurface &s, const GU_ConvertParms &lod,
              std::vector<UT_Vector4> &positions, const GEO_ElemAttribDict *dict,
              const GB_AttribOffsetList *list, std::unique_ptr<GB_AttributeData[]> *blocks,
              int &columns, int &rows)
{
    int fu, lu, fv, lv;
    s.getUIndexRange(fu, lu);
    s.getVIndexRange(fv, lv);
    int spansU = lu - fu, spansV = lv - fv;
    if (spansU < 0 || spansV < 0)
        return -1;
    double nodes = double(spansU + 1) * double(spansV + 1);
    double factor = nodes <= 49 ? 1.0 : 49.0 / nodes;
    int sU = scPerSpan(lod.lodU, lod.useDivisions, factor);
    int sV = scPerSpan(lod.lodV, lod.useDivisions, factor);
    if (!sU || !sV)
        return -1;
    double room = scRoom(spansU, sU, spansV, sV);
    if (room > double(GU_SplineSurface::theMaxSamples))
        return -1;
    size_t n = size_t(room);
    if (positions.size() < n)
        positions.resize(n);
    int vSpans = -1;
    int cols;
    if (dict && list && blocks) {
        blocks->reset(new (std::nothrow) GB_AttributeData[n]);
        if (!*blocks)
            return -1;
        int size = dict->getAllocSize();
        for (size_t i = 0; i < n; i++) {
            (*blocks)[i].reallocate(size);
            dict->initValues((*blocks)[i]);
        }
        cols = s.evaluateBreakpointMesh(fu, lu, fv, lv, unsigned(sU - 1), unsigned(sV - 1),
                                        positions.data(), blocks->get(), *list, vSpans);
    } else {
        cols = s.evaluateBreakpointMesh(fu, lu, fv, lv, unsigned(sU - 1), unsigned(sV - 1),
                                        positions.data(), vSpans);
    }
    if (cols < 0 || vSpans < 0)
        return -1;
    columns = cols;
    rows = sV * vSpans + (s.isWrappedV() ? 0 : 1);
    if (double(columns) * double(rows) > room)
        return -1;
    positions.resize(size_t(columns) * size_t(rows));
    if (blocks && *blocks) {
        // A surface normal replaces the blended "N" of every sample.
        int off = scNormalOffset(*s.getDetail(), *list);
        if (off >= 0) {
            ScNormalTarget t = {&s, blocks->get(), off};
            int spans = -1;
            s.forEachBreakpointSample(fu, lu, fv, lv, unsigned(sU - 1), unsigned(sV - 1), spans,
                                      scStoreNormal, &t);
        }
    }
    return 0;
}

// The new primitive takes the surface's primitive attributes and, with
// keep-groups, its groups.
void scTakeOver(const GU_ConvertParms &parms, const GEO_Primitive &surface, GEO_Primitive *made)
{
    made->copyAttributes(surface);
    if (parms.keepGroups)
        GU_Primitive::joinSourceGroups(surface, made);
}

// A new polygon of n vertices without points, closed unless open is set;
// null when the detail makes none. The detail's factory answers a polygon
// for the polygon type, so its type is checked instead of casting it
// dynamically once per polygon.
GEO_PrimPoly *scAppendPolygon(GU_Detail &gdp, int n, int open)
{
    GEO_Primitive *prim = gdp.appendPrimitive(GEOPRIMPOLY);
    if (!prim || prim->getTypeId() != GEOPRIMPOLY)
        return nullptr;
    auto *poly = static_cast<GEO_PrimPoly *>(prim);
    poly->setSize(unsigned(n > 0 ? n : 0));
    if (open)
        poly->GEO_Face::open();
    else
        poly->GEO_Face::close();
    return poly;
}

// The polygons a grid of samples becomes for a connectivity style, for
// reserving the detail's lists.
size_t scGridPolygonCount(unsigned R, unsigned C, int wu, int wv, int style)
{
    size_t n = 0;
    if (style == GEO_HULL_ROWS || style == GEO_HULL_ROWCOL)
        n += R;
    if (style == GEO_HULL_COLS || style == GEO_HULL_ROWCOL)
        n += C;
    if (style >= GEO_HULL_TRI && R >= 2 && C >= 2) {
        size_t quads = size_t(C - 1 + (wu ? 1 : 0)) * size_t(R - 1 + (wv ? 1 : 0));
        n += style == GEO_HULL_QUAD ? quads : 2 * quads;
    }
    return n;
}

// Room for count more entries in one step, so that a list filled one
// element at a time does not grow many times over.
void scReserve(UT_PtrArray &a, size_t count)
{
    size_t want = size_t(a.count()) + count;
    if (want > a.capacity() && want <= size_t(std::numeric_limits<unsigned>::max()))
        a.resize(unsigned(want));
}

// The sampled grid (columns x rows, sample k = c * rows + r) straight into
// polygons of the connectivity style: one point per sample, made in the
// order the mesh builder would make them (row by row, or column by column
// when the samples carry point values), and each polygon's vertices sized
// once and pointed at the grid's points, with the sample's values when they
// are vertex values. The polygons take the surface's primitive attributes
// and, with keep-groups, its groups. Null, with nothing left behind, when a
// point or polygon cannot be made or the work is interrupted.
GEO_Primitive *scGridPolygons(const GU_ConvertParms &parms, GEO_Hull &surface, GU_Detail &gdp,
                              const std::vector<UT_Vector4> &samples,
                              std::unique_ptr<GB_AttributeData[]> &blocks, int vertexValues,
                              int columns, int rows)
{
    const int style = parms.surfaceType;
    if (style < GEO_HULL_ROWS || style > GEO_HULL_ALTTRI || columns < 0 || rows < 0 ||
        (long long)rows * columns > GU_MESH_MAX_VERTICES ||
        samples.size() < size_t(columns) * size_t(rows))
        return nullptr;
    const unsigned R = unsigned(rows), C = unsigned(columns);
    const int wu = surface.isWrappedU(), wv = surface.isWrappedV();
    const int pointValues = blocks && !vertexValues;
    const GB_AttributeData *vertexBlocks = blocks && vertexValues ? blocks.get() : nullptr;
    const int vertexSize = gdp.vertexAttribs().getDataSize();
    const unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();

    GU_Poll intr(parms.interrupt);
    bool stopped = !intr.opStart("Converting Surface");
    unsigned char counter = 0;
    auto interrupted = [&]() { return counter++ == 0 && intr.opInterrupt(); };

    // The points, made row by row (grid position (r, c) the point numbered
    // firstPoint + r * C + c) or column by column (firstPoint + c * R + r),
    // plain positions (w 1) as for the sampled mesh's points.
    scReserve(gdp.pointList().array(), size_t(R) * C);
    if (pointValues) {
        for (unsigned c = 0; c < C && !stopped; c++)
            for (unsigned r = 0; r < R; r++) {
                size_t k = size_t(c) * R + r;
                UT_Vector4 p = samples[k];
                p.w() = 1;
                if (!gdp.appendPoint(p, blocks[k], 1) || interrupted()) {
                    stopped = true;
                    break;
                }
            }
    } else {
        for (unsigned r = 0; r < R && !stopped; r++)
            for (unsigned c = 0; c < C; c++) {
                GEO_Point *pt = gdp.appendPoint();
                if (!pt || interrupted()) {
                    stopped = true;
                    break;
                }
                UT_Vector4 p = samples[size_t(c) * R + r];
                p.w() = 1;
                pt->setPos(p);
            }
    }
    // The points list is not touched again until the polygons are made, so
    // its entries can be read in place.
    void *const *list = gdp.pointList().array().data();
    void *const *made = list ? list + firstPoint : nullptr;
    const size_t strideR = pointValues ? 1 : C, strideC = pointValues ? R : 1;
    auto pointAt = [&](unsigned r, unsigned c) {
        return static_cast<GEO_Point *>(
            static_cast<GB_Element *>(made[size_t(r) * strideR + size_t(c) * strideC]));
    };

    GEO_Primitive *first = nullptr;
    if (!stopped) {
        scReserve(gdp.primitiveList().array(), scGridPolygonCount(R, C, wu, wv, style));
        auto make = [&](int n, int open, const unsigned *rr, const unsigned *cc) {
            if (interrupted())
                return false;
            GEO_PrimPoly *poly = scAppendPolygon(gdp, n, open);
            if (!poly)
                return false;
            for (int i = 0; i < n; i++) {
                GEO_Vertex &vx = poly->getVertex(unsigned(i));
                vx.setPt(pointAt(rr[i], cc[i]));
                if (vertexBlocks) {
                    const GB_AttributeData &b = vertexBlocks[size_t(cc[i]) * R + rr[i]];
                    if (vertexSize >= 1 && vx.getData().data() && b.data())
                        vx.getData().copy(b, vertexSize);
                }
            }
            scTakeOver(parms, surface, poly);
            if (!first)
                first = poly;
            return true;
        };
        stopped = !GUforEachGridPolygon(R, C, wu, wv, style, make);
    }
    intr.opEnd();
    if (!stopped)
        return first;
    // A part of the grid is no conversion: nothing made stays.
    while (gdp.numPrimitives() > firstPrim)
        gdp.deletePrimitive(gdp.numPrimitives() - 1, 0);
    while (gdp.numPoints() > firstPoint)
        gdp.deletePoint(gdp.numPoints() - 1, 0);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Sampling

int
GU_SplineSurface::sampleGrid(const GU_ConvertParms &lod, std::vector<UT_Vector4> &positions,
                             std::unique_ptr<GB_AttributeData[]> &blocks,
                             GB_AttribOffsetList &list, int &vertexAttribs, int &columns,
                             int &rows)
{
    blocks.reset();
    vertexAttribs = 0;
    const GEO_SplineSurface *s = scSpline(mySurface);
    if (!s)
        return -1;
    const GEO_ElemAttribDict *dict = scCarried(*mySurface->getDetail(), list, vertexAttribs);
    if (scLattice(*s, lod, positions, dict, &list, dict ? &blocks : nullptr, columns, rows) < 0) {
        blocks.reset();
        return -1;
    }
    return 0;
}

int
GU_SplineSurface::samplePositions(const GU_ConvertParms &lod, std::vector<UT_Vector4> &positions,
                                  int &columns, int &rows)
{
    const GEO_SplineSurface *s = scSpline(mySurface);
    if (!s)
        return -1;
    return scLattice(*s, lod, positions, nullptr, nullptr, nullptr, columns, rows);
}

void
GU_SplineSurface::getDisplayDivisions(float lodU, float lodV, float *uStart, float *uEnd,
                                      int *nU, float *vStart, float *vEnd, int *nV) const
{
    const GEO_SplineSurface *s = scSpline(mySurface);
    if (!s)
        return;
    int columns = int(s->getNumCols()), rows = int(s->getNumRows());
    auto divisions = [](int count, float lod) {
        float f = 54.0f / float(std::max(count, 1)) * lod;
        if (f > 5)
            f -= 1;
        double n = std::trunc(double(count - 1) * double(f));
        return int(std::max(2.0, std::min(n, double(theMaxSamples))));
    };
    auto range = [](const GB_Basis &b, float *a, float *e) {
        int first, last;
        b.getValidInterval(first, last);
        *a = b.getKnot(first);
        *e = b.getKnot(last);
    };
    *nU = divisions(columns, lodU);
    *nV = divisions(rows, lodV);
    range(*s->getUBasis(), uStart, uEnd);
    range(*s->getVBasis(), vStart, vEnd);
    // A closed direction does not repeat its first line at the end.
    if (s->isWrappedU() && *nU > 2) {
        (*nU)--;
        *uEnd -= (*uEnd - *uStart) / float(*nU);
    }
    if (s->isWrappedV() && *nV > 2) {
        (*nV)--;
        *vEnd -= (*vEnd - *vStart) / float(*nV);
    }
}

// ---------------------------------------------------------------------------
// Conversion

namespace {

// Polygons of a trimmed surface from the trimmed tessellation. untrimmed
// is set when no loop reaches the domain and its centre is kept: the
// caller then converts the surface as untrimmed.
GEO_Primitive *scConvertTrimmed(GU_ConvertParms &parms, GEO_Hull *surface,
                                const GD_TrimLoop &loops, int &untrimmed)
{
    untrimmed = 0;
    auto *gdp = dynamic_cast<GU_Detail *>(surface->getDetail());
    const GEO_SplineSurface *s = scSpline(surface);
    if (!gdp || !s)
        return nullptr;
    std::vector<float> bu, bv;
    s->getUBasis()->getBreakpoints(bu);
    s->getVBasis()->getBreakpoints(bv);
    if (bu.size() < 2 || bv.size() < 2)
        return nullptr;

    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0);
    gdp->vertexAttribs().getFloatOffsets(vl);
    GU_SurfaceTessSampler sampler(gdp, s, vl.entries() ? 0 : 1);
    if (!sampler.setTrimLoops(&loops, bu.front(), bu.back(), bv.front(), bv.back())) {
        // No loop reaches the domain: it is kept or cut away whole.
        if (sampler.isInside(0.5f * (bu.front() + bu.back()), 0.5f * (bv.front() + bv.back())))
            untrimmed = 1;
        return nullptr;
    }

    int sU = scPerSpan(parms.lodU, parms.useDivisions, 1.0);
    int sV = scPerSpan(parms.lodV, parms.useDivisions, 1.0);
    // The trim level sets the step along the loops; above theMaxTrimLevel
    // it would only multiply their points.
    float trim = parms.useDivisions ? float(parms.lodTrim.divisions) : parms.lodTrim.lod;
    trim = std::isfinite(trim) ? std::trunc(std::min(std::max(trim, 0.0f), theMaxTrimLevel)) : 0;
    if (!sU || !sV)
        return nullptr;
    // The grid is evaluated whole: bound it before anything is reserved.
    if (scRoom(int(bu.size()) - 1, sU, int(bv.size()) - 1, sV) >
        double(GU_SplineSurface::theMaxSamples))
        return nullptr;
    // The tessellator's first direction is U: it was given the domain U
    // first and locates a loop point's u among its first values, as the
    // surface cache's build does. The U breakpoints therefore go first;
    // the V breakpoints first would place every u among the V values.
    if (!sampler.build(bu, bv, sU, sV, trim, parms.interrupt)) {
        // The trim loops' cells the memory budget refused: no polygons,
        // and the node says why.
        if (!sampler.refusal().empty())
            UTaddError("Common", UT_ERR_TEXT, sampler.refusal().c_str());
        return nullptr;
    }
    if (sampler.assignGridSamples(sU, sV) < 0)
        return nullptr;

    unsigned before = gdp->numPrimitives();
    // Joining the cut cells' chains and holes answers to the conversion's
    // interrupt (and through it to the cook's budget): a cell it stops
    // gives no polygons.
    GU_TessPolyOutput out(&sampler);
    sampler.attachStrips(&out, parms.interrupt);
    GEO_Primitive *first = nullptr;
    for (unsigned i = before; i < gdp->numPrimitives(); i++) {
        GEO_Primitive *p = gdp->primitive(i);
        if (!first)
            first = p;
        scTakeOver(parms, *surface, p);
    }
    return first;
}

} // namespace

GEO_Primitive *
GU_SplineSurface::convertToPolygons(GU_ConvertParms &parms)
{
    auto *gdp = mySurface ? dynamic_cast<GU_Detail *>(mySurface->getDetail()) : nullptr;
    if (!gdp)
        return nullptr;
    if (!parms.useDivisions && !(parms.lodU.lod > 0 && parms.lodV.lod > 0))
        return nullptr;
    // One target at a time: polygons or a mesh.
    if (parms.toType != GEOPRIMPOLY && parms.toType != GEOPRIMMESH)
        return nullptr;

    const GEO_SplineSurface *s = scSpline(mySurface);
    if (parms.toType == GEOPRIMPOLY && !parms.hull && s && s->hasProfiles()) {
        // The trimmed tessellation; a surface whose trims keep everything
        // goes on as untrimmed.
        auto *profiles = const_cast<GEO_SplineSurface *>(s)->profiles(0);
        std::unique_ptr<GD_TrimLoop, void (*)(GD_TrimLoop *)> loops(
            profiles ? profiles->buildLoopTree(0, parms.interrupt) : nullptr, GDdeleteLoopTree);
        if (loops) {
            int untrimmed = 0;
            GEO_Primitive *made = scConvertTrimmed(parms, mySurface, *loops, untrimmed);
            if (!untrimmed)
                return made;
        }
    }

    GU_PrimMesh *mesh = nullptr;
    if (parms.hull) {
        unsigned rows = mySurface->getNumRows(), cols = mySurface->getNumCols();
        mesh = GU_PrimMesh::build(gdp, int(rows), int(cols), parms.surfaceType,
                                  mySurface->isWrappedU(), mySurface->isWrappedV(), 1);
        if (!mesh)
            return nullptr;
        for (unsigned r = 0; r < rows; r++)
            for (unsigned c = 0; c < cols; c++)
                gdp->copyVertex(&(*mesh)(r, c), &(*mySurface)(r, c), 0);
    } else {
        gdp->pointAttribs().destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL);
        std::vector<UT_Vector4> samples;
        std::unique_ptr<GB_AttributeData[]> blocks;
        GB_AttribOffsetList list(GB_DICT_VERTEX, 0);
        int vertexValues = 0, columns = 0, rows = 0;
        if (sampleGrid(parms, samples, blocks, list, vertexValues, columns, rows) < 0)
            return nullptr;
        // Polygons are made from the samples directly, without a mesh
        // between them and the grid.
        if (parms.toType == GEOPRIMPOLY)
            return scGridPolygons(parms, *mySurface, *gdp, samples, blocks, vertexValues, columns,
                                  rows);
        int pointValues = blocks && !vertexValues;
        mesh = GU_PrimMesh::build(gdp, rows, columns, parms.surfaceType, mySurface->isWrappedU(),
                                  mySurface->isWrappedV(), pointValues ? 0 : 1);
        if (!mesh)
            return nullptr;
        for (int c = 0; c < columns; c++) {
            for (int r = 0; r < rows; r++) {
                size_t k = size_t(c) * size_t(rows) + size_t(r);
                GEO_Vertex &vx = (*mesh)(unsigned(r), unsigned(c));
                // A rational surface's sample keeps in w what the weighted
                // blend leaves, not a weight: the point is a plain position,
                // since a mesh turned back into a spline surface takes its
                // points' w as weights.
                UT_Vector4 p = samples[k];
                p.w() = 1;
                if (pointValues) {
                    vx.setPt(gdp->appendPoint(p, blocks[k], 1));
                    continue;
                }
                vx.getPt()->setPos(p);
                if (blocks)
                    vx.getData().swap(blocks[k]);
            }
        }
    }
    scTakeOver(parms, *mySurface, mesh);
    if (parms.toType & GEOPRIMMESH)
        return mesh;
    return mesh->convert(parms, nullptr);
}


// ---------------------------------------------------------------------------
// The sampler

GU_SurfaceTessSampler::GU_SurfaceTessSampler(GU_Detail *gdp, const GEO_SplineSurface *surface,
                                             int usePointAttributes)
    : myDetail(gdp), mySurface(surface),
      myList(usePointAttributes ? GB_DICT_POINT : GB_DICT_VERTEX, 0)
{
    if (!gdp || !surface)
        return;
    const GEO_ElemAttribDict &dict =
        usePointAttributes ? static_cast<const GEO_ElemAttribDict &>(gdp->pointAttribs())
                           : static_cast<const GEO_ElemAttribDict &>(gdp->vertexAttribs());
    dict.getFloatOffsets(myList);
    if (myList.entries()) {
        myBlockSize = dict.getAllocSize();
        myNormalOffset = scNormalOffset(*gdp, myList);
    }
    int fu, lu, fv, lv;
    surface->getUIndexRange(fu, lu);
    surface->getVIndexRange(fv, lv);
    myDomain[0] = surface->getUBasis()->getKnot(fu);
    myDomain[1] = surface->getUBasis()->getKnot(lu);
    myDomain[2] = surface->getVBasis()->getKnot(fv);
    myDomain[3] = surface->getVBasis()->getKnot(lv);
    myWrapU = surface->isWrappedU();
    myWrapV = surface->isWrappedV();
}

GU_SurfaceTessSampler::~GU_SurfaceTessSampler() {}

GB_AttributeData *
GU_SurfaceTessSampler::block(int i)
{
    if (!carriesAttributes() || i < 0)
        return nullptr;
    // The trim samples come first, then the grid.
    if (i >= myGridBase && i < myGridBase + myGridCount)
        return myGridBlocks ? &myGridBlocks[size_t(i - myGridBase)] : nullptr;
    size_t k = size_t(i < myGridBase ? i : i - myGridCount);
    return k < myTrimBlocks.size() ? &myTrimBlocks[k] : nullptr;
}

int
GU_SurfaceTessSampler::assignGridSamples(int sU, int sV)
{
    if (!mySurface || sU < 1 || sV < 1 || myGridCount)
        return -1;
    // The grid follows the trim samples the build made.
    const size_t base = myPositions.size();
    myCellsU = getCellsA();
    myCellsV = getCellsB();
    int linesU = myCellsU + (myWrapU ? 0 : 1);
    myRowLength = myCellsV + (myWrapV ? 0 : 1);
    int fu, lu, fv, lv;
    mySurface->getUIndexRange(fu, lu);
    mySurface->getVIndexRange(fv, lv);
    // The lattice counts its spans itself: room for every knot span keeps
    // its writes inside the arrays whatever it counts, and its size must
    // then be the cells' grid.
    double room = scRoom(lu - fu, sU, lv - fv, sV);
    if (myCellsU < 1 || myCellsV < 1 || lu < fu || lv < fv ||
        room > double(GU_SplineSurface::theMaxSamples))
        return -1;
    size_t n = size_t(room);
    myPositions.resize(base + n);
    int vSpans = -1, lines;
    if (carriesAttributes()) {
        myGridBlocks.reset(new (std::nothrow) GB_AttributeData[n]);
        if (!myGridBlocks)
            return -1;
        const GEO_ElemAttribDict &dict =
            myList.isVertexList()
                ? static_cast<const GEO_ElemAttribDict &>(myDetail->vertexAttribs())
                : static_cast<const GEO_ElemAttribDict &>(myDetail->pointAttribs());
        for (size_t i = 0; i < n; i++) {
            myGridBlocks[i].reallocate(myBlockSize);
            dict.initValues(myGridBlocks[i]);
        }
        lines = mySurface->evaluateBreakpointMesh(fu, lu, fv, lv, unsigned(sU - 1),
                                                  unsigned(sV - 1), myPositions.data() + base,
                                                  myGridBlocks.get(), myList, vSpans);
    } else {
        lines = mySurface->evaluateBreakpointMesh(fu, lu, fv, lv, unsigned(sU - 1),
                                                  unsigned(sV - 1), myPositions.data() + base,
                                                  vSpans);
    }
    if (lines != linesU || vSpans * sV + (myWrapV ? 0 : 1) != myRowLength) {
        myPositions.resize(base);
        myGridBlocks.reset();
        return -1;
    }
    myGridCount = linesU * myRowLength;
    if (myGridBlocks && myNormalOffset >= 0) {
        ScNormalTarget t = {mySurface, myGridBlocks.get(), myNormalOffset};
        int spans = -1;
        mySurface->forEachBreakpointSample(fu, lu, fv, lv, unsigned(sU - 1), unsigned(sV - 1),
                                           spans, scStoreNormal, &t);
    }
    myGridBase = int(base);
    myPositions.resize(base + size_t(myGridCount));
    myKinds.resize(base + size_t(myGridCount), GU_TESS_GRID);
    return 0;
}

int
GU_SurfaceTessSampler::gridSample(int a, int b)
{
    if (myWrapU && a >= myCellsU)
        a = 0;
    if (myWrapV && b >= myCellsV)
        b = 0;
    return myGridBase + a * myRowLength + b;
}

int
GU_SurfaceTessSampler::addSample(float u, float v, GU_TessSampleKind kind)
{
    u = std::min(std::max(u, myDomain[0]), myDomain[1]);
    v = std::min(std::max(v, myDomain[2]), myDomain[3]);
    UT_Vector4 pos(0, 0, 0, 1);
    if (mySurface) {
        if (carriesAttributes()) {
            myTrimBlocks.emplace_back();
            GB_AttributeData &b = myTrimBlocks.back();
            b.reallocate(myBlockSize);
            if (myList.isVertexList())
                myDetail->vertexAttribs().initValues(b);
            else
                myDetail->pointAttribs().initValues(b);
            mySurface->evaluateSplineWithAttributes(u, v, pos, b, myList);
            if (myNormalOffset >= 0) {
                ScNormalTarget t = {mySurface, &b, myNormalOffset};
                scStoreNormal(u, v, 0, &t);
            }
        } else {
            mySurface->evaluateSpline(u, v, pos);
        }
    }
    myPositions.push_back(pos);
    myKinds.push_back(kind);
    return int(myPositions.size()) - 1;
}

// ---------------------------------------------------------------------------
// The polygon output

namespace {

const float SC_SAME = 1e-5f;

// The point attribute naming the sample a point was made for.
const char *const theSampleIndexName = "_gu_idx_";


int scSameUV(const GU_TessSample &a, const GU_TessSample &b)
{
    return std::fabs(a.u - b.u) < SC_SAME && std::fabs(a.v - b.v) < SC_SAME;
}

} // namespace

GU_TessPolyOutput::GU_TessPolyOutput(GU_SurfaceTessSampler *sampler) : mySampler(sampler) {}

void
GU_TessPolyOutput::clear()
{
    myPoints.clear();
    myPolygon = nullptr;
    myFirstSample.sample = myLastSample.sample = -1;
    myPairA = myPairB = -1;
    myIndexOffset = -1;
}

int
GU_TessPolyOutput::sampleIndexOffset(GU_Detail &gdp)
{
    // With vertex values carried, every point made names its sample in the
    // point attribute "_gu_idx_", added before the first point and left on
    // the detail afterwards.
    if (myIndexOffset < 0 && mySampler->vertexAttributes()) {
        myIndexOffset = gdp.findAttribute(theSampleIndexName, 4, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
        if (myIndexOffset < 0) {
            const int zero = 0;
            myIndexOffset =
                gdp.addAttribute(theSampleIndexName, 4, GB_ATTRIB_INTERNAL, &zero, GEO_POINT_DICT);
        }
    }
    return myIndexOffset;
}

GEO_Point *
GU_TessPolyOutput::pointFor(int sample)
{
    if (sample < 0 || sample >= mySampler->sampleCount())
        return nullptr;
    if (size_t(sample) >= myPoints.size())
        myPoints.resize(size_t(mySampler->sampleCount()), nullptr);
    GEO_Point *&pt = myPoints[size_t(sample)];
    if (pt)
        return pt;
    GU_Detail *gdp = mySampler->detail();
    // A plain position (w 1), as for the sampled mesh's points.
    UT_Vector4 p = mySampler->position(sample);
    p.w() = 1;
    const int indexOffset = sampleIndexOffset(*gdp);
    GB_AttributeData *b = mySampler->block(sample);
    if (b && !mySampler->vertexAttributes()) {
        pt = gdp->appendPoint(p, *b, 0);
    } else {
        pt = gdp->appendPoint();
        if (pt)
            pt->setPos(p);
    }
    if (!pt)
        myFailed = 1;
    else if (indexOffset >= 0 && pt->getData().data())
        *pt->getData().intAt(indexOffset) = sample;
    return pt;
}

GEO_PrimPoly *
GU_TessPolyOutput::newPolygon(int n)
{
    GEO_PrimPoly *poly =
        mySampler->detail() ? scAppendPolygon(*mySampler->detail(), n, 0) : nullptr;
    if (!poly)
        myFailed = 1;
    else if (!myFirst)
        myFirst = poly;
    return poly;
}

void
GU_TessPolyOutput::appendSampleVertex(int sample)
{
    GEO_Point *pt = pointFor(sample);
    if (!pt || !myPolygon)
        return;
    unsigned i = myPolygon->appendVertex(pt);
    GB_AttributeData *b = mySampler->vertexAttributes() ? mySampler->block(sample) : nullptr;
    if (b && i < unsigned(myPolygon->getVertexCount()))
        myPolygon->getVertex(i).getData().copy(*b, mySampler->blockSize());
}

void
GU_TessPolyOutput::beginPolygon()
{
    myPolygon = newPolygon(0);
    myFirstSample.sample = myLastSample.sample = -1;
    myRecords = 0;
}

void
GU_TessPolyOutput::addPolygonPoint(const GU_TessSample &s)
{
    if (!myPolygon)
        return;
    if (myLastSample.sample < 0) {
        myFirstSample = s;
        myFirstRecord = myRecords + 1;
    } else if (scSameUV(s, myLastSample)) {
        // The loop's own point is exact: a repeated one is dropped, while a
        // crossing or grid point takes the place of the one before.
        if (mySampler->kind(s.sample) == GU_TESS_LOOP)
            return;
        if (myPolygon->getVertexCount() > 0)
            myPolygon->deleteVertex(unsigned(myPolygon->getVertexCount() - 1));
    }
    myLastSample = s;
    myLastRecord = ++myRecords;
    appendSampleVertex(s.sample);
}

void
GU_TessPolyOutput::endPolygon()
{
    if (!myPolygon)
        return;
    if (myFirstSample.sample >= 0 && myLastSample.sample >= 0 && myFirstRecord != myLastRecord &&
        scSameUV(myFirstSample, myLastSample) && myPolygon->getVertexCount() > 1) {
        // The outline came back to its start: one of the two goes.
        if (mySampler->kind(myLastSample.sample) == GU_TESS_LOOP)
            myPolygon->deleteVertex(unsigned(myPolygon->getVertexCount() - 1));
        else
            myPolygon->deleteVertex(0u);
    }
    myPolygon = nullptr;
}

void
GU_TessPolyOutput::cancelPolygon()
{
    if (myPolygon) {
        if (myFirst == myPolygon)
            myFirst = nullptr;
        mySampler->detail()->deletePrimitive(myPolygon, 0);
    }
    myPolygon = nullptr;
}

void
GU_TessPolyOutput::beginStrip()
{
    myPolygon = nullptr;
    myPairA = myPairB = -1;
}

void
GU_TessPolyOutput::endStrip()
{
    myPairA = myPairB = -1;
}

void
GU_TessPolyOutput::addStripPair(const GU_TessSample &a, const GU_TessSample &b)
{
    if (myPairA >= 0 && myPairB >= 0) {
        // The quad between the previous pair and this one, counter-clockwise
        // in the domain.
        const int samples[4] = {myPairA, myPairB, b.sample, a.sample};
        GEO_Point *pts[4];
        for (int k = 0; k < 4; k++)
            pts[k] = pointFor(samples[k]);
        if (pts[0] && pts[1] && pts[2] && pts[3]) {
            if (GEO_PrimPoly *quad = newPolygon(4)) {
                int copyValues = mySampler->vertexAttributes();
                for (unsigned k = 0; k < 4; k++) {
                    GEO_Vertex &vx = quad->getVertex(k);
                    vx.setPt(pts[k]);
                    if (copyValues)
                        if (GB_AttributeData *blk = mySampler->block(samples[k]))
                            vx.getData().copy(*blk, mySampler->blockSize());
                }
            }
        }
    }
    myPairA = a.sample;
    myPairB = b.sample;
    myPolygon = nullptr;
}
