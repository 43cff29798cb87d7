#include "gu/meta/GU_Polygonizer.h"

#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The six faces of a cell: corners counter-clockwise seen from outside,
// then the edges joining corner k to corner k + 1 as (owning corner, axis).
struct Face {
    int q[4];
    int e[4][2];
};

const Face theFaces[6] = {
    {{0, 2, 6, 4}, {{0, 1}, {2, 0}, {4, 1}, {0, 0}}},
    {{4, 6, 7, 5}, {{4, 1}, {6, 2}, {5, 1}, {4, 2}}},
    {{5, 7, 3, 1}, {{5, 1}, {3, 0}, {1, 1}, {1, 0}}},
    {{1, 3, 2, 0}, {{1, 1}, {2, 2}, {0, 1}, {0, 2}}},
    {{0, 4, 5, 1}, {{0, 0}, {4, 2}, {1, 0}, {0, 2}}},
    {{2, 3, 7, 6}, {{2, 2}, {3, 0}, {6, 2}, {2, 0}}},
};

// Segments of a face by its inside code: up to two (from, to) edge pairs;
// -1 ends the list. Codes 5 and 10 are settled by the centre test.
const int theSegments[16][4] = {
    {-1, -1, -1, -1}, {3, 0, -1, -1}, {0, 1, -1, -1}, {3, 1, -1, -1},
    {1, 2, -1, -1},   {-1, -1, -1, -1}, {0, 2, -1, -1}, {3, 2, -1, -1},
    {2, 3, -1, -1},   {2, 0, -1, -1},   {-1, -1, -1, -1}, {2, 1, -1, -1},
    {1, 3, -1, -1},   {1, 0, -1, -1},   {0, 3, -1, -1},   {-1, -1, -1, -1},
};

// A cell's corners are numbered by their offsets: bit 0 the next layer,
// bit 1 the next row, bit 2 the next column; its edges are (corner, axis)
// packed as corner * 3 + axis. The cube code has bit k set when corner k
// is inside.
int faceCode(int cube, const Face &f)
{
    int code = 0;
    for (int k = 0; k < 4; k++)
        code |= ((cube >> f.q[k]) & 1) << k;
    return code;
}

// The polygons of a cell: for each, its size, and the edges of its
// vertices in order.
struct CellPolygons {
    unsigned char count = 0;
    unsigned char sizes[12] = {};
    unsigned char edges[12] = {};
};

// The faces' segments of a cube code in face order, with the ambiguous
// faces settled by centreIn (bit f: face f's centre is inside), chained
// into polygons: each starts at the first segment not yet used and goes
// on through the first unused segment that leaves the edge the last one
// reached.
void chainCell(int cube, unsigned centreIn, CellPolygons &out)
{
    unsigned char from[12], to[12];
    int count = 0;
    for (int fi = 0; fi < 6; fi++) {
        const Face &f = theFaces[fi];
        auto add = [&](int a, int b) {
            from[count] = (unsigned char)(f.e[a][0] * 3 + f.e[a][1]);
            to[count] = (unsigned char)(f.e[b][0] * 3 + f.e[b][1]);
            count++;
        };
        const int code = faceCode(cube, f);
        if (code == 5 || code == 10) {
            const bool in = (centreIn >> fi) & 1;
            if (code == 5) {
                if (in) {
                    add(1, 0);
                    add(3, 2);
                } else {
                    add(1, 2);
                    add(3, 0);
                }
            } else if (in) {
                add(2, 1);
                add(0, 3);
            } else {
                add(0, 1);
                add(2, 3);
            }
            continue;
        }
        const int *s = theSegments[code];
        if (s[0] >= 0)
            add(s[0], s[1]);
    }
    bool used[12] = {};
    int n = 0;
    out.count = 0;
    for (;;) {
        int cur = 0;
        while (cur < count && used[cur])
            cur++;
        if (cur == count)
            return;
        const int start = n;
        for (;;) {
            out.edges[n++] = from[cur];
            used[cur] = true;
            int next = 0;
            while (next < count && (used[next] || from[next] != to[cur]))
                next++;
            if (next == count)
                break;
            cur = next;
        }
        out.sizes[out.count++] = (unsigned char)(n - start);
    }
}

// Per cube code: the faces whose centres decide their segments (bit f),
// and the polygons when there are none.
struct CellTable {
    unsigned char ambiguous[256];
    CellPolygons polygons[256];
    CellTable()
    {
        for (int cube = 0; cube < 256; cube++) {
            ambiguous[cube] = 0;
            for (int fi = 0; fi < 6; fi++) {
                const int code = faceCode(cube, theFaces[fi]);
                if (code == 5 || code == 10)
                    ambiguous[cube] |= (unsigned char)(1 << fi);
            }
            chainCell(cube, 0, polygons[cube]);
        }
    }
};

const CellTable &cellTable()
{
    static const CellTable table;
    return table;
}

// Eight inside flags from p on (one byte each, 0 or 1) as one word.
inline uint64_t flagWord(const unsigned char *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

const uint64_t ALL_INSIDE = 0x0101010101010101ull;

} // namespace

// Layer arrays outlive their sweeps when the caller keeps them: a viewer
// polygonises many small clusters each frame and an operator sweeps every
// cook, and fresh arrays for each would cost an allocation, and for large
// ones fresh pages, every time. Arrays up to a moderate size are kept.
namespace {
const size_t KEPT_LAYER_SAMPLES = 1u << 16;
const size_t KEPT_LAYER_DATA = 1u << 22;
const size_t KEPT_LAYERS = 4;
} // namespace

void
GU_Polygonizer::takeLayer(Layer &layer)
{
    if (myKept && !myKept->myLayers.empty()) {
        layer = std::move(myKept->myLayers.back());
        myKept->myLayers.pop_back();
    }
}

void
GU_Polygonizer::keepLayer(Layer &layer)
{
    if (!myKept || layer.samples.capacity() == 0 ||
        layer.samples.capacity() > KEPT_LAYER_SAMPLES || myKept->myLayers.size() >= KEPT_LAYERS)
        return;
    if (layer.data.capacity() > KEPT_LAYER_DATA)
        std::vector<unsigned char>().swap(layer.data);
    myKept->myLayers.push_back(std::move(layer));
}

GU_Polygonizer::GU_Polygonizer(Kept *kept)
    : myDx(0), myDy(0), myDz(0), myNx(0), myNy(0), myNz(0), myDataSize(0), myKept(kept)
{
    takeLayer(myLayerA);
    takeLayer(myLayerB);
}

GU_Polygonizer::~GU_Polygonizer()
{
    keepLayer(myLayerA);
    keepLayer(myLayerB);
}

void
GU_Polygonizer::setFunctions(FieldFunction field, FieldFunction centre, SampleFunction sample)
{
    myField = std::move(field);
    myCentre = centre ? std::move(centre) : myField;
    mySample = std::move(sample);
    myFieldCall = &myField;
    myCentreCall = &myCentre;
}

void
GU_Polygonizer::setField(const FieldFunction &field)
{
    myField = nullptr;
    myCentre = nullptr;
    mySample = nullptr;
    myFieldCall = myCentreCall = &field;
}

void
GU_Polygonizer::polygonize(GU_Detail *gdp, const UT_BoundingBox &box, int nx, int ny, int nz,
                           UT_Interrupt *interrupt)
{
    GU_Poll boss(interrupt);
    if (boss.opStart("Polygonizing surface")) {
        nx = nx < 3 ? 3 : nx;
        ny = ny < 3 ? 3 : ny;
        nz = nz < 3 ? 3 : nz;
        bool swept = false;
        long count = (long(nx) + 1) * (long(ny) + 1);
        myStopped = false;
        myRefused = false;
        // The two layers of samples (with their inside flags, crossings
        // and carried data) are weighed against the memory budget before
        // they are made.
        const double layerBytes =
            2.0 * double(count) *
            (double(sizeof(GU_PolygonizerSample)) + 1.0 + 3.0 * double(sizeof(GEO_Point *)) +
             3.0 * double(std::max(0, getDataSize())));
        if (count > MAX_LAYER_SAMPLES ||
            (gdp && myFieldCall && *myFieldCall && !UT_MemoryBudget::allows(layerBytes)))
            myStopped = true;
        else if (gdp && myFieldCall && *myFieldCall && count <= MAX_LAYER_SAMPLES) {
            swept = true;
            myNx = nx;
            myNy = ny;
            myNz = nz;
            myDataSize = getDataSize();
            if (myDataSize < 0)
                myDataSize = 0;
            myDx = (box.xmax - box.xmin) / float(nx);
            myDy = (box.ymax - box.ymin) / float(ny);
            myDz = (box.zmax - box.zmin) / float(nz);
            for (Layer *layer : {&myLayerA, &myLayerB}) {
                layer->samples.assign(size_t(count), GU_PolygonizerSample());
                // Every flag is set when its layer is evaluated, and a cell
                // reads only the crossings of edges whose ends differ, each
                // made before the cells: neither needs clearing.
                layer->inside.resize(size_t(count));
                layer->points.resize(size_t(count) * 3);
                layer->data.assign(size_t(count) * 3 * size_t(myDataSize), 0);
                float y = box.ymin;
                for (int j = 0; j <= ny; j++, y += myDy) {
                    float x = box.xmin;
                    for (int i = 0; i <= nx; i++, x += myDx) {
                        GU_PolygonizerSample &s = layer->samples[size_t(j * (nx + 1) + i)];
                        s.pos[0] = x;
                        s.pos[1] = y;
                    }
                }
            }
            evaluateLayer(myLayerA, box.zmin);
            if (!myRefused)
                layerCrossings(gdp, myLayerA);
            float z = box.zmin;
            UT_FrameBudget *frame = UTcookingBudget(interrupt);
            for (int k = 1; k <= nz && !myRefused; k++) {
                // Stopped by the interrupt, the frame's budget, or the
                // surface made so far passing the memory budget. A layer
                // may sample a field of thousands of sources: the frame's
                // clock is read at every layer, not every few polls.
                if (boss.opInterrupt() || (frame && !frame->checkClock() && !frame->poll()) ||
                    UT_MemoryBudget::getHeld() > UT_MemoryBudget::getLimit()) {
                    myStopped = true;
                    break;
                }
                z += myDz;
                evaluateLayer(myLayerB, z);
                if (myRefused)
                    break;
                layerCrossings(gdp, myLayerB);
                // The crossings between the layers; eight samples at a time
                // are passed over while their flags agree.
                const unsigned char *inA = myLayerA.inside.data(), *inB = myLayerB.inside.data();
                const size_t samples = size_t(count);
                for (size_t i0 = 0; i0 < samples; i0 += 8) {
                    const size_t i1 = std::min(i0 + 8, samples);
                    if (i1 - i0 == 8 && flagWord(inA + i0) == flagWord(inB + i0))
                        continue;
                    for (size_t i = i0; i < i1; i++)
                        if (inA[i] != inB[i])
                            makeCrossing(gdp, myLayerA, i, myLayerB.samples[i], 2);
                }
                polygonizeCells(gdp);
                std::swap(myLayerA, myLayerB);
                layerDone(nx, ny, myLayerB.samples.data());
            }
        }
        // A sweep that made no layers hands none to layerDone: before the
        // first sweep there are none to hand (a hook would read a null
        // array), and a later sweep's layers were handed back at its end.
        if (swept) {
            layerDone(myNx, myNy, myLayerA.samples.data());
            layerDone(myNx, myNy, myLayerB.samples.data());
        }
    }
    boss.opEnd();
}

void
GU_Polygonizer::evaluateLayer(Layer &layer, float z)
{
    for (GU_PolygonizerSample &s : layer.samples)
        s.pos[2] = z;
    GU_PolygonizerSample *samples = layer.samples.data();
    unsigned char *in = layer.inside.data();
    layerStart(myNx, myNy, z, samples);
    if (mySample) {
        for (size_t i = layer.samples.size(); i-- > 0;) {
            GU_PolygonizerSample &s = samples[i];
            s.value = mySample(s);
            in[i] = s.value > 0.0f ? 1 : 0;
        }
    } else {
        for (size_t i = layer.samples.size(); i-- > 0;) {
            GU_PolygonizerSample &s = samples[i];
            s.value = (*myFieldCall)(s.position());
            in[i] = s.value > 0.0f ? 1 : 0;
        }
    }
}

void
GU_Polygonizer::layerCrossings(GU_Detail *gdp, Layer &layer)
{
    const unsigned char *in = layer.inside.data();
    GU_PolygonizerSample *samples = layer.samples.data();
    const size_t row = size_t(myNx) + 1;
    for (size_t j = 0; j < size_t(myNy); j++) {
        for (size_t i0 = 0; i0 < size_t(myNx); i0 += 8) {
            // Eight samples whose flags agree with their neighbours along
            // x and y have no crossings to make.
            const size_t i1 = std::min(i0 + 8, size_t(myNx));
            if (i1 - i0 == 8) {
                const uint64_t w = flagWord(in + j * row + i0);
                if (((w ^ flagWord(in + j * row + i0 + 1)) | (w ^ flagWord(in + j * row + i0 + row))) == 0)
                    continue;
            }
            for (size_t k = j * row + i0; k < j * row + i1; k++) {
                if (in[k] != in[k + 1])
                    makeCrossing(gdp, layer, k, samples[k + 1], 0);
                if (in[k] != in[k + row])
                    makeCrossing(gdp, layer, k, samples[k + row], 1);
            }
        }
        const size_t k = j * row + size_t(myNx);
        if (in[k] != in[k + row])
            makeCrossing(gdp, layer, k, samples[k + row], 1);
    }
    for (size_t i = 0; i < size_t(myNx); i++) {
        const size_t k = size_t(myNy) * row + i;
        if (in[k] != in[k + 1])
            makeCrossing(gdp, layer, k, samples[k + 1], 0);
    }
}

void
GU_Polygonizer::makeCrossing(GU_Detail *gdp, Layer &layer, size_t k, GU_PolygonizerSample &s1,
                             int axis)
{
    GU_PolygonizerSample &s0 = layer.samples[k];
    GEO_Point *pt = gdp->appendPoint();
    layer.points[k * 3 + size_t(axis)] = pt;
    if (!pt)
        return;
    beginEdge(&s0, &s1, axis);
    float u0 = s0.pos[axis], u1 = s1.pos[axis];
    float f0 = s0.value, f1 = s1.value;
    const int s0Inside = s0.value > 0;
    UT_Vector3 p = s0.position();
    float u = u0;
    for (int evals = 0; evals < 101;) {
        u = (f1 * u0 - f0 * u1) / (f1 - f0);
        // An end that is not a number (it counts as outside) gives no false
        // position: halve the bracket instead, so the crossing still lands
        // between the samples, at the edge of the defined region.
        if (!std::isfinite(u))
            u = 0.5f * (u0 + u1);
        p[axis] = u;
        float f = (*myFieldCall)(p);
        evals++;
        if (f >= -0.00001f && f <= 0.00001f)
            break;
        if ((f > 0) == s0Inside) {
            u0 = u;
            f0 = f;
        } else {
            u1 = u;
            f1 = f;
        }
        // Also ends a search along an axis whose cells run backwards.
        if (!(u1 - u0 >= 0.0001f))
            break;
    }
    p[axis] = u;
    pt->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
    pointCreated(pt);
    setPointData(pt, layer.edgeData(k, axis, myDataSize));
}

void
GU_Polygonizer::polygonizeCells(GU_Detail *gdp)
{
    const CellTable &table = cellTable();
    const int row = myNx + 1;
    const unsigned char *inA = myLayerA.inside.data(), *inB = myLayerB.inside.data();
    GU_PolygonizerSample *sa = myLayerA.samples.data(), *sb = myLayerB.samples.data();
    GU_PolygonizerSample *c[8];
    size_t index[8];
    CellPolygons settled;
    for (int j = 0; j < myNy; j++) {
        const unsigned char *a0 = inA + size_t(j) * size_t(row), *b0 = inB + size_t(j) * size_t(row);
        const unsigned char *a1 = a0 + row, *b1 = b0 + row;
        for (int i0 = 0; i0 < myNx; i0 += 8) {
            // Eight cells whose corners are all in or all out make nothing.
            const int i1 = std::min(i0 + 8, myNx);
            if (i1 - i0 == 8) {
                const uint64_t w[8] = {flagWord(a0 + i0),     flagWord(b0 + i0),
                                       flagWord(a1 + i0),     flagWord(b1 + i0),
                                       flagWord(a0 + i0 + 1), flagWord(b0 + i0 + 1),
                                       flagWord(a1 + i0 + 1), flagWord(b1 + i0 + 1)};
                const uint64_t any = w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7];
                const uint64_t all = w[0] & w[1] & w[2] & w[3] & w[4] & w[5] & w[6] & w[7];
                if (any == 0 || all == ALL_INSIDE)
                    continue;
            }
            for (int i = i0; i < i1; i++) {
                // All corners in or all out makes nothing.
                const int cube = a0[i] | b0[i] << 1 | a1[i] << 2 | b1[i] << 3 | a0[i + 1] << 4 |
                                 b0[i + 1] << 5 | a1[i + 1] << 6 | b1[i + 1] << 7;
                if (cube == 0 || cube == 255)
                    continue;
                const size_t a = size_t(j * row + i), b = a + size_t(row);
                index[0] = index[1] = a;
                index[2] = index[3] = b;
                index[4] = index[5] = a + 1;
                index[6] = index[7] = b + 1;
                for (int k = 0; k < 8; k++)
                    c[k] = (k & 1 ? sb : sa) + index[k];
                beginCell(c);
                const CellPolygons *polys = &table.polygons[cube];
                if (const unsigned ambiguous = table.ambiguous[cube]) {
                    // A face with two opposite corners in and the other two
                    // out joins the inside corners when its centre is inside.
                    unsigned centreIn = 0;
                    for (int fi = 0; fi < 6; fi++) {
                        if (!((ambiguous >> fi) & 1))
                            continue;
                        UT_Vector3 centre(0, 0, 0);
                        for (int k = 0; k < 4; k++)
                            centre += c[theFaces[fi].q[k]]->position();
                        centre *= 0.25f;
                        if ((*myCentreCall)(centre) > 0)
                            centreIn |= 1u << fi;
                    }
                    chainCell(cube, centreIn, settled);
                    polys = &settled;
                }
                // A polygon that cannot be made ends this cell's polygons
                // only: the sweep goes on with the next cell.
                buildCellPolygons(gdp, index, polys->count, polys->sizes, polys->edges);
            }
        }
    }
}

bool
GU_Polygonizer::buildCellPolygons(GU_Detail *gdp, const size_t *index, int count,
                                  const unsigned char *sizes, const unsigned char *edges)
{
    for (int p = 0; p < count; p++) {
        const int n = sizes[p];
        // Only the polygon class answers the polygon's type, so the type
        // settles the cast.
        GEO_Primitive *prim = gdp->appendPrimitive(GEOPRIMPOLY);
        if (!prim || prim->getTypeId() != GEOPRIMPOLY)
            return false;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        poly->setSize(unsigned(n));
        poly->GEO_Face::close();
        for (int k = 0; k < n; k++) {
            const int corner = edges[k] / 3, axis = edges[k] % 3;
            Layer &layer = corner & 1 ? myLayerB : myLayerA;
            GEO_Vertex &v = poly->getVertex(unsigned(k));
            v.setPt(layer.points[index[corner] * 3 + size_t(axis)]);
            if (myDataSize)
                if (void *dst = v.getData().data())
                    std::memcpy(dst, layer.edgeData(index[corner], axis, myDataSize),
                                size_t(myDataSize));
        }
        edges += n;
        polygonDone(poly);
    }
    return true;
}

GEO_Primitive *
GUpolygonize(GU_Detail &into, const GU_Polygonizer::FieldFunction &field,
             const UT_BoundingBox &box, int nx, int ny, int nz, GU_Polygonizer::Kept *kept,
             UT_Interrupt *interrupt)
{
    unsigned before = into.numPrimitives();
    GU_Polygonizer poly(kept);
    poly.setField(field);
    poly.polygonize(&into, box, nx, ny, nz, interrupt);
    return into.numPrimitives() > before ? into.primitive(before) : nullptr;
}

GEO_Primitive *
GU_Detail::polygonize(const std::function<float(const UT_Vector3 &)> &field,
                      const UT_BoundingBox &box, int nx, int ny, int nz,
                      UT_Interrupt *interrupt)
{
    return GUpolygonize(*this, field, box, nx, ny, nz, nullptr, interrupt);
}
