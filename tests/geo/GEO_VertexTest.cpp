#include "GeoTestDetail.h"

#include <gtest/gtest.h>

namespace {

// A primitive without vertices answers a record of no point and no values
// for any index. What a caller writes into the writable answer (a point,
// values) must not show through the answer of another primitive: a point
// left there would outlive its detail.
TEST(GEO_VertexTest, NoVertexAnswerKeepsNothingWritten)
{
    struct Case {
        const char *name;
        unsigned type;
    } cases[] = {{"polygon", GEOPRIMPOLY},
                 {"mesh", GEOPRIMMESH},
                 {"triangle fan", GEOPRIMTRIFAN},
                 {"particles", GEOPRIMPART}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        GEO_Point *p = d.appendPoint();
        GEO_Primitive *a = d.appendPrimitive(c.type);
        GEO_Primitive *b = d.appendPrimitive(c.type);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->getVertexCount(), 0);

        GEO_Vertex &w = a->getVertex(3u);
        w.setPt(p);
        GB_AttributeData &values = w.getData();
        values.reallocate(4);
        *values.floatAt(0) = 5.0f;

        const GEO_Primitive *cb = b;
        EXPECT_EQ(cb->getVertex(3u).getPt(), nullptr);
        EXPECT_FALSE(cb->getVertex(3u).hasValues());
        EXPECT_EQ(b->getVertex(0u).getPt(), nullptr);
        EXPECT_FALSE(b->getVertex(0u).hasValues());
        const GEO_Primitive *ca = a;
        EXPECT_EQ(ca->getVertex(0u).getPt(), nullptr);
    }
}

} // namespace
