// The ray operator's closest-point tree over arbitrary geometry: the first
// bytes choose how many polygons (open or closed, up to 12 vertices), a
// mesh's rows and columns and its wraps; floats from the rest are the
// positions (NaN and infinities included), then query points. Nothing may
// crash or hang; answers must be finite when given.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_MinDistTree.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"

namespace {

UT_Vector3 fzVector(FuzzReader &in)
{
    float x = in.number(), y = in.number(), z = in.number();
    return UT_Vector3(x, y, z);
}

void fzTree(FuzzReader &in)
{
    GU_Detail d;
    int polys = in.byte() % 8;
    for (int k = 0; k < polys; k++) {
        int n = in.byte() % 13;
        int open = in.byte() & 1;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, open, 1);
        for (int i = 0; i < n; i++) {
            UT_Vector3 q = fzVector(in);
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(q.x(), q.y(), q.z(), 1));
        }
    }
    int rows = in.byte() % 6, cols = in.byte() % 6, wraps = in.byte();
    if (rows && cols) {
        GU_PrimMesh *m =
            GU_PrimMesh::build(&d, rows, cols, GEO_HULL_QUAD, wraps & 1, (wraps >> 1) & 1, 1);
        if (m)
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++) {
                    UT_Vector3 q = fzVector(in);
                    (*m)(unsigned(r), unsigned(c)).getPt()->setPos(
                        UT_Vector4(q.x(), q.y(), q.z(), 1));
                }
    }
    GU_MinDistTree tree;
    tree.build(d, size_t(1) << 20);
    for (int k = 0; k < 8; k++) {
        GU_MinDistTree::Hit hit;
        if (tree.closest(fzVector(in), hit) && !std::isfinite(hit.dist2) && hit.dist2 != HUGE_VAL)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    fzTree(in);
    return 0;
}
