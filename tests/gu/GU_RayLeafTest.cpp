#include "gu/ray/GU_RayLeaf.h"

#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A leaf that reports its own deletion.
class CountedLeaf : public GU_RayLeaf {
public:
    CountedLeaf(const GEO_Primitive *prim, bool *gone) : GU_RayLeaf(prim), myGone(gone) {}
    ~CountedLeaf() override { *myGone = true; }

private:
    bool *myGone;
};

UT_Matrix4
rows(const float (&m)[4][4])
{
    UT_Matrix4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r(i, j) = m[i][j];
    return r;
}

} // namespace

// The axis of the largest absolute component is dropped, x before y and
// that winner before z on ties; the other two come back in increasing
// order. Worked by hand from that rule.
TEST(GU_RayLeafTest, DominantAxesDropTheLargestComponent)
{
    struct Case {
        UT_Vector3 n;
        int a, b;
    } cases[] = {
        {UT_Vector3(1, 1, 0), 1, 2},   // x ties y: x dropped
        {UT_Vector3(0, 1, 1), 0, 2},   // y ties z: y dropped
        {UT_Vector3(1, 1, 1), 1, 2},   // all tie: x dropped
        {UT_Vector3(0, 0, 1), 0, 1},   // z alone
        {UT_Vector3(-3, 1, 2), 1, 2},  // signs do not count
        {UT_Vector3(1, -2, 2), 0, 2},  // y beats x, then ties z
        {UT_Vector3(1, 1, -2), 0, 1},  // z larger than the winner of x, y
        {UT_Vector3(2, 0, -2), 1, 2},  // x ties z: x dropped
        {UT_Vector3(0, 0, 0), 1, 2},   // no normal: x dropped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.n.x()) + "," + std::to_string(c.n.y()) + "," +
                     std::to_string(c.n.z()));
        int a = -1, b = -1;
        GU_RayLeaf::dominantAxes(c.n, a, b);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

// The local ray: origin as a point (row vector times the matrix, with the
// translation row), direction by the upper 3x3; a squared length above the
// smallest normal float and not 1 is divided out and kept as the scale,
// otherwise the direction stays and the scale is the squared length.
// Expected values worked by hand.
TEST(GU_RayLeafTest, LocalRayCarriesAUnitDirectionAndItsScale)
{
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Scale 3 about the origin, then move by (1, 0, 0).
    const float scaled[4][4] = {{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {1, 0, 0, 1}};
    // A quarter turn: x goes to y, y to -x (rows are the images of the axes).
    const float turn[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}};
    const UT_Matrix4 mi = rows(identity), ms = rows(scaled), mt = rows(turn);
    struct Case {
        const char *name;
        const UT_Matrix4 *m;
        UT_Vector3 org, dir;
        UT_Vector3 wantOrg, wantDir;
        float wantScale;
    } cases[] = {
        {"no matrix keeps the ray", nullptr, UT_Vector3(1, 2, 3), UT_Vector3(0, 2, 0),
         UT_Vector3(1, 2, 3), UT_Vector3(0, 2, 0), 1.0f},
        {"identity, length 2", &mi, UT_Vector3(1, 2, 3), UT_Vector3(0, 2, 0),
         UT_Vector3(1, 2, 3), UT_Vector3(0, 1, 0), 2.0f},
        {"identity, unit", &mi, UT_Vector3(0, 0, 0), UT_Vector3(0, 0, -1), UT_Vector3(0, 0, 0),
         UT_Vector3(0, 0, -1), 1.0f},
        {"scale and move", &ms, UT_Vector3(1, 2, 3), UT_Vector3(0.6f, 0, 0.8f),
         UT_Vector3(4, 6, 9), UT_Vector3(0.6f, 0, 0.8f), 3.0f},
        {"quarter turn", &mt, UT_Vector3(1, 2, 0), UT_Vector3(4, 0, 0), UT_Vector3(-2, 1, 5),
         UT_Vector3(0, 1, 0), 4.0f},
        {"zero direction", &ms, UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0),
         UT_Vector3(0, 0, 0), 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_LocalRay r(c.org, c.dir, c.m);
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(r.org[k], c.wantOrg[k]);
            EXPECT_FLOAT_EQ(r.dir[k], c.wantDir[k]);
        }
        EXPECT_FLOAT_EQ(r.scale, c.wantScale);
    }
    // A local distance of 4 along the unit direction is 4 / scale = 2
    // along a direction of length 2.
    GU_LocalRay r(UT_Vector3(0, 0, 0), UT_Vector3(2, 0, 0), &mi);
    EXPECT_FLOAT_EQ(4.0f / r.scale, 2.0f);

    // A squared length below the smallest normal float is no length to
    // divide by: the direction stays and the scale is that squared length.
    GU_LocalRay tiny(UT_Vector3(0, 0, 0), UT_Vector3(1e-20f, 0, 0), &mi);
    EXPECT_EQ(tiny.dir.x(), 1e-20f);
    EXPECT_EQ(tiny.scale, 1e-20f * 1e-20f);
}

// The count is 30 bits wide and wraps; the two flag bits above it stay
// as they are; a count that reaches 0 deletes the leaf.
TEST(GU_RayLeafTest, ReferencesCountInThirtyBitsAndTheLastDeletes)
{
    bool gone = false;
    auto *leaf = new CountedLeaf(nullptr, &gone);
    EXPECT_EQ(leaf->refCount(), 0);
    EXPECT_FALSE(leaf->isDegenerate());
    EXPECT_FALSE(leaf->subclassFlag());
    EXPECT_EQ(leaf->myLastQuery, -1);
    leaf->setDegenerate();
    leaf->setSubclassFlag(true);
    // Dropping below 0 wraps to 2^30 - 1, not into the flags.
    leaf->addRef(-1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(leaf->refCount(), (1 << 30) - 1);
    EXPECT_TRUE(leaf->isDegenerate());
    EXPECT_TRUE(leaf->subclassFlag());
    leaf->addRef(1); // wraps back to 0: deleted
    EXPECT_TRUE(gone);

    gone = false;
    leaf = new CountedLeaf(nullptr, &gone);
    leaf->addRef(1);
    leaf->addRef(1);
    leaf->setSubclassFlag(true);
    leaf->addRef(-1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(leaf->refCount(), 1);
    EXPECT_TRUE(leaf->subclassFlag());
    EXPECT_FALSE(leaf->isDegenerate());
    leaf->addRef(-1);
    EXPECT_TRUE(gone);
}

// The box is the primitive's, widened on each side by 0.001 of its extent
// plus 0.001; a leaf without a primitive keeps an empty box.
TEST(GU_RayLeafTest, BoxIsThePrimitivesWidenedRelativeAndAbsolute)
{
    GU_Detail d;
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 1);
    const UT_Vector4 at[3] = {UT_Vector4(0, 0, 0, 1), UT_Vector4(2, 0, 0, 1),
                              UT_Vector4(2, 1, 0, 1)};
    for (unsigned i = 0; i < 3; i++)
        p->getVertex(i).getPt()->getPos() = at[i];
    bool gone = false;
    auto *leaf = new CountedLeaf(p, &gone);
    EXPECT_EQ(leaf->prim(), p);
    // Widening per side: x 0.001 * 2 + 0.001, y 0.001 * 1 + 0.001, z 0.001.
    const float lo[3] = {-0.003f, -0.002f, -0.001f}, hi[3] = {2.003f, 1.002f, 0.001f};
    for (int a = 0; a < 3; a++) {
        SCOPED_TRACE(a);
        EXPECT_NEAR(leaf->box().lo[a], lo[a], 1e-6f);
        EXPECT_NEAR(leaf->box().hi[a], hi[a], 1e-6f);
    }
    leaf->addRef(1);
    leaf->addRef(-1);
    EXPECT_TRUE(gone);
}
