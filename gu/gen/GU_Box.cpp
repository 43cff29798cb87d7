// The box generator: a closed box of six quads or a divided lattice of
// polylines.
#include "gu/GU_Detail.h"

#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_Interrupt.h"

namespace {

// Corners by the end of each axis they take: A (min, min, min),
// B (max, min, min), C (max, min, max), D (min, min, max), E (min, max,
// min), F (max, max, min), G (max, max, max), H (min, max, max).
enum { A, B, C, D, E, F, G, H };

// The corners of the six faces, vertex 0 first. Seen from outside, every
// face runs clockwise.
const int theFaces[6][4] = {
    {B, F, E, A}, // z = min
    {C, G, F, B}, // x = max
    {D, H, G, C}, // z = max
    {A, E, H, D}, // x = min
    {C, B, A, D}, // y = min
    {F, G, H, E}, // y = max
};

// Single-precision thirds of the texture atlas.
const float theThird = 0.33333334f;
const float theTwoThirds = 0.6666667f;

} // namespace

void
GUboxFaceUV(GEO_PrimPoly *face, int uvOffset, float cu, float cv, int flip)
{
    if (!face || uvOffset < 0 || face->getFastVertexCount() < 4)
        return;
    const float u1 = cu + theThird, v1 = cv + 0.5f;
    const float uv[2][4][2] = {
        {{cu, cv}, {cu, v1}, {u1, v1}, {u1, cv}},
        {{u1, v1}, {u1, cv}, {cu, cv}, {cu, v1}},
    };
    for (unsigned i = 0; i < 4; i++) {
        GB_AttributeData &data = face->getVertex(i).getData();
        if (!data.data())
            continue;
        float *f = data.floatAt(uvOffset);
        f[0] = uv[flip ? 1 : 0][i][0];
        f[1] = uv[flip ? 1 : 0][i][1];
        f[2] = 0.0f;
    }
}

GEO_Primitive *
GU_Detail::box(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax, int xdivs,
               int ydivs, int zdivs, int enforcementBars, int consolidatePoints, int textureMode,
               UT_Interrupt *interrupt)
{
    if (xdivs > 0 && ydivs > 0 && zdivs > 0)
        return boxLattice(xmin, xmax, ymin, ymax, zmin, zmax, xdivs, ydivs, zdivs,
                          enforcementBars, interrupt);
    return boxPolygons(xmin, xmax, ymin, ymax, zmin, zmax, consolidatePoints, textureMode);
}

GEO_PrimPoly *
GU_Detail::boxPolygons(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax,
                       int consolidatePoints, int textureMode)
{
    const UT_Vector4 corner[8] = {
        {xmin, ymin, zmin, 1.0f}, {xmax, ymin, zmin, 1.0f}, {xmax, ymin, zmax, 1.0f},
        {xmin, ymin, zmax, 1.0f}, {xmin, ymax, zmin, 1.0f}, {xmax, ymax, zmin, 1.0f},
        {xmax, ymax, zmax, 1.0f}, {xmin, ymax, zmax, 1.0f},
    };
    GEO_PrimPoly *faces[6];
    for (int f = 0; f < 6; f++) {
        faces[f] = GU_PrimPoly::build(this, 4, 0, !consolidatePoints);
        if (!faces[f])
            return f ? faces[0] : nullptr;
    }
    if (consolidatePoints) {
        GEO_Point *shared[8];
        for (int c = 0; c < 8; c++) {
            shared[c] = appendPoint();
            shared[c]->setPos(corner[c]);
        }
        for (int f = 0; f < 6; f++)
            for (unsigned v = 0; v < 4; v++)
                faces[f]->getVertex(v).setPt(shared[theFaces[f][v]]);
    } else {
        for (int f = 0; f < 6; f++)
            for (unsigned v = 0; v < 4; v++)
                faces[f]->getVertex(v).getPt()->setPos(corner[theFaces[f][v]]);
    }

    // Texture coordinates live on the face vertices, so a box of shared
    // corners takes each face's own coordinates as well.
    if (textureMode == 1 || textureMode == 2) {
        int offset = addTextureAttribute(GEO_VERTEX_DICT, 0);
        if (offset >= 0 && textureMode == 1) {
            const float cell[6][3] = {
                {0.0f, 0.0f, 0},      {theThird, 0.0f, 0}, {theTwoThirds, 0.0f, 0},
                {0.0f, 0.5f, 0},      {theThird, 0.5f, 1}, {theTwoThirds, 0.5f, 1},
            };
            for (int f = 0; f < 6; f++)
                GUboxFaceUV(faces[f], offset, cell[f][0], cell[f][1], int(cell[f][2]));
        } else if (offset >= 0) {
            const float square[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (int f = 0; f < 6; f++)
                for (unsigned v = 0; v < 4; v++) {
                    GB_AttributeData &data = faces[f]->getVertex(v).getData();
                    if (!data.data())
                        continue;
                    float *uv = data.floatAt(offset);
                    uv[0] = square[v][0];
                    uv[1] = square[v][1];
                    uv[2] = 0.0f;
                }
        }
    }
    return faces[0];
}

GEO_PrimPoly *
GU_Detail::boxLattice(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax,
                      int xdivs, int ydivs, int zdivs, int enforcementBars, UT_Interrupt *interrupt)
{
    if (xdivs < 1 || ydivs < 1 || zdivs < 1)
        return nullptr;
    // Each count is at most the bound, so the product cannot overflow.
    const long long lx = xdivs + 1LL, ly = ydivs + 1LL, lz = zdivs + 1LL;
    if (lx > GU_BOX_MAX_POINTS || ly > GU_BOX_MAX_POINTS || lz > GU_BOX_MAX_POINTS ||
        lx * ly > GU_BOX_MAX_POINTS || lx * ly * lz > GU_BOX_MAX_POINTS)
        return nullptr;
    const int nx = int(lx), ny = int(ly), nz = int(lz);
    const long long total = lx * ly * lz;
    const float dx = (xmax - xmin) / float(xdivs);
    const float dy = (ymax - ymin) / float(ydivs);
    const float dz = (zmax - zmin) / float(zdivs);
    const unsigned base = points().entries();
    auto p = [&](int i, int j, int k) { return point(base + unsigned((i * ny + j) * nz + k)); };

    GU_Poll intr(interrupt);
    GEO_PrimPoly *first = nullptr;
    bool stop = false;
    if (!intr.opStart("Calculating Divisions", int(total * 4 > 0x7fffffff ? 0x7fffffff
                                                                          : total * 4))) {
        intr.opEnd();
        return nullptr;
    }
    // Polls whenever the low eight bits of an innermost counter are zero.
    auto poll = [&](int counter) {
        if ((counter & 255) == 0 && intr.opInterrupt())
            stop = true;
        return stop;
    };

    for (int i = 0; i < nx && !stop; i++)
        for (int j = 0; j < ny && !stop; j++)
            for (int k = 0; k < nz && !stop; k++) {
                if (poll(k))
                    break;
                GEO_Point *pt = appendPoint();
                pt->setPos(UT_Vector4(float(i) * dx + xmin, float(j) * dy + ymin,
                                      float(k) * dz + zmin, 1.0f));
            }

    // One open polyline through n lattice points. Its vertex array is
    // sized once; an interruption leaves only the vertices that were
    // given their points.
    auto line = [&](int n, auto pointAt) {
        GEO_PrimPoly *poly = GU_PrimPoly::build(this, n, 1, 0);
        if (!poly) {
            stop = true;
            return;
        }
        if (!first)
            first = poly;
        for (int s = 0; s < n; s++) {
            if (poll(s)) {
                for (int e = n - 1; e >= s; e--)
                    poly->deleteVertex(unsigned(e));
                break;
            }
            poly->getVertex(unsigned(s)).setPt(pointAt(s));
        }
    };
    for (int j = 0; j < ny && !stop; j++)
        for (int k = 0; k < nz && !stop; k++)
            line(nx, [&](int i) { return p(i, j, k); });
    for (int i = 0; i < nx && !stop; i++)
        for (int k = 0; k < nz && !stop; k++)
            line(ny, [&](int j) { return p(i, j, k); });
    for (int i = 0; i < nx && !stop; i++)
        for (int j = 0; j < ny && !stop; j++)
            line(nz, [&](int k) { return p(i, j, k); });
    intr.opEnd();

    if (!enforcementBars || stop)
        return first;
    const long long cells = (long long)xdivs * ydivs * zdivs;
    if (intr.opStart("Creating Enforcement Bars",
                      int(cells > 0x7fffffff ? 0x7fffffff : cells))) {
        auto bar = [&](GEO_Point *a, GEO_Point *b) {
            GEO_PrimPoly *poly = GU_PrimPoly::build(this, 2, 1, 0);
            if (!poly) {
                stop = true;
                return;
            }
            poly->getVertex(0).setPt(a);
            poly->getVertex(1).setPt(b);
        };
        for (int i = 0; i < xdivs && !stop; i++)
            for (int j = 0; j < ydivs && !stop; j++)
                for (int k = 0; k < zdivs && !stop; k++) {
                    if (poll(k))
                        break;
                    bar(p(i, j, k), p(i + 1, j + 1, k + 1));
                    bar(p(i, j, k + 1), p(i + 1, j + 1, k));
                    bar(p(i + 1, j, k + 1), p(i, j + 1, k));
                    bar(p(i + 1, j, k), p(i, j + 1, k + 1));
                }
    }
    intr.opEnd();
    return first;
}
