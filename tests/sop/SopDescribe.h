// Everything a detail holds that a later operator reads, as text, for
// tests that compare the output of recooked operators with new ones.
#pragma once

#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"

namespace soptest {

// Everything a detail holds that a later operator reads, as text: the value
// layouts, every point's position and values (bytes), every primitive's
// type, closed mark, vertices' points and values, and the groups' members.
inline std::string describe(const GU_Detail &d)
{
    std::string s;
    auto bytes = [&s](const void *p, int n) {
        if (!p || n <= 0)
            return;
        s.append(static_cast<const char *>(p), size_t(n));
    };
    const int ps = d.pointAttribs().getDataSize(), vs = d.vertexAttribs().getDataSize(),
              rs = d.primitiveAttribs().getDataSize();
    s += "sizes " + std::to_string(ps) + " " + std::to_string(vs) + " " + std::to_string(rs) +
         " N " + std::to_string(d.findNormalAttribute(GEO_POINT_DICT)) + " uv " +
         std::to_string(d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT)) + "\n";
    const GB_AttributeDict *dicts[] = {&d.pointAttribs(), &d.vertexAttribs(),
                                       &d.primitiveAttribs(), &d.attribs()};
    for (const GB_AttributeDict *dict : dicts) {
        s += "layout";
        for (const GB_Attribute *a = dict->head(); a; a = a->nextAttrib())
            s += std::string(" ") + a->getName() + "/" + std::to_string(a->getSize()) + "/" +
                 std::to_string(a->getType());
        s += "\n";
    }
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const GEO_Point *p = d.point(i);
        s += "p";
        bytes(&p->getPos(), int(sizeof(UT_Vector4)));
        bytes(p->getData().data(), ps);
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        s += "\nr" + std::to_string(p->getTypeId());
        if (auto *f = dynamic_cast<const GEO_Face *>(p))
            s += f->isClosed() ? "c" : "o";
        if (auto *h = dynamic_cast<const GEO_Hull *>(p))
            s += std::to_string(h->getNumRows()) + "x" + std::to_string(h->getNumCols());
        bytes(p->getData().data(), rs);
        for (int v = 0; v < p->getVertexCount(); v++) {
            const GEO_Vertex &x = p->getVertex(unsigned(v));
            s += " " + std::to_string(x.getPt() ? x.getPt()->getNum() : -1);
            bytes(x.getData().data(), vs);
        }
    }
    for (GB_Group *g = d.pointGroups().head(); g; g = GB_GroupList::following(g)) {
        s += std::string("\npoint group ") + g->getName() + ":";
        for (unsigned i = 0; i < d.numPoints(); i++)
            if (g->contains(d.point(i)))
                s += " " + std::to_string(i);
    }
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g)) {
        s += std::string("\nprimitive group ") + g->getName() + ":";
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (g->contains(d.primitive(i)))
                s += " " + std::to_string(i);
    }
    return s;
}

} // namespace soptest
