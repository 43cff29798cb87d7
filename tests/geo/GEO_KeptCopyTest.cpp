// The values-only copy of a detail into one of the same structure, and the
// record that tells when a detail kept from a whole copy still has its
// source's structure.
#include "GeoTestDetail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_KeptCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Two closed quads sharing an edge, with point, vertex and primitive
// values.
void
twoQuads(GEO_Detail &d)
{
    const float one[3] = {1, 1, 1};
    d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, one, GEO_POINT_DICT);
    d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, one, GEO_VERTEX_DICT);
    d.addAttribute("w", 4, GB_ATTRIB_FLOAT, one, GEO_PRIMITIVE_DICT);
    // Integer division lays the points out as a 3 by 2 grid: i = 4 gives x = 4 % 3 = 1 and y = 4 /
    // 3 = 1.
    for (int i = 0; i < 6; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i % 3), float(i / 3), 0, 1));
    const int corners[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    // The shared edge joins points 1 and 4. The first quad runs along it from 1 to 4, the second
    // closes from 4 back to 1, so both wind the same way.
    for (const auto &c : corners) {
        auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int k : c)
            p->appendVertex(d.point(unsigned(k)));
        p->close();
    }
}

// Positions and every value block, as bytes.
std::string
values(const GEO_Detail &d)
{
    std::string s;
    // A null block or a size of 0, as with a dictionary that has no attributes, adds nothing.
    auto bytes = [&s](const void *p, int n) {
        if (p && n > 0)
            s.append(static_cast<const char *>(p), size_t(n));
    };
    for (unsigned i = 0; i < d.numPoints(); i++) {
        bytes(&d.point(i)->getPos(), int(sizeof(UT_Vector4)));
        bytes(d.point(i)->getData().data(), d.pointAttribs().getDataSize());
    }
    for (unsigned j = 0; j < d.numPrimitives(); j++) {
        const GEO_Primitive *p = d.primitive(j);
        bytes(p->getData().data(), d.primitiveAttribs().getDataSize());
        for (int v = 0; v < p->getVertexCount(); v++)
            bytes(p->getVertex(unsigned(v)).getData().data(), d.vertexAttribs().getDataSize());
    }
    // Neither point numbers nor counts go into the string, so two results compare meaningfully
    // only for details of the same structure. The comparison is bitwise: -0 and 0 differ.
    return s;
}

TEST(GEO_KeptCopyTest, ValuesOnlyCopyGivesWhatAWholeCopyGives)
{
    TestDetail src, kept, whole;
    twoQuads(src);
    // This copy is taken before the edits below, so kept has the right structure but stale values.
    kept.copy(src, 0);
    for (unsigned i = 0; i < src.numPoints(); i++) {
        src.point(i)->setPos(UT_Vector4(float(i), -float(i), 0.5f, 1));
        src.point(i)->getData().floatAt(0)[1] = 0.25f * float(i);
    }
    // The uv offset is looked up rather than taken as 0, so the write below lands on uv wherever
    // the vertex layout puts it.
    const int uv = src.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT);
    for (unsigned j = 0; j < 2; j++) {
        auto *f = static_cast<GEO_Face *>(src.primitive(j));
        f->getData().floatAt(0)[0] = 7.0f + float(j);
        // The values run from 0 to 7, one per vertex (j = 1, v = 2 gives 6), so vertices copied in
        // the wrong order would show.
        for (unsigned v = 0; v < 4; v++)
            f->fastVertexValues(v).floatAt(uv)[1] = float(j * 4 + v);
    }
    // Read after the whole copy: the check below is that copying values alone does not count as a
    // topology change.
    const uint64_t topology = kept.topologyId();
    ASSERT_EQ(kept.copyValues(src), 1);
    EXPECT_EQ(kept.topologyId(), topology);
    whole.copy(src, 0);
    // EXPECT_TRUE keeps a failure from printing both strings of raw bytes.
    EXPECT_TRUE(values(kept) == values(whole));
}

// What the values-only copy refuses, leaving the caller to copy whole.
TEST(GEO_KeptCopyTest, ValuesOnlyCopyRefusesWhatItCannotCarry)
{
    struct Case {
        const char *what;
        std::function<void(GEO_Detail &)> change;
    } cases[] = {
        {"a point more", [](GEO_Detail &d) { d.appendPoint(); }},
        {"a vertex more",
         [](GEO_Detail &d) {
             // Point 5 is not yet a corner of the first quad, and the point count stays at 6; only
             // the vertex count gives the change away.
             static_cast<GEO_PrimPoly *>(d.primitive(0))->appendVertex(d.point(5));
         }},
        {"a polygon opened",
         [](GEO_Detail &d) { static_cast<GEO_Face *>(d.primitive(1))->open(); }},
        {"a mesh in place of a polygon",
         [](GEO_Detail &d) {
             // Deleting one primitive and appending another leaves the count at 2, so comparing
             // counts alone would miss this; the primitive types must differ too.
             d.deletePrimitive(1u, 0);
             d.appendPrimitive(GEOPRIMMESH);
         }},
        {"a point attribute renamed",
         [](GEO_Detail &d) {
             const float z[3] = {0, 0, 0};
             // The new attribute has the same size and type as the old one, so the point block
             // keeps its layout and only the name tells them apart.
             d.destroyAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
             d.addAttribute("Cx", 12, GB_ATTRIB_FLOAT, z, GEO_POINT_DICT);
         }},
        {"an index attribute",
         [](GEO_Detail &d) { d.addIndexAttribute("name", "a", GEO_PRIMITIVE_DICT); }},
        {"a detail attribute",
         [](GEO_Detail &d) {
             // Points, vertices and primitives stay as they were here; only the detail's own
             // attributes differ.
             const float z = 0;
             d.addAttribute("scale", 4, GB_ATTRIB_FLOAT, &z, GEO_DETAIL_DICT);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh pair, so a refusal can come only from its own change.
        TestDetail src, kept;
        twoQuads(src);
        kept.copy(src, 0);
        c.change(src);
        EXPECT_EQ(kept.copyValues(src), 0);
    }
}

// The record holds while neither detail changes structure; any change of
// the source's topology, value layouts or groups, or of the kept detail,
// breaks it.
TEST(GEO_KeptCopyTest, HoldsUntilEitherStructureChanges)
{
    struct Case {
        const char *what;
        // A case leaves unnamed the detail it does not touch.
        std::function<void(GEO_Detail &src, GEO_Detail &kept)> change;
        // True only for moved points: new values alone must not break the record.
        bool holds;
    } cases[] = {
        {"points moved",
         [](GEO_Detail &s, GEO_Detail &) { s.point(0)->setPos(UT_Vector4(5, 5, 5, 1)); }, true},
        {"a point more", [](GEO_Detail &s, GEO_Detail &) { s.appendPoint(); }, false},
        {"a vertex given another point",
         [](GEO_Detail &s, GEO_Detail &) { s.primitive(0)->getVertex(0).setPt(s.point(5)); },
         false},
        {"a point attribute added",
         [](GEO_Detail &s, GEO_Detail &) {
             const float z = 0;
             s.addAttribute("pscale", 4, GB_ATTRIB_FLOAT, &z, GEO_POINT_DICT);
         },
         false},
        {"a point group made", [](GEO_Detail &s, GEO_Detail &) { s.pointGroups().newGroup("g"); },
         false},
        {"a primitive group member added",
         [](GEO_Detail &s, GEO_Detail &) { s.primitiveGroups().find("p")->add(s.primitive(1)); },
         false},
        {"the kept detail given an attribute",
         [](GEO_Detail &, GEO_Detail &k) {
             // The source is untouched here, so the record has to watch the kept detail as well.
             const float z = 0;
             k.addAttribute("pscale", 4, GB_ATTRIB_FLOAT, &z, GEO_POINT_DICT);
         },
         false},
        {"the kept detail's points reordered",
         [](GEO_Detail &, GEO_Detail &k) { k.pointList().array(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail src, kept;
        twoQuads(src);
        // The group exists before the copy, so the case that adds a member changes the membership
        // of a known group and not the list of groups.
        src.primitiveGroups().newGroup("p")->add(src.primitive(0));
        GEO_KeptCopy record;
        // A record that has noted nothing holds for no pair.
        EXPECT_FALSE(record.holds(src, kept));
        kept.copy(src, 0);
        // The record is made in two steps: noteCopied takes the source's state right after the
        // copy, noteCooked the kept detail's state later. Until both are in, holds answers false.
        record.noteCopied(src);
        EXPECT_FALSE(record.holds(src, kept)) << "before the cook is noted";
        record.noteCooked(kept);
        EXPECT_TRUE(record.holds(src, kept));
        c.change(src, kept);
        EXPECT_EQ(record.holds(src, kept), c.holds);
        // For the moved points the record still holds at this stage, so that case shows that drop
        // by itself ends it.
        record.drop();
        EXPECT_FALSE(record.holds(src, kept));
    }
}

} // namespace
