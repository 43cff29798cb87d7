// Mesh and circle drawing in the four passes. A mesh is drawn straight from
// its vertex grid: the cell diagonals of the triangle types, then every row
// and every column, or filled as one triangle strip per column band; every
// row, column, diagonal and strip is one item of the thinning test. The
// column lines and the strips run down the grid, whose rows are arrays of
// their own: they are sent from blocks of columns read row by row first
// (what the emitter sends for each vertex of the block, in the order of
// memory), so that walking down the grid does not touch every row's array
// for every column. A circle is the cached unit circle or disc under its
// transform.
#include "gr/GR_Prims.h"

#include "geo/GEO_Hull.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_MeshArrays.h"
#include "gr/GR_PickCache.h"
#include "gr/GR_Render.h"
#include "gr/GR_UnitCircle.h"
#include "gr/GR_VertexEmit.h"
#include "gu/GU_Detail.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The cell counts of a hull's grid: rows (columns) less one unless the
// columns (rows) close.
void cellCounts(const GEO_Hull *h, unsigned &cellRows, unsigned &cellCols)
{
    cellRows = h->isWrappedV() ? h->getNumRows() : h->getNumRows() - 1;
    cellCols = h->isWrappedU() ? h->getNumCols() : h->getNumCols() - 1;
}

// The vertex at (row, col), both taken modulo the grid.
const GEO_Vertex *at(const GEO_Hull *h, unsigned row, unsigned col)
{
    return &(*h)(row % h->getNumRows(), col % h->getNumCols());
}

// What an emitter sends for the vertices of a block of a grid's columns:
// the sink operations of one vertex (the same for every vertex) and the
// values of each, read row by row through a sink that records them, then
// sent column by column through the render's own sink. The calls and
// their values are those the emitter would make, in the order the drawing
// asks for them.
class ColumnBlock
{
public:
    // Reads columns first .. first + count - 1 (taken modulo the grid) of
    // every row; false when the emitter sends something this block cannot
    // hold or sends another sequence for another vertex (the caller then
    // draws straight from the grid).
    bool read(const GEO_Hull *h, RE_OGLRender *ogl, GR_VertexFunc emit,
              const GU_DisplayAttribOffsets *offsets, unsigned first, unsigned count)
    {
        myRows = h->getNumRows();
        myCount = count;
        myOps.clear();
        myFloats = 0;
        myValues.clear();
        RE_VertexSink *own = ogl->getVertexSink();
        ogl->setVertexSink(&theRecording);
        theBlock = this;
        myOk = true;
        const unsigned cols = h->getNumCols();
        for (unsigned r = 0; r < myRows && myOk; r++)
            for (unsigned j = 0; j < count && myOk; j++) {
                if (r == 0 && j == 0) {
                    // The first vertex gives the sequence and the size.
                    myFirst = true;
                    myScratch.clear();
                    emit(ogl, &(*h)(0, first % cols), offsets);
                    myFirst = false;
                    myValues.resize(size_t(myFloats) * myRows * count);
                    std::copy(myScratch.begin(), myScratch.end(), myValues.begin());
                    continue;
                }
                myOut = &myValues[(size_t(j) * myRows + r) * myFloats];
                myOp = 0;
                emit(ogl, &(*h)(r, (first + j) % cols), offsets);
                myOk = myOk && myOp == myOps.size();
            }
        theBlock = nullptr;
        ogl->setVertexSink(own);
        return myOk && !myOps.empty();
    }
    // Sends what the emitter sent for the vertex at row r (modulo the grid)
    // of column first + j.
    void send(RE_VertexSink *sink, unsigned r, unsigned j) const
    {
        const float *v = &myValues[(size_t(j) * myRows + r % myRows) * myFloats];
        for (uint8_t op : myOps)
            switch (op) {
            case TEX3:
                sink->texCoord3fv(v);
                v += 3;
                break;
            case COLOR3:
                sink->color3fv(v);
                v += 3;
                break;
            case COLOR4:
                sink->color4fv(v);
                v += 4;
                break;
            case NORMAL3:
                sink->normal3fv(v);
                v += 3;
                break;
            default:
                sink->vertex3fv(v);
                v += 3;
                break;
            }
    }

    // The operations of one vertex, the floats they send, and the values
    // of vertex (r, first + j) at (j * rows + r) * floats.
    const std::vector<uint8_t> &ops() const { return myOps; }
    unsigned floats() const { return myFloats; }
    std::vector<float> &values() { return myValues; }
    const std::vector<float> &values() const { return myValues; }

private:
    enum : uint8_t {
        TEX3 = RE_StripArrays::TEX3,
        COLOR3 = RE_StripArrays::COLOR3,
        COLOR4 = RE_StripArrays::COLOR4,
        NORMAL3 = RE_StripArrays::NORMAL3,
        VERTEX3 = RE_StripArrays::VERTEX3
    };
    void put(uint8_t op, const float *v, int n)
    {
        if (myFirst) {
            myOps.push_back(op);
            myFloats += unsigned(n);
            myScratch.insert(myScratch.end(), v, v + n);
            return;
        }
        if (myOp >= myOps.size() || myOps[myOp] != op) {
            myOk = false;
            return;
        }
        myOp++;
        std::memcpy(myOut, v, sizeof(float) * size_t(n));
        myOut += n;
    }
    static void refuse() { theBlock->myOk = false; }
    static void tex3(const float *v) { theBlock->put(TEX3, v, 3); }
    static void color3(const float *v) { theBlock->put(COLOR3, v, 3); }
    static void color4(const float *v) { theBlock->put(COLOR4, v, 4); }
    static void normal3(const float *v) { theBlock->put(NORMAL3, v, 3); }
    static void vertex3(const float *v) { theBlock->put(VERTEX3, v, 3); }
    static void no2sv(const short *) { refuse(); }
    static void no2iv(const int *) { refuse(); }
    static void no3sv(const short *) { refuse(); }
    static void no3iv(const int *) { refuse(); }
    static void noFv(const float *) { refuse(); }
    static void no2s(short, short) { refuse(); }
    static void no2i(int, int) { refuse(); }
    static void no2f(float, float) { refuse(); }
    static void no3s(short, short, short) { refuse(); }
    static void no3i(int, int, int) { refuse(); }
    static void no3f(float, float, float) { refuse(); }
    static RE_VertexSink theRecording;
    // The block being read (main thread only, as all drawing).
    static ColumnBlock *theBlock;

    unsigned myRows = 0, myCount = 0, myFloats = 0;
    std::vector<uint8_t> myOps;
    std::vector<float> myValues, myScratch;
    float *myOut = nullptr;
    size_t myOp = 0;
    bool myFirst = false, myOk = true;
};

RE_VertexSink ColumnBlock::theRecording = {
    no2sv, no2iv, no3sv, no3iv, noFv, vertex3, no2s, no2i, no2f, no3s,
    no3i,  no3f,  no3sv, color3, color4, normal3, noFv, tex3, noFv};
ColumnBlock *ColumnBlock::theBlock = nullptr;

// The columns of a block: enough that a block's rows are read in runs,
// few enough that the block's values stay in the cache.
constexpr unsigned theBlockColumns = 32;

// Whether an emitter sends for a vertex what that vertex alone decides
// (the members that drop a colour equal to the last one sent do not).
bool sendsPerVertex(GR_VertexFunc emit)
{
    const char *name = GRvertexFuncName(emit);
    const size_t n = std::strlen(name);
    return n > 0 && !(n >= 5 && std::strcmp(name + n - 5, " skip") == 0);
}

// The pick outcodes of a grid (empty: nothing is left out) and the tests
// of its items: an item whose points all lie outside one plane of the pick
// volume cannot hit.
struct GridCodes {
    const std::vector<unsigned char> &codes;
    unsigned rows, cols;
    const GEO_Hull *hull;
    // Indexes run at most one past the grid (the closing row or column).
    unsigned at(unsigned row, unsigned col) const
    {
        row = row < rows ? row : row - rows;
        col = col < cols ? col : col - cols;
        return codes[size_t(row) * cols + col];
    }
    bool segmentOutside(unsigned r0, unsigned c0, unsigned r1, unsigned c1) const
    {
        return !codes.empty() && (at(r0, c0) & at(r1, c1)) != 0;
    }
    bool cellOutside(unsigned row, unsigned col) const
    {
        return !codes.empty() && (at(row, col) & at(row, col + 1) & at(row + 1, col) &
                                  at(row + 1, col + 1)) != 0;
    }
};

// One row (or column) line of n points, point k at (row(k), col(k)); a
// closed line joins the last point to the first. While picking, segments
// outside the volume are left out, the rest drawn as open runs.
template <typename At>
void gridLine(GR_Render *r, RE_OGLRender *ogl, const GU_DisplayAttribOffsets *offsets,
              GR_VertexFunc emit, const GridCodes &g, unsigned n, int closed, At at)
{
    const unsigned segments = closed ? n : n - 1;
    unsigned culled = 0;
    for (unsigned k = 0; k < segments && !g.codes.empty(); k++) {
        const auto a = at(k), b = at((k + 1) % n);
        culled += g.segmentOutside(a.first, a.second, b.first, b.second);
    }
    if (!culled) {
        closed ? r->beginClosedLine() : r->beginLine();
        for (unsigned k = 0; k < n; k++) {
            const auto p = at(k);
            emit(ogl, &(*g.hull)(p.first, p.second), offsets);
        }
        closed ? r->endClosedLine() : r->endLine();
        return;
    }
    for (unsigned k = 0; k < segments;) {
        auto outside = [&](unsigned s) {
            const auto a = at(s), b = at((s + 1) % n);
            return g.segmentOutside(a.first, a.second, b.first, b.second);
        };
        if (outside(k)) {
            k++;
            continue;
        }
        unsigned end = k;
        while (end < segments && !outside(end))
            end++;
        r->beginLine();
        for (unsigned s = k; s <= end; s++) {
            const auto p = at(s % n);
            emit(ogl, &(*g.hull)(p.first, p.second), offsets);
        }
        r->endLine();
        k = end;
    }
}

void meshOutline(const GEO_Hull *h, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                 const GR_DisplayOption *dopt, int &counter, GR_VertexFunc emit,
                 const std::vector<unsigned char> &codes = std::vector<unsigned char>())
{
    if (!GRhullDrawable(h))
        return;
    const int type = h->getConnectivity();
    const unsigned rows = h->getNumRows(), cols = h->getNumCols();
    const GridCodes g{codes, rows, cols, h};
    RE_OGLRender *ogl = r->ogl();
    if (type == GEO_HULL_TRI || type == GEO_HULL_ALTTRI) {
        unsigned cellRows, cellCols;
        cellCounts(h, cellRows, cellCols);
        for (unsigned row = 0; row < cellRows; row++)
            for (unsigned col = 0; col < cellCols; col++) {
                if (!GRthinningTest(dopt, counter))
                    continue;
                const bool other = type == GEO_HULL_ALTTRI && ((row + col) & 1u);
                const unsigned r0 = other ? row + 1 : row, r1 = other ? row : row + 1;
                if (g.segmentOutside(r0, col, r1, col + 1))
                    continue;
                r->beginLine();
                emit(ogl, at(h, r0, col), offsets);
                emit(ogl, at(h, r1, col + 1), offsets);
                r->endLine();
            }
    }
    if (type != GEO_HULL_COLS) {
        const int closed = h->isWrappedU();
        for (unsigned row = 0; row < rows; row++) {
            if (!GRthinningTest(dopt, counter))
                continue;
            gridLine(r, ogl, offsets, emit, g, cols, closed,
                     [row](unsigned k) { return std::make_pair(row, k); });
        }
    }
    if (type != GEO_HULL_ROWS) {
        const int closed = h->isWrappedV();
        ColumnBlock block;
        bool blocks = codes.empty() && sendsPerVertex(emit);
        for (unsigned c0 = 0; c0 < cols; c0 += theBlockColumns) {
            const unsigned n = std::min(theBlockColumns, cols - c0);
            blocks = blocks && block.read(h, ogl, emit, offsets, c0, n);
            for (unsigned col = c0; col < c0 + n; col++) {
                if (!GRthinningTest(dopt, counter))
                    continue;
                if (!blocks) {
                    gridLine(r, ogl, offsets, emit, g, rows, closed,
                             [col](unsigned k) { return std::make_pair(k, col); });
                    continue;
                }
                RE_VertexSink *sink = ogl->getVertexSink();
                closed ? r->beginClosedLine() : r->beginLine();
                for (unsigned k = 0; k < rows; k++)
                    block.send(sink, k, col - c0);
                closed ? r->endClosedLine() : r->endLine();
            }
        }
    }
}

// One triangle strip per column band, over every cell row and closing on
// the last (or first, when the columns wrap) row. While picking, the cells
// outside the volume are left out and the band drawn as strips over the
// runs of cells between them.
void meshFill(const GEO_Hull *h, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
              const GR_DisplayOption *dopt, int &counter, GR_VertexFunc emit,
              const std::vector<unsigned char> &codes = std::vector<unsigned char>())
{
    if (!GRhullDrawable(h))
        return;
    unsigned cellRows, cellCols;
    cellCounts(h, cellRows, cellCols);
    const GridCodes g{codes, h->getNumRows(), h->getNumCols(), h};
    RE_OGLRender *ogl = r->ogl();
    if (codes.empty() && sendsPerVertex(emit)) {
        if (GR_MeshArrays *kept = r->meshArrays())
            if (kept->drawFill(h, r, emit, offsets, dopt, counter))
                return;
        // Blocks of strips: the strips of columns c0 .. c0 + n - 1 take
        // the columns c0 .. c0 + n, the last one modulo the grid.
        ColumnBlock block;
        for (unsigned c0 = 0; c0 < cellCols; c0 += theBlockColumns) {
            const unsigned n = std::min(theBlockColumns, cellCols - c0);
            const bool read = cellRows > 0 && block.read(h, ogl, emit, offsets, c0, n + 1);
            for (unsigned col = c0; col < c0 + n; col++) {
                if (!GRthinningTest(dopt, counter) || cellRows == 0)
                    continue;
                r->beginTriangleStrip();
                if (read) {
                    RE_VertexSink *sink = ogl->getVertexSink();
                    for (unsigned row = 0; row <= cellRows; row++) {
                        block.send(sink, row, col - c0 + 1);
                        block.send(sink, row, col - c0);
                    }
                } else {
                    for (unsigned row = 0; row <= cellRows; row++) {
                        emit(ogl, at(h, row, col + 1), offsets);
                        emit(ogl, at(h, row, col), offsets);
                    }
                }
                r->endTriangleStrip();
            }
        }
        return;
    }
    for (unsigned col = 0; col < cellCols; col++) {
        if (!GRthinningTest(dopt, counter))
            continue;
        for (unsigned first = 0; first < cellRows;) {
            if (g.cellOutside(first, col)) {
                first++;
                continue;
            }
            unsigned end = first;
            while (end < cellRows && !g.cellOutside(end, col))
                end++;
            r->beginTriangleStrip();
            for (unsigned row = first; row <= end; row++) {
                emit(ogl, at(h, row, col + 1), offsets);
                emit(ogl, at(h, row, col), offsets);
            }
            r->endTriangleStrip();
            first = end;
        }
    }
}

} // namespace

// One mesh's arrays and what they were made for.
struct GR_MeshArrays::Mesh {
    const GU_Detail *detail = nullptr;
    const GEO_Hull *hull = nullptr;
    uint64_t topology = 0;
    int number = -1;
    unsigned rows = 0, cols = 0;
    int wrapU = 0, wrapV = 0, connectivity = -1;
    Emitter emit = nullptr;
    int offsets[7] = {-1, -1, -1, -1, -1, -1, -1};
    int pointSize = -1, vertexSize = -1;
    // Whether the values were taken, and the detail's cook and cache
    // serial then.
    bool taken = false;
    int cook = 0, serial = 0;
    ColumnBlock block;
    // The strips of every band, and the counts drawn (0 for a band the
    // thinning test leaves out).
    std::vector<unsigned> indices, counts, drawn;
    unsigned lastUse = 0;
};

GR_MeshArrays::GR_MeshArrays() = default;
GR_MeshArrays::~GR_MeshArrays() = default;

void GR_MeshArrays::clear()
{
    myMeshes.clear();
}

GR_MeshArrays::Mesh &GR_MeshArrays::meshFor(const GEO_Hull *h)
{
    Mesh *oldest = nullptr;
    for (std::unique_ptr<Mesh> &m : myMeshes) {
        if (m->hull == h)
            return *m;
        if (!oldest || m->lastUse < oldest->lastUse)
            oldest = m.get();
    }
    if (myMeshes.size() < theMostMeshes) {
        myMeshes.push_back(std::make_unique<Mesh>());
        return *myMeshes.back();
    }
    // The mesh drawn longest ago gives its arrays (and their memory) up.
    oldest->hull = nullptr;
    oldest->taken = false;
    return *oldest;
}

namespace {

// The offsets an emitter reads, in the order a mesh's arrays keep them.
void emitterOffsets(const GU_DisplayAttribOffsets *o, int out[7])
{
    const int v[7] = {o->pointN,  o->pointUv,    o->vertexUv,   o->pointCd,
                      o->vertexCd, o->pointAlpha, o->vertexAlpha};
    std::copy(v, v + 7, out);
}

// The strips of every column band of h, one after the other, as the fill
// sends them: for each band c the pairs (row, c + 1), (row, c) over the
// cell rows and the closing row, each taken modulo the grid; vertex (r, c)
// is number c * rows + r.
void bandStrips(const GEO_Hull *h, std::vector<unsigned> &indices, std::vector<unsigned> &counts)
{
    unsigned cellRows, cellCols;
    cellCounts(h, cellRows, cellCols);
    const unsigned rows = h->getNumRows(), cols = h->getNumCols();
    indices.clear();
    counts.assign(cellCols, 2 * (cellRows + 1));
    indices.reserve(size_t(cellCols) * 2 * (cellRows + 1));
    for (unsigned c = 0; c < cellCols; c++) {
        const unsigned right = ((c + 1) % cols) * rows, left = (c % cols) * rows;
        for (unsigned row = 0; row <= cellRows; row++) {
            indices.push_back(right + row % rows);
            indices.push_back(left + row % rows);
        }
    }
}

// Takes again the values of the points of h into its arrays: positions,
// normals, and what sources says the emitter reads from the points.
void takePointValues(const GEO_Hull *h, const GU_DisplayAttribOffsets *o,
                     const GR_VertexSources &sources, ColumnBlock &block)
{
    const std::vector<uint8_t> &ops = block.ops();
    // Where each value the points give lies in a vertex's floats (-1: not
    // taken from the point).
    int pos = -1, normal = -1, uv = -1, cd = -1, at = 0;
    for (uint8_t op : ops) {
        switch (op) {
        case RE_StripArrays::TEX3:
            uv = sources.uv == GR_VERTEX_FROM_POINT ? at : -1;
            at += 3;
            break;
        case RE_StripArrays::COLOR3:
            cd = sources.cd == GR_VERTEX_FROM_POINT ? at : -1;
            at += 3;
            break;
        case RE_StripArrays::COLOR4:
            at += 4;
            break;
        case RE_StripArrays::NORMAL3:
            normal = at;
            at += 3;
            break;
        default:
            pos = at;
            at += 3;
            break;
        }
    }
    const unsigned rows = h->getNumRows(), cols = h->getNumCols(), floats = block.floats();
    float *values = block.values().data();
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++) {
            const GEO_Point *pt = (*h)(r, c).getPt();
            float *v = values + (size_t(c) * rows + r) * floats;
            if (pos >= 0) {
                const UT_Vector4 &p = pt->getPos();
                v[pos] = p.x();
                v[pos + 1] = p.y();
                v[pos + 2] = p.z();
            }
            const GB_AttributeData &d = pt->getData();
            if (normal >= 0)
                std::memcpy(v + normal, d.floatAt(o->pointN), 12);
            if (uv >= 0)
                std::memcpy(v + uv, d.floatAt(o->pointUv), 12);
            if (cd >= 0)
                std::memcpy(v + cd, d.floatAt(o->pointCd), 12);
        }
}

} // namespace

bool GR_MeshArrays::drawFill(const GEO_Hull *h, GR_Render *r, Emitter emit,
                             const GU_DisplayAttribOffsets *offsets, const GR_DisplayOption *dopt,
                             int &counter)
{
    const unsigned rows = h->getNumRows(), cols = h->getNumCols();
    unsigned cellRows, cellCols;
    cellCounts(h, cellRows, cellCols);
    const GU_Detail *detail = dynamic_cast<const GU_Detail *>(h->getDetail());
    GR_VertexSources sources;
    if (!detail || !r->canDrawArrays() || cellRows == 0 || cellCols == 0 ||
        size_t(rows) * cols < theLeastVertices || !GRvertexFuncSources(emit, sources))
        return false;
    Mesh &m = meshFor(h);
    m.lastUse = ++myUse;
    int o[7];
    emitterOffsets(offsets, o);
    const int pointSize = detail->pointAttribs().getDataSize();
    const int vertexSize = detail->vertexAttribs().getDataSize();
    const bool same = m.taken && m.detail == detail && m.hull == h &&
                      m.topology == detail->topologyId() && m.number == h->getNum() &&
                      m.rows == rows && m.cols == cols && m.wrapU == h->isWrappedU() &&
                      m.wrapV == h->isWrappedV() && m.connectivity == h->getConnectivity() &&
                      m.emit == emit && std::equal(o, o + 7, m.offsets) &&
                      m.pointSize == pointSize && m.vertexSize == vertexSize;
    int take = 0;
    if (same && detail->cookCount() == m.cook && detail->cacheSerial() == m.serial)
        take = 2;
    else if (same && detail->keptSince(m.cook, GU_Detail::GU_WROTE_ALL &
                                                   ~GU_Detail::GU_WROTE_POINTS))
        take = 1;
    if (take == 0) {
        m.taken = false;
        if (!m.block.read(h, r->ogl(), emit, offsets, 0, cols))
            return false;
        if (!same) {
            bandStrips(h, m.indices, m.counts);
            m.detail = detail;
            m.hull = h;
            m.topology = detail->topologyId();
            m.number = h->getNum();
            m.rows = rows;
            m.cols = cols;
            m.wrapU = h->isWrappedU();
            m.wrapV = h->isWrappedV();
            m.connectivity = h->getConnectivity();
            m.emit = emit;
            std::copy(o, o + 7, m.offsets);
            m.pointSize = pointSize;
            m.vertexSize = vertexSize;
        }
        m.taken = true;
    } else if (take == 1) {
        takePointValues(h, offsets, sources, m.block);
    }
    myLastTake = take;
    m.cook = detail->cookCount();
    m.serial = detail->cacheSerial();
    m.drawn.resize(m.counts.size());
    for (size_t c = 0; c < m.counts.size(); c++)
        m.drawn[c] = GRthinningTest(dopt, counter) ? m.counts[c] : 0;
    RE_StripArrays a;
    a.ops = m.block.ops().data();
    a.opCount = int(m.block.ops().size());
    a.floats = int(m.block.floats());
    a.values = m.block.values().data();
    a.indices = m.indices.data();
    a.counts = m.drawn.data();
    a.strips = int(m.drawn.size());
    r->drawTriangleStrips(a);
    return true;
}

namespace {

int fillsAsOutline(const GEO_Hull *h, const GU_DisplayAttribOffsets *offsets,
                   const GR_DisplayOption *dopt)
{
    return h->getConnectivity() <= GEO_HULL_ROWCOL || (offsets->pointN < 0 && !dopt->fillOnly);
}

const GEO_Hull *hullOf(const GEO_Primitive *prim)
{
    return static_cast<const GEO_Hull *>(prim);
}

} // namespace

void GRdrawMeshWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                    GR_DisplayOption *dopt, float, int &counter)
{
    meshOutline(hullOf(prim), r, offsets, dopt, counter, GRgetColorVertexFunc());
}

void GRdrawMeshShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *dopt, float lod, int &counter)
{
    const GEO_Hull *h = hullOf(prim);
    if (fillsAsOutline(h, offsets, dopt)) {
        GRdrawMeshWire(prim, r, offsets, dopt, lod, counter);
        return;
    }
    const int material = GRwantsColorMaterial(offsets, 1);
    if (material)
        r->enableColorMaterial();
    meshFill(h, r, offsets, dopt, counter, GRgetShadedVertexFunc());
    if (material)
        r->disableColorMaterial();
}

void GRpickMeshWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                    GR_DisplayOption *dopt, float, int &counter)
{
    if (dopt->pickMask & GR_PICK_EDGES)
        GRpickHullEdges(prim, r, GRedgePickExclusion(prim, dopt));
    if (dopt->pickMask & GR_PICK_PRIMS)
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), [&] {
            meshOutline(hullOf(prim), r, offsets, dopt, counter, GRsendPosition,
                        GRhullPickOutcodes(hullOf(prim), r));
        });
    GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
}

void GRpickMeshShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *dopt, float, int &counter)
{
    if (dopt->pickMask & GR_PICK_EDGES)
        GRpickHullEdges(prim, r, GRedgePickExclusion(prim, dopt));
    GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
    if (dopt->pickMask & GR_PICK_PRIMS)
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), [&] {
            const GEO_Hull *h = hullOf(prim);
            const std::vector<unsigned char> codes = GRhullPickOutcodes(h, r);
            if (fillsAsOutline(h, offsets, dopt))
                meshOutline(h, r, offsets, dopt, counter, GRsendPosition, codes);
            else
                meshFill(h, r, offsets, dopt, counter, GRsendPosition, codes);
        });
}

namespace {

} // namespace

int GRpushCentreColor(const GEO_Primitive *prim, GR_Render *r,
                      const GU_DisplayAttribOffsets *offsets)
{
    const GEO_Vertex &v = prim->getVertex(0);
    const float *c = nullptr;
    if (offsets->pointCd >= 0 && v.getPt())
        c = v.getPt()->getData().floatAt(offsets->pointCd);
    else if (offsets->vertexCd >= 0)
        c = v.getData().floatAt(offsets->vertexCd);
    if (!c)
        return 0;
    r->pushColor();
    r->setColor(GRrgb(c), 1.0f);
    return 1;
}

namespace {

void circleShape(const GEO_Primitive *prim, GR_Render *r, float lod, int filled)
{
    GRapplyPrimitiveTransform(r, prim);
    if (filled)
        GRdrawDiscXY(r, lod);
    else
        GRdrawCircleXY(r, lod);
    r->popMatrix();
}

void drawCircle(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                float lod, int filled)
{
    const int coloured = GRpushCentreColor(prim, r, offsets);
    if (coloured && filled)
        r->enableColorMaterial();
    circleShape(prim, r, lod, filled);
    if (coloured && filled)
        r->disableColorMaterial();
    if (coloured)
        r->popColor();
}

void pickCircle(GEO_Primitive *prim, GR_Render *r, GR_DisplayOption *dopt, float lod, int filled)
{
    if (filled)
        GRpickNormal(prim, r, dopt, GR_PICK_FACE_NORMAL_NAME);
    if (dopt->pickMask & GR_PICK_FACE_NAME)
        GRwithNames(r, GR_PICK_FACE_NAME, unsigned(prim->getNum()),
                    [&] { circleShape(prim, r, lod, filled); });
    if (!filled)
        GRpickNormal(prim, r, dopt, GR_PICK_FACE_NORMAL_NAME);
}

} // namespace

void GRdrawCircleWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *, float lod, int &)
{
    drawCircle(prim, r, offsets, lod, 0);
}

void GRdrawCircleShaded(GEO_Primitive *prim, GR_Render *r,
                        const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *, float lod,
                        int &)
{
    drawCircle(prim, r, offsets, lod, 1);
}

void GRpickCircleWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *dopt, float lod, int &)
{
    pickCircle(prim, r, dopt, lod, 0);
}

void GRpickCircleShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *dopt, float lod, int &)
{
    pickCircle(prim, r, dopt, lod, 1);
}
