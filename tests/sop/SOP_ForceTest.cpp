// The force operator: which of the five primitive attributes each pair of
// switches leaves on the output, the values on metaballs and the defaults
// on other primitives, the warning for an input without metaballs, and the
// attributes dropped again when a switch goes off.
#include "sop/SOP_Force.h"

#include <string>

#include "geo/GB_Attribute.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"

namespace {

using SOP_ForceTest = soptest::SopFixture;

// Parallel to theSizes and indexed by the same i. The attribs columns and the off array below
// follow this order too, so a name moved here must move in all of them.
const char *const theNames[] = {"fradial", "dir", "fedge", "fvortex", "fspiral"};
// Sizes in bytes as findAttribute takes them: dir holds three floats (12), the other four hold one
// float (4).
const int theSizes[] = {4, 12, 4, 4, 4};

// Looks an attribute up by name, size and type together, so one of the right name but the wrong
// size counts as absent. The result is an offset, and 0 is a valid one, hence the test for >= 0.
bool has(const GU_Detail &d, int i)
{
    return d.findAttribute(theNames[i], theSizes[i], GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT) >= 0;
}

const char *const theWarning = "no metaballs found in the source";

TEST_F(SOP_ForceTest, SwitchesPickTheAttributesAndTheWarning)
{
    // The rows run in order on one node, which makes the order part of the test: "off again"
    // repeats the first row after "both" has put all five attributes on, and so checks their
    // removal.
    struct Case {
        const char *what;
        int radial, directional;
        bool attribs[5];
    } cases[] = {
        {"both off", 0, 0, {false, false, false, false, false}},
        {"radial", 1, 0, {true, false, false, false, false}},
        {"directional", 0, 1, {false, true, true, true, true}},
        {"both", 1, 1, {true, true, true, true, true}},
        {"off again", 0, 0, {false, false, false, false, false}},
    };
    SOP_Node *polys = geo(3);
    SOP_Node *force = make("force");
    force->setInput(0, polys);
    // The node is kept between rows and only its two switches change, so each cook starts from
    // what the row before left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        force->setInt("doradial", c.radial, 0, 0);
        force->setInt("doaxis", c.directional, 0, 0);
        GU_Detail *out = force->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(force);
        ASSERT_EQ(out->numPrimitives(), 1u);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(has(*out, i), c.attribs[i]) << theNames[i];
        // Polygons only: a warning whenever a force is on.
        const bool warned = errors(force).find(theWarning) != std::string::npos;
        EXPECT_EQ(warned, c.radial || c.directional) << errors(force);
    }
}

TEST_F(SOP_ForceTest, MetaballsTakeTheValuesOthersTheDefaults)
{
    SOP_Node *polys = geo(3);
    // The merged input holds both kinds of primitive, so one cook shows the values and the
    // defaults side by side. The single metaball is also enough to keep the warning away.
    SOP_Node *ball = make("metaball");
    SOP_Node *merge = make("merge");
    merge->setInput(0, polys);
    merge->setInput(1, ball);
    SOP_Node *force = make("force");
    force->setInput(0, merge);
    force->setInt("doradial", 1, 0, 0);
    force->setFloat("radial", 2.5f, 0, 0);
    force->setInt("doaxis", 1, 0, 0);
    // The direction has three different components and is not of unit length, so swapped
    // components or a normalized vector would both fail the comparisons below.
    force->setFloat("dir", 0.25f, 0, 0);
    force->setFloat("dir", -1.0f, 1, 0);
    force->setFloat("dir", 3.0f, 2, 0);
    force->setFloat("axial", 0.5f, 0, 0);
    force->setFloat("vortex", 1.5f, 0, 0);
    force->setFloat("spiral", -0.75f, 0, 0);
    GU_Detail *out = force->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(force);
    EXPECT_EQ(errors(force).find(theWarning), std::string::npos) << errors(force);
    // An attribute's offset is the same for all primitives of a detail, so it is looked up once
    // here and used on each primitive's data below.
    int off[5];
    for (int i = 0; i < 5; i++) {
        off[i] = out->findAttribute(theNames[i], theSizes[i], GB_ATTRIB_FLOAT,
                                    GEO_PRIMITIVE_DICT);
        ASSERT_GE(off[i], 0) << theNames[i];
    }
    int metaballs = 0;
    for (unsigned p = 0; p < out->numPrimitives(); p++) {
        SCOPED_TRACE(p);
        GEO_Primitive *prim = out->primitive(p);
        const bool meta = prim->castToMetaPrim() != nullptr;
        // Adds 1 for a metaball and 0 otherwise.
        metaballs += meta;
        GB_AttributeData &d = prim->getData();
        const float *dir = d.floatAt(off[1]);
        EXPECT_FLOAT_EQ(*d.floatAt(off[0]), meta ? 2.5f : 0.0f);
        EXPECT_FLOAT_EQ(dir[0], meta ? 0.25f : 0.0f);
        EXPECT_FLOAT_EQ(dir[1], meta ? -1.0f : 0.0f);
        // The default direction is 0, 0, 1, so z is the one value that is not zero on a polygon.
        EXPECT_FLOAT_EQ(dir[2], meta ? 3.0f : 1.0f);
        EXPECT_FLOAT_EQ(*d.floatAt(off[2]), meta ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(*d.floatAt(off[3]), meta ? 1.5f : 0.0f);
        EXPECT_FLOAT_EQ(*d.floatAt(off[4]), meta ? -0.75f : 0.0f);
    }
    // Without this count the loop would also pass on output holding no metaball, where only the
    // defaults are compared.
    EXPECT_EQ(metaballs, 1);
}

// The node's variables are known to expressions but keep the base's
// answer: an expression over all of them reads only its constant.
TEST_F(SOP_ForceTest, VariablesReadZero)
{
    SOP_Node *force = make("force");
    force->setInput(0, make("metaball"));
    force->setInt("doradial", 1, 0, 0);
    // With all the variables at 0 the sum is the constant 4, a value that also shows the
    // expression was evaluated and not dropped for a zero.
    ASSERT_TRUE(sopgentest::setExpression(
        force, "radial", 0,
        "$RADIAL + $DIRX + $DIRY + $DIRZ + $AXIAL + $VORTEX + $SPIRAL + $PY + $NPY + 4"));
    GU_Detail *out = force->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(force);
    const int off = out->findAttribute("fradial", 4, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
    ASSERT_GE(off, 0);
    ASSERT_EQ(out->numPrimitives(), 1u);
    EXPECT_FLOAT_EQ(*out->primitive(0)->getData().floatAt(off), 4.0f) << errors(force);
}

} // namespace
