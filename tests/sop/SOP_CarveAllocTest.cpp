// The carve operator's warm cooks allocate nothing: cuts and extractions
// whose bounds move with the frame, on NURB and Bezier surfaces and curves.
// Every frame's output is the one a fresh carve makes at that frame, and on
// the NURB grid the pieces of the scipy transcription of the carve rules.
#include "sop/SOP_Carve.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "op/OP_Context.h"
#include "tests/sop/CarveRef.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopWarmAllocs.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_CarveAllocTest = soptest::SopFixture;

// The moving bounds, as the expressions below give them at a frame.
float firstU(int frame) { return float(0.1 + frame / 24.0 * 0.05); }
float firstV(int frame) { return float(0.6 - frame / 24.0 * 0.05); }

// Whether two outputs hold the same primitives and points in the same
// places.
void expectSameOutput(const GU_Detail &got, const GU_Detail &fresh)
{
    ASSERT_EQ(got.numPrimitives(), fresh.numPrimitives());
    ASSERT_EQ(got.numPoints(), fresh.numPoints());
    for (unsigned i = 0; i < got.numPrimitives(); i++) {
        const GEO_Primitive *a = got.primitive(i), *b = fresh.primitive(i);
        ASSERT_EQ(a->getTypeId(), b->getTypeId()) << "primitive " << i;
        ASSERT_EQ(a->getVertexCount(), b->getVertexCount()) << "primitive " << i;
        // Evaluated across the domain: the bases, wraps and orders show.
        for (float s : {0.0f, 0.3f, 0.7f, 1.0f}) {
            UT_Vector4 pa, pb;
            ASSERT_EQ(a->evaluate(pa, s, s, 0, 0), b->evaluate(pb, s, s, 0, 0));
            EXPECT_NEAR(pa.x(), pb.x(), 1e-6) << "primitive " << i << " at " << s;
            EXPECT_NEAR(pa.y(), pb.y(), 1e-6) << "primitive " << i << " at " << s;
            EXPECT_NEAR(pa.z(), pb.z(), 1e-6) << "primitive " << i << " at " << s;
        }
    }
    for (unsigned i = 0; i < got.numPoints(); i++) {
        const UT_Vector4 &a = got.point(i)->getPos(), &b = fresh.point(i)->getPos();
        EXPECT_EQ(a.x(), b.x()) << "point " << i;
        EXPECT_EQ(a.y(), b.y()) << "point " << i;
        EXPECT_EQ(a.z(), b.z()) << "point " << i;
        EXPECT_EQ(a.w(), b.w()) << "point " << i;
    }
}

TEST_F(SOP_CarveAllocTest, WarmFramesOfMovingBoundsAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    struct Operation {
        const char *what;
        int operation, extractop;
    };
    const Operation operations[] = {
        {"cut", SOP_CARVE_CUT, 0},
        {"isoparms", SOP_CARVE_EXTRACT, SOP_CARVE_XISOPARM},
        {"points", SOP_CARVE_EXTRACT, SOP_CARVE_XPOINT},
    };
    // The pieces of a cut and the surface it cuts trade the primitives
    // their detail kept from frame to frame, each growing its storage the
    // first times it takes a larger part: frames from the twelfth on are
    // counted.
    const int frames = 20, warm = 12;
    for (const soptest::WarmSource &s : soptest::theSplineSources) {
        for (const Operation &o : operations) {
            SCOPED_TRACE(std::string(s.what) + ", " + o.what);
            SOP_Node *src = make(s.op), *carve = make("carve");
            src->setInt("type", s.type, 0, 0);
            auto setUp = [&](SOP_Node *n) {
                n->setInput(0, src);
                n->setInt("stdswitcher", o.operation, 0, 0);
                n->setInt("extractop", o.extractop, 0, 0);
                n->setInt("secondu", 1, 0, 0);
                n->setInt("divsu", 3, 0, 0);
                n->setInt("firstv", 1, 0, 0);
                return sopgentest::setExpression(n, "domainu1", 0, "0.1 + $T*0.05") &&
                       sopgentest::setExpression(n, "domainv1", 0, "0.6 - $T*0.05");
            };
            ASSERT_TRUE(setUp(carve));
            // On the NURB grid, the transcription's pieces of every frame.
            std::map<std::string, carveref::CarveRef> refs;
            std::vector<std::string> names;
            if (s.type == 2 && std::string(s.op) == "grid") {
                GU_Detail *in = src->getCookedGeo(ctx);
                ASSERT_NE(in, nullptr);
                const auto *surface = dynamic_cast<const GEO_SplineSurface *>(in->primitive(0));
                ASSERT_NE(surface, nullptr);
                for (int f = 0; f < frames; f++)
                    names.push_back("frame" + std::to_string(f));
                std::vector<carveref::CarveCase> cases;
                for (int f = 0; f < frames; f++)
                    cases.push_back({names[size_t(f)].c_str(), o.operation, 1, firstU(f), 1,
                                     0.75f, 1, firstV(f), 0, 0.75f, 0, 3, 2, 0, 0, 1, 0,
                                     o.extractop});
                refs = carveref::carveReference(*surface, cases);
                ASSERT_EQ(refs.size(), size_t(frames));
            }
            unsigned prims = 0;
            double last = 0;
            int frame = 0;
            const long counted = soptest::warmCookAllocations(
                carve, frames,
                [&](GU_Detail *d) {
                    SCOPED_TRACE("frame " + std::to_string(frame));
                    ASSERT_NE(d, nullptr) << errors(carve);
                    ASSERT_GT(d->numPoints(), 0u);
                    // The same pieces every frame, each frame's elsewhere.
                    if (frame == 0)
                        prims = d->numPrimitives();
                    EXPECT_EQ(d->numPrimitives(), prims);
                    double sum = 0;
                    for (unsigned i = 0; i < d->numPoints(); i++) {
                        const UT_Vector4 &p = d->point(i)->getPos();
                        sum += double(p.x()) + p.y() + p.z();
                    }
                    if (frame > 0) {
                        EXPECT_NE(sum, last);
                    }
                    last = sum;
                    // A carve cooked once at this frame makes the same.
                    SOP_Node *fresh = make("carve");
                    ASSERT_TRUE(setUp(fresh));
                    OP_Context at(float(frame) / 24.0f);
                    GU_Detail *cold = fresh->getCookedGeo(at);
                    ASSERT_NE(cold, nullptr) << errors(fresh);
                    expectSameOutput(*d, *cold);
                    if (!refs.empty())
                        carveref::expectPieces(*d, refs[names[size_t(frame)]]);
                    frame++;
                },
                warm);
            EXPECT_EQ(counted, 0);
        }
    }
}

} // namespace
