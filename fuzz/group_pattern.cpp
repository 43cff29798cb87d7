// Group patterns from synths: any text must give a group or null, leave no
// temporary group behind once the parser cleans up, and never walk or
// allocate by the numbers the text names.
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimPoly.h"
#include "sop/op/OP_GroupParser.h"
#include "util/UT_String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class FuzzDetail : public GEO_Detail {
public:
    ~FuzzDetail() override { clear(); }
    // Builds polygons only; a request with another type id gets null.
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        return typeId == GEOPRIMPOLY ? new GEO_PrimPoly(this) : nullptr;
    }
};

int
countGroups(const GEO_Detail &d)
{
    int n = 0;
    for (GB_Group *g = d.pointGroups().head(); g; g = GB_GroupList::following(g))
        ++n;
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        ++n;
    return n;
}

// Adds one for a group whose entry count is not negative. Calling entries() makes each visit read
// the group it is handed.
void
touch(void *, GB_Group *g, void *count)
{
    *static_cast<int *>(count) += g->entries() >= 0;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // Built on the first input and reused by later ones, so a group left behind would carry over
    // into the next run. The comparison with before at the end guards this.
    static FuzzDetail *d = nullptr;
    if (!d) {
        d = new FuzzDetail;
        for (int i = 0; i < 10; ++i)
            d->appendPoint()->setPos(UT_Vector4(float(i), 0, 0, 1));
        // Polygon i takes points i to i + 2, so the last one uses 3, 4 and 5 of the ten.
        for (int i = 0; i < 4; ++i) {
            auto *p = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
            for (int k = 0; k < 3; ++k)
                p->appendVertex(d->point(unsigned(i + k)));
            p->close();
        }
        const char *names[] = {"g1", "g2", "12", "a*b", "^x", "3-4"};
        for (int i = 0; i < 6; ++i) {
            GB_Group *g = d->pointGroups().newGroup(names[i]);
            g->add(d->point(unsigned(i)));
            GB_Group *h = d->primitiveGroups().newGroup(names[i], i == 5);
            // Six groups share four primitives, so groups 4 and 5 wrap round to primitives 0 and
            // 1.
            h->add(d->primitive(unsigned(i % 4)), i & 1);
        }
    }
    int before = countGroups(*d);
    unsigned flags = data[0];
    int mode = data[1] % 5;
    // The copy supplies the end marker that c_str() needs; a zero byte inside the input ends the
    // pattern early.
    std::string pattern(reinterpret_cast<const char *>(data + 2), size - 2);
    int primitive = flags & 1;

    OP_GroupParser parser;
    GB_Group *g = parser.parseGroup(pattern.c_str(), primitive, d, (flags >> 1) & 1,
                                    (flags >> 2) & 1, (flags >> 3) & 1);
    if (g && g->entries() > int(primitive ? d->numPrimitives() : d->numPoints()))
        std::abort();
    int visits = 0;
    parser.forEachGroup(pattern.c_str(), touch, &visits, primitive, nullptr, d,
                        (flags >> 4) & 1);
    UT_String names;
    OPexpandGroupNames(pattern.c_str(), names, primitive, d);
    // The top three bits of flags become a number from 0 to 7000000, e.g. 0xA0 gives 5000000, far
    // above the element counts here.
    if (primitive && g)
        OPsplitPrimGroup(touch, static_cast<GB_PrimitiveGroup *>(g), &visits, mode,
                         int(flags >> 5) * 1000000, "s", nullptr, d);
    // g may be one of the temporary groups, so its last use has to come before this call.
    parser.destroyAllTempGroups();
    if (countGroups(*d) != before)
        std::abort();
    return 0;
}
