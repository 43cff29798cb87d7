/*
 * Checks that GU_DisplayAttribOffsets::update finds the attributes a detail carries and stores
 * their offsets, with -1 for one that is absent. The tests build a detail, call update with 1 for
 * the full lookup or 0 for the quick form, and compare the fields with the answers of the detail's
 * own find methods. Two of them update the same object twice, so an offset left over from the full
 * lookup would show after the quick one.
 */
#include "gu/cache/GU_DisplayAttribs.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

TEST(GU_DisplayAttribsTest, LooksUpEveryAttributeOrClears)
{
    GU_DisplayAttribOffsets o;
    EXPECT_EQ(o.pointN, -1);
    EXPECT_EQ(o.pointUvLayers, 0);
    EXPECT_EQ(o.matAttrib, nullptr);

    GU_Detail d;
    d.addDiffuseAttribute(GEO_POINT_DICT);
    d.addAlphaAttribute(GEO_POINT_DICT);
    // Two layers on the vertices and none on the points: the counts must come out as 2 and 0, each
    // taken from its own dictionary.
    d.addTextureAttribute(GEO_VERTEX_DICT, 0);
    d.addTextureAttribute(GEO_VERTEX_DICT, 1);
    d.addDiffuseAttribute(GEO_PRIMITIVE_DICT);
    d.addLodAttribute(GEO_PRIMITIVE_DICT);
    d.addVelocityAttribute(GEO_POINT_DICT);
    d.addTubeCaptureAttribute();
    const float zero[3] = {0, 0, 0};
    int internalN = d.addAttribute("internalN", 12, GB_ATTRIB_INTERNAL, zero, GEO_POINT_DICT);
    // Stop here on failure: a -1 would equal the pointN of a lookup that found nothing, and the
    // later comparison would pass without testing anything.
    ASSERT_GE(internalN, 0);

    // The tube capture offset comes back both as the result and in primTubeCapt.
    int tube = o.update(&d, 1);
    EXPECT_EQ(tube, d.findTubeCaptureAttribute());
    EXPECT_EQ(o.primTubeCapt, tube);
    EXPECT_EQ(o.pointCd, d.findDiffuseAttribute(GEO_POINT_DICT));
    EXPECT_EQ(o.pointAlpha, d.findAlphaAttribute(GEO_POINT_DICT));
    EXPECT_EQ(o.vertexUv, d.findTextureAttribute(GEO_VERTEX_DICT, 0));
    EXPECT_EQ(o.vertexUvLayers, 2);
    EXPECT_EQ(o.pointUv, -1);
    EXPECT_EQ(o.pointUvLayers, 0);
    EXPECT_EQ(o.primCd, d.findDiffuseAttribute(GEO_PRIMITIVE_DICT));
    EXPECT_EQ(o.primLod, d.findLodAttribute(GEO_PRIMITIVE_DICT));
    EXPECT_EQ(o.pointV, d.findVelocityAttribute(GEO_POINT_DICT));
    // Only a primitive lod was added, so it must not leak into the detail's field.
    EXPECT_EQ(o.detailLod, -1);
    // Without "N" the internal normals serve; without "mat" no attribute.
    EXPECT_EQ(o.pointN, internalN);
    EXPECT_EQ(o.primMat, -1);
    EXPECT_EQ(o.matAttrib, nullptr);
    EXPECT_EQ(o.reserved, -1);

    // The quick form keeps only the lods, velocity and tube capture.
    o.update(&d, 0);
    EXPECT_EQ(o.pointCd, -1);
    EXPECT_EQ(o.pointAlpha, -1);
    EXPECT_EQ(o.vertexUv, -1);
    EXPECT_EQ(o.vertexUvLayers, 0);
    EXPECT_EQ(o.pointN, -1);
    EXPECT_EQ(o.primCd, -1);
    EXPECT_EQ(o.primLod, d.findLodAttribute(GEO_PRIMITIVE_DICT));
    EXPECT_EQ(o.pointV, d.findVelocityAttribute(GEO_POINT_DICT));
    EXPECT_EQ(o.primTubeCapt, tube);
}

TEST(GU_DisplayAttribsTest, NormalAndMaterialAttributesWhenPresent)
{
    GU_Detail d;
    d.addNormalAttribute(GEO_POINT_DICT);
    const float zero[3] = {0, 0, 0};
    d.addAttribute("internalN", 12, GB_ATTRIB_INTERNAL, zero, GEO_POINT_DICT);
    d.addMaterialAttribute(GEO_PRIMITIVE_DICT);
    GU_DisplayAttribOffsets o;
    o.update(&d, 1);
    // With both kinds of normal present, the named one wins over "internalN".
    EXPECT_EQ(o.pointN, d.findNormalAttribute(GEO_POINT_DICT));
    int mat = d.findMaterialAttribute(GEO_PRIMITIVE_DICT);
    ASSERT_GE(mat, 0);
    EXPECT_EQ(o.primMat, mat);
    ASSERT_NE(o.matAttrib, nullptr);
    EXPECT_STREQ(o.matAttrib->getName(), "mat");
}

// The normals the drawing computes for a detail without "N" are the ones
// the offsets find; the quick form clears them and the material attribute
// again, while the lods, velocity and tube capture stay looked up.
TEST(GU_DisplayAttribsTest, ComputedInternalNormalsAndTheQuickFormClearing)
{
    GU_Detail d;
    auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const auto &c : corners) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(c[0], c[1], c[2], 1));
        poly->appendVertex(pt);
    }
    poly->close();
    d.addMaterialAttribute(GEO_PRIMITIVE_DICT);
    d.addLodAttribute(GEO_DETAIL_DICT);
    ASSERT_GE(d.computeNormals(1, nullptr, nullptr), 0);
    // No ordinary normal attribute may exist here, or pointN would take it and the internal one
    // would go untested.
    ASSERT_LT(d.findNormalAttribute(GEO_POINT_DICT), 0);
    const int internalN = d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    ASSERT_GE(internalN, 0);

    GU_DisplayAttribOffsets o;
    // The detail has no tube capture attribute, hence -1.
    EXPECT_EQ(o.update(&d, 1), -1);
    EXPECT_EQ(o.pointN, internalN);
    EXPECT_EQ(o.detailLod, d.findLodAttribute(GEO_DETAIL_DICT));
    // The comparison above would also hold if both sides were -1; this rules that out.
    EXPECT_GE(o.detailLod, 0);
    // Must be set now, so that the null after the quick form proves a clearing.
    ASSERT_NE(o.matAttrib, nullptr);

    o.update(&d, 0);
    EXPECT_EQ(o.pointN, -1);
    EXPECT_EQ(o.primMat, -1);
    EXPECT_EQ(o.matAttrib, nullptr);
    EXPECT_EQ(o.reserved, -1);
    EXPECT_EQ(o.detailLod, d.findLodAttribute(GEO_DETAIL_DICT));
}
