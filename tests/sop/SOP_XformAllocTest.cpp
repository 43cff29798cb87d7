// A mesh grid moved by a transform and then by an operator that only moves
// points (another transform, or a twist), the last one shown (a drawing
// gave its output normals): once warm, a frame's cook of the chain
// allocates nothing, the operators taking only point values and bringing
// the drawing's normals to the moved points, without rebuilding the output
// and saying that they wrote only point values; and every frame's output is
// the one a chain cooked afresh at that frame gives.
#include <cmath>
#include <cstdint>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_XformAllocTest = soptest::SopFixture;

struct MovingCase {
    const char *type;       // the operator shown last
    const char *parm;       // its parameter that moves with the frame
    int component;
    const char *expression;
};

int internalNormals(const GU_Detail &d)
{
    return d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
}

TEST_F(SOP_XformAllocTest, WarmFramesOfAMovingMeshAllocateNothingAndMatchAFreshCook)
{
    // Under a sanitizer, which owns malloc, the rest is checked all the
    // same.
#ifdef KV_NO_MALLOC_COUNT
    const bool counts = false;
#else
    const bool counts = true;
#endif
    const MovingCase cases[] = {
        {"xform", "r", 1, "$T*200"},       // a rotation: the normals turn
        {"twist", "strength", 0, "$T*200"}, // the normals are computed again
    };
    for (const MovingCase &c : cases) {
        SCOPED_TRACE(c.type);
        // The grid, lifted by a moving transform, then the operator.
        auto chain = [&](SOP_Node *&last) {
            SOP_Node *grid = make("grid"), *lift = make("xform");
            last = make(c.type);
            grid->setInt("type", 1, 0, 0); // mesh
            grid->setInt("rows", 30, 0, 0);
            grid->setInt("cols", 30, 0, 0);
            lift->setInput(0, grid);
            last->setInput(0, lift);
            return sopgentest::setExpression(lift, "t", 1, "sin($T*90)") &&
                   sopgentest::setExpression(last, c.parm, c.component, c.expression);
        };
        SOP_Node *shown = nullptr;
        ASSERT_TRUE(chain(shown));
        long counted = 0;
        UT_Vector4 first(0, 0, 0, 0);
        uint64_t topology = 0;
        int cook = 0;
        for (int frame = 0; frame < 8; frame++) {
            OP_Context at(float(frame) / 24.0f);
            if (frame >= 3) {
                kvtest::allocationCount = 0;
                kvtest::allocationCounting = true;
            }
            GU_Detail *d = shown->getCookedGeo(at);
            kvtest::allocationCounting = false;
            if (frame >= 3)
                counted += kvtest::allocationCount;
            ASSERT_NE(d, nullptr) << errors(shown);
            ASSERT_EQ(d->numPoints(), 900u);
            // Warm, the output keeps its structure and says that its cook
            // wrote only point values, as the view's arrays need to take
            // only positions and normals.
            if (frame >= 3) {
                EXPECT_EQ(d->topologyId(), topology) << "frame " << frame;
                EXPECT_TRUE(d->keptSince(cook, GU_Detail::GU_WROTE_ALL & ~GU_Detail::GU_WROTE_POINTS))
                    << "frame " << frame;
            }
            topology = d->topologyId();
            cook = d->cookCount();
            // The drawing's normals, as a view showing the output adds them.
            if (internalNormals(*d) < 0)
                d->computeNormals(1, nullptr, nullptr);
            // The frames do move the mesh.
            const UT_Vector4 p17 = d->point(17)->getPos();
            if (frame == 0)
                first = p17;
            else
                EXPECT_TRUE(p17.x() != first.x() || p17.y() != first.y() || p17.z() != first.z())
                    << "frame " << frame;

            // The same chain made now and cooked once, by whole copies.
            SOP_Node *fresh = nullptr;
            ASSERT_TRUE(chain(fresh));
            GU_Detail *want = fresh->getCookedGeo(at);
            ASSERT_NE(want, nullptr) << errors(fresh);
            ASSERT_EQ(want->numPoints(), d->numPoints());
            const int wantN = want->computeNormals(1, nullptr, nullptr), gotN = internalNormals(*d);
            ASSERT_GE(gotN, 0);
            int wrong = 0;
            for (unsigned i = 0; i < d->numPoints(); i++) {
                const UT_Vector4 &p = d->point(i)->getPos(), &q = want->point(i)->getPos();
                const float *n = d->point(i)->getData().floatAt(gotN);
                const float *m = want->point(i)->getData().floatAt(wantN);
                bool same = true;
                for (int k = 0; k < 3; k++)
                    same = same && std::fabs(p(k) - q(k)) <= 1e-5f &&
                           std::fabs(n[k] - m[k]) <= 1e-4f;
                wrong += same ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0) << "frame " << frame;
        }
        if (counts) {
            EXPECT_EQ(counted, 0);
        }
    }
}

} // namespace
