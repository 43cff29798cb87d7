// The local variables of the group and delete operators' filter
// expressions, read from a small detail whose every value is worked out by
// hand from the variable table: a triangle on three points with a "life"
// and an "id" point attribute and a primitive colour, and no other
// attribute, so that the defaults of absent attributes show.
#include "sop/SOP_GroupSelect.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"

namespace {

struct VariableCase {
    int id;
    float value;
};

// Points (0,0,0), (2,0,0) and (0,4,0) of weight 0.5; life (age, span)
// (1,4), (5,2) and (3,1e-6); id 40, 41, 42; one closed triangle through
// points 1, 0, 2 with colour (0.1, 0.2, 0.3).
class SOP_GroupSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float xyzw[3][4] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 4, 0, 0.5f}};
        for (const auto &p : xyzw)
            d.appendPoint()->setPos(UT_Vector4(p[0], p[1], p[2], p[3]));
        const float lifeDefault[2] = {0, 0};
        const int life = d.addAttribute("life", 8, GB_ATTRIB_FLOAT, lifeDefault, GEO_POINT_DICT);
        const int idDefault = 0;
        const int id = d.addAttribute("id", 4, GB_ATTRIB_INT, &idDefault, GEO_POINT_DICT);
        const float lives[3][2] = {{1, 4}, {5, 2}, {3, 1e-6f}};
        for (unsigned i = 0; i < 3; i++) {
            float *l = d.point(i)->getData().floatAt(life);
            l[0] = lives[i][0];
            l[1] = lives[i][1];
            *d.point(i)->getData().intAt(id) = 40 + int(i);
        }
        auto *tri = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (unsigned k : {1u, 0u, 2u})
            tri->appendVertex(d.point(k));
        tri->close();
        const float white[3] = {1, 1, 1};
        const int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white, GEO_PRIMITIVE_DICT);
        float *c = tri->getData().floatAt(cd);
        c[0] = 0.1f;
        c[1] = 0.2f;
        c[2] = 0.3f;
    }

    void expectValues(SOP_ElementVariables &vars, const std::vector<VariableCase> &cases)
    {
        for (const VariableCase &c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_NEAR(vars.value(c.id), c.value, 1e-5f);
        }
    }

    GU_Detail d;
};

TEST_F(SOP_GroupSelectTest, PointVariables)
{
    SOP_ElementVariables vars;
    vars.reset();
    vars.setCount(int(d.numPoints()));
    vars.bindPoints(&d);
    // The point box runs from (0,0,0) to (2,4,0): centre (1,2,0), no depth.
    const std::vector<std::vector<VariableCase>> points = {
        {{SOP_EVAR_N, 2}, {SOP_EVAR_PT, 0}, {SOP_EVAR_NPT, 3}, {SOP_EVAR_CEX, 1},
         {SOP_EVAR_CEY, 2}, {SOP_EVAR_CEZ, 0}, {SOP_EVAR_TX, 0}, {SOP_EVAR_WEIGHT, 1},
         {SOP_EVAR_BBX, 0}, {SOP_EVAR_BBY, 0}, {SOP_EVAR_BBZ, 0}, {SOP_EVAR_NX, 0},
         {SOP_EVAR_MAPU, 0}, {SOP_EVAR_CR, 1}, {SOP_EVAR_CB, 1}, {SOP_EVAR_CA, 1},
         {SOP_EVAR_MASS, 1}, {SOP_EVAR_DRAG, 1}, {SOP_EVAR_TENSION, 1}, {SOP_EVAR_SPRINGK, 30},
         {SOP_EVAR_LIFE, 0.25f}, {SOP_EVAR_AGE, 1}, {SOP_EVAR_DIST, 0}, {SOP_EVAR_VX, 0},
         {SOP_EVAR_UPY, 0}, {SOP_EVAR_ID, 40}, {SOP_EVAR_PSCALE, 1}, {SOP_EVAR_PR, 0},
         {SOP_EVAR_NPR, 0}, {SOP_EVAR_DX, 0}, {SOP_EVAR_CREASE, 0}},
        // Age past the span: LIFE stops at 1.
        {{SOP_EVAR_PT, 1}, {SOP_EVAR_TX, 2}, {SOP_EVAR_BBX, 1}, {SOP_EVAR_LIFE, 1},
         {SOP_EVAR_AGE, 5}, {SOP_EVAR_ID, 41}},
        // A span within 1e-5 of 0 gives LIFE 0.
        {{SOP_EVAR_PT, 2}, {SOP_EVAR_TY, 4}, {SOP_EVAR_WEIGHT, 0.5f}, {SOP_EVAR_BBY, 1},
         {SOP_EVAR_LIFE, 0}, {SOP_EVAR_AGE, 3}, {SOP_EVAR_ID, 42}},
    };
    for (unsigned i = 0; i < d.numPoints(); i++) {
        SCOPED_TRACE(i);
        vars.setPoint(d.point(i));
        expectValues(vars, points[i]);
    }
    // Outside the pass only N answers.
    vars.clearCurrent();
    expectValues(vars, {{SOP_EVAR_N, 2}, {SOP_EVAR_PT, 0}, {SOP_EVAR_NPT, 0},
                        {SOP_EVAR_CR, 0}, {SOP_EVAR_SPRINGK, 0}, {SOP_EVAR_PSCALE, 0}});
}

TEST_F(SOP_GroupSelectTest, PrimitiveVariables)
{
    SOP_ElementVariables vars;
    vars.reset();
    vars.setCount(int(d.numPrimitives()));
    vars.bindPrimitives(&d);
    vars.setPrimitive(d.primitive(0));
    // Barycentre (2/3, 4/3, 0); from the box centre (1, 2, 0) it lies along
    // (-1/3, -2/3, 0), of unit length (-1, -2, 0) / sqrt(5).
    const float s5 = 2.2360679775f;
    expectValues(vars, {{SOP_EVAR_N, 0}, {SOP_EVAR_PT, 1}, {SOP_EVAR_NPT, 0},
                        {SOP_EVAR_CEX, 2.0f / 3}, {SOP_EVAR_CEY, 4.0f / 3}, {SOP_EVAR_CEZ, 0},
                        {SOP_EVAR_TX, 0}, {SOP_EVAR_WEIGHT, 2}, {SOP_EVAR_BBX, 0},
                        {SOP_EVAR_MAPU, 0}, {SOP_EVAR_CR, 0.1f}, {SOP_EVAR_CG, 0.2f},
                        {SOP_EVAR_CB, 0.3f}, {SOP_EVAR_CA, 1}, {SOP_EVAR_MASS, 0},
                        {SOP_EVAR_SPRINGK, 0}, {SOP_EVAR_LIFE, 0}, {SOP_EVAR_ID, 0},
                        {SOP_EVAR_PSCALE, 0}, {SOP_EVAR_PR, 0}, {SOP_EVAR_NPR, 1},
                        {SOP_EVAR_DX, -1 / s5}, {SOP_EVAR_DY, -2 / s5}, {SOP_EVAR_DZ, 0},
                        {SOP_EVAR_CREASE, 0}});
}

} // namespace
