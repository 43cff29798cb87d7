// Sets the knots of fuzzed NURB and Bezier curves and surfaces from fuzzed
// knot strings, as the basis operator's Knot Sequence text reaches them
// from a synth: any words, counts, orders and surfaces' spans.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzBytes.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "sop/SOP_Basis.h"
#include "util/UT_ErrorManager.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader r{{data, size}};
    GU_Detail d;
    GEO_Primitive *prim = nullptr;
    const uint8_t kind = r.byte();
    const int order = 2 + r.byte() % 5;
    const int extra = r.byte() % 5;
    switch (kind % 3) {
    case 0:
        prim = GU_PrimNURBCurve::build(&d, order + extra, order, r.byte() & 1, r.byte() & 1, 1);
        break;
    case 1:
        prim = GU_PrimBezierCurve::build(&d, (order - 1) * (1 + extra) + 1, order, 0, 1);
        break;
    default:
        prim = GU_PrimNURBMesh::build(&d, order + extra, order + 1, order, order, r.byte() & 1,
                                      r.byte() & 1);
        break;
    }
    for (int round = 0; round < 3 && prim && r.size; round++) {
        const int alongU = r.byte() & 1;
        std::string words;
        const int count = r.byte() % 24;
        for (int i = 0; i < count; i++) {
            const uint8_t w = r.byte();
            if (w < 8)
                words += r.text(12);
            else
                words += std::to_string(float(int8_t(w)) / 8.0f);
            words += (w & 1) ? "\n" : " ";
        }
        SOP_Basis::setKnots(prim, alongU, words.c_str());
        SOP_Basis::setKnots(prim, alongU, SOP_Basis::knotText(prim, alongU).c_str());
        UT_Vector4 p;
        prim->evaluate(p, 0.5f, 0.5f, 0, 0);
    }
    UTgetErrorManager()->clearErrors();
    return 0;
}
