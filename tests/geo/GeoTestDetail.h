// A detail that makes the primitive types built so far (the utility
// layer's detail is not there yet), and helpers shared by the geometry
// tests.
#pragma once

#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimPoly.h"

#include <string>

class TestDetail : public GEO_Detail {
public:
    ~TestDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (GEO_Primitive *p = takeStashedPrimitive(typeId))
            return p;
        ++made;
        if (typeId == GEOPRIMPOLY)
            return new GEO_PrimPoly(this);
        return nullptr;
    }
    GEO_PrimPoly *poly(unsigned i) const { return static_cast<GEO_PrimPoly *>(primitive(i)); }
    GEO_PrimPoly *addPoly(std::initializer_list<int> pts, bool closed = true)
    {
        auto *p = static_cast<GEO_PrimPoly *>(appendPrimitive(GEOPRIMPOLY));
        for (int i : pts)
            p->appendVertex(point(unsigned(i)));
        if (closed)
            p->close();
        return p;
    }
    GEO_Point *addPoint(float x, float y, float z, float w = 1)
    {
        GEO_Point *p = appendPoint();
        p->setPos(UT_Vector4(x, y, z, w));
        return p;
    }
    int made = 0;
};
