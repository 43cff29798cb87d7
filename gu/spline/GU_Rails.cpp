// Rails: copies of the cross-section geometry placed at every point of a
// pair of rails, turned onto the line between the two rail points, scaled
// to span it, and turned about it by a fixed up direction or by the
// normals of the ruled surface between the rails.
//
// Everything a run needs lives in one per-call record: private copies of
// the inputs (so that the inputs are never changed, not even by temporary
// groups), the section records, the rail polygons and the group counter.

#include "gu/spline/GU_Rails.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Cap.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
#include "gu/spline/GU_RuledSkin.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

const unsigned RAILS_FACES = GEOPRIMPOLY | GEOPRIMNURBCURVE | GEOPRIMBEZCURVE;
static_assert(GEOPRIMPOLY == 0x1 && GEOPRIMNURBCURVE == 0x2 && GEOPRIMBEZCURVE == 0x4,
              "the face types the rails attach");
const unsigned RAILS_POLL_MASK = 255;
const float RAILS_TINY = 1e-5f;

UT_Vector3 railsPos(const GEO_Point &p)
{
    const UT_Vector4 &v = p.getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

bool railsFinite(const UT_Vector3 &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Polls the interrupt once every 256 steps (or before every step, for the
// loops that ask before each); remembers an interruption.
class RailsPoll {
public:
    enum Every : unsigned { EVERY_256_STEPS = RAILS_POLL_MASK, EVERY_STEP = 0 };
    explicit RailsPoll(UT_Interrupt *interrupt, Every every = EVERY_256_STEPS)
        : myIntr(interrupt), myMask(every)
    {
    }
    bool stop()
    {
        if ((myStep++ & myMask) == 0 && myIntr && myIntr->opInterrupt())
            myStopped = true;
        return myStopped;
    }
    bool stopped() const { return myStopped; }

private:
    UT_Interrupt *myIntr;
    unsigned myMask;
    unsigned myStep = 0;
    bool myStopped = false;
};

// The state of one GU_Detail::rails call.
struct RailsWork {
    GU_Detail *out = nullptr;
    GU_RailParms parms;
    // The cross-section primitives (members of the group, in order) and
    // their records; copies are made from these.
    GU_Detail xsect;
    std::vector<GU_RailSection> sections;
    // Each cross-section primitive alone, made on first need for cycling.
    std::vector<std::unique_ptr<GU_Detail>> singles;
    // The rails as polygons: converted curves first, then the polygons.
    GU_Detail railPolys;
    bool railsReady = false;
    // Attribute offsets of the rails and the cross-sections.
    int railUv = -1, railCd = -1, xsectUv = -1, xsectCd = -1;
    // Output groups are named by the group name and this counter.
    int groupCounter = 1;
    // Points placed so far.
    long long placed = 0;
    bool interrupted = false;
};

// The rail polygons of the run; 0 after an error (or an interruption).
int railsPrepare(RailsWork &w)
{
    if (w.railsReady)
        return 1;
    const GU_Detail &rails = *w.parms.rails;
    if (rails.numPrimitives() < 2) {
        UTaddError("GU", GU_RAILS_ERR_TWO_RAILS);
        return 0;
    }
    GU_Detail copy;
    copy.merge(rails, w.parms.railGroup, 0);
    GB_PrimitiveGroup *converted = copy.primitiveGroups().newWorkingGroup("__guRailsConverted__", 1);
    GB_PrimitiveGroup *polygons = copy.primitiveGroups().newWorkingGroup("__guRailsGrp__", 1);
    if (!converted || !polygons) {
        UTaddError("GEO", 0, "__guRailsGrp__");
        return 0;
    }
    RailsPoll poll(w.parms.interrupt);
    const unsigned count = copy.numPrimitives();
    int status = 1;
    for (unsigned i = 0; i < count; i++) {
        if (poll.stop())
            break;
        GEO_Primitive *p = copy.primitive(i);
        const unsigned type = p->getTypeId();
        if (type == GEOPRIMPOLY) {
            polygons->add(p);
        } else if (type == GEOPRIMNURBCURVE || type == GEOPRIMBEZCURVE) {
            GU_Primitive *g = GUprimitive(p);
            GU_ConvertParms cp;
            cp.interrupt = w.parms.interrupt;
            GEO_Primitive *poly = g ? g->convertNew(cp) : nullptr;
            if (!poly || poly->getTypeId() != GEOPRIMPOLY) {
                UTaddError("GU", GU_RAILS_ERR_CONVERT);
                status = 0;
                break;
            }
            converted->add(poly);
        }
    }
    if (status) {
        w.railPolys.merge(copy, converted, 0);
        w.railPolys.merge(copy, polygons, 0);
        // The rails' own groups are not needed here.
        w.railPolys.primitiveGroups().destroyAll();
    }
    if (poll.stopped()) {
        w.interrupted = true;
        status = 0;
    }
    if (status) {
        w.railsReady = true;
        w.railUv = w.railPolys.findTextureAttribute(GEO_POINT_DICT, 0);
        w.railCd = w.railPolys.findDiffuseAttribute(GEO_POINT_DICT);
    }
    return status;
}

// The up directions of the rail points: the normals of the ruled surface
// between the two rails, averaged between neighbouring faces. When the
// ruled surface cannot be made its error stands and every point takes
// (0, 1, 0).
void railsNormals(RailsWork &w, GEO_Face *a, GEO_Face *b, int n, std::vector<UT_Vector3> &normals)
{
    normals.assign(size_t(n), UT_Vector3(0, 1, 0));
    GB_PrimitiveGroup *pair = w.railPolys.primitiveGroups().newWorkingGroup("__internalRails__", 1);
    if (!pair)
        return;
    pair->add(a);
    pair->add(b);
    GU_Detail ruled;
    ruled.merge(w.railPolys, pair, 0);
    w.railPolys.primitiveGroups().destroyGroup(pair);
    GU_RuledSkinParms rp;
    rp.interrupt = w.parms.interrupt;
    rp.wrapAlong = 2;
    rp.convertToPolygons = 1;
    GU_CapParms caps;
    GEO_Primitive *hull = nullptr;
    if (!ruled.ruledSkin(hull, rp, caps))
        return;
    std::vector<UT_Vector3> v;
    for (unsigned j = 0; j < ruled.numPrimitives(); j++)
        if (const auto *f = dynamic_cast<const GEO_Face *>(ruled.primitive(j)))
            v.push_back(f->computeNormal());
    if (v.empty())
        return;
    const size_t written = v.size() < size_t(n) ? v.size() : size_t(n);
    normals[0] = v[0];
    for (size_t j = 1; j < written; j++) {
        UT_Vector3 m = (v[j] + v[j - 1]) * 0.5f;
        if (w.parms.fixFlipping && m.dot(normals[j - 1]) < 0)
            m = -m;
        normals[j] = m;
    }
    if (a->isClosed()) {
        normals[0] = (normals[0] + v.back()) * 0.5f;
    } else {
        for (size_t j = written; j < size_t(n); j++)
            normals[j] = v.back();
    }
}

// The placement of a copy of section between the rail points pa and pb.
UT_Matrix4 railsPlacement(const RailsWork &w, GU_RailSection section, bool reversed,
                          const UT_Vector3 &pa, const UT_Vector3 &pb, const UT_Vector3 &upDir)
{
    if (reversed) {
        section.axis = -section.axis;
        section.up = -section.up;
    }
    const UT_Vector3 mid = (pa + pb) * 0.5f;
    const UT_Vector3 d = pa - mid;
    const float h = d.length();
    UT_Vector3 x = std::fabs(h) <= RAILS_TINY ? UT_Vector3(1, 0, 0) : d * (1.0f / h);
    UT_Vector3 y = upDir - x * upDir.dot(x);
    if (y.dot(y) <= RAILS_TINY)
        y = UT_Vector3(0, 1, 0);
    else
        y.normalize();
    const float s = h / section.halfSpan;
    const float roll = w.parms.roll * (1.0f / 180.0f) * float(M_PI);

    UT_Matrix4 t;
    t.identity();
    t.translate(-section.center.x(), -section.center.y(), -section.center.z());
    UT_Vector3 axis = section.axis, up = section.up;
    t.rotate(axis, roll, 1);
    up = section.up;
    t.stretch(up, w.parms.scale, 1);
    axis = section.axis;
    if (w.parms.stretch)
        t.stretch(axis, s, 1);
    else
        t = t.scale(s, s, s);
    axis = section.axis;
    up = section.up;
    t.alignFrames(axis, up, x, y, 0);
    t.translate(mid.x(), mid.y(), mid.z());
    return t;
}

} // namespace

// The rail point's texture and colour on every point of one placed copy.
static void GUrailsCopyRailAttributes(const RailsWork &w, GU_Detail &copy, const GEO_Point &railPt,
                                      int cycling)
{
    const GB_AttributeData &rd = railPt.getData();
    if (w.railUv >= 0 && rd.data()) {
        const float *uv = rd.floatAt(w.railUv);
        const bool write = cycling || w.xsectUv < 0;
        const int off = write ? copy.addTextureAttribute(GEO_POINT_DICT, 0) : -1;
        for (unsigned i = 0; off >= 0 && i < copy.numPoints(); i++) {
            GB_AttributeData &pd = copy.point(i)->getData();
            if (!pd.data())
                continue;
            float *f = pd.floatAt(off);
            if (cycling) {
                f[0] = uv[0];
                if (w.xsectUv < 0)
                    f[1] = uv[1];
            } else {
                f[0] = uv[0];
                f[1] = uv[1];
                f[2] = uv[2];
            }
        }
    }
    if (w.railCd >= 0 && w.xsectCd < 0 && rd.data()) {
        const float *cd = rd.floatAt(w.railCd);
        const int off = copy.addDiffuseAttribute(GEO_POINT_DICT);
        for (unsigned i = 0; off >= 0 && i < copy.numPoints(); i++) {
            GB_AttributeData &pd = copy.point(i)->getData();
            if (!pd.data())
                continue;
            float *f = pd.floatAt(off);
            f[0] = cd[0];
            f[1] = cd[1];
            f[2] = cd[2];
        }
    }
}

// The output primitives from index first on join a new group named by the
// group name and the counter. 1 when interrupted, else 0.
static int GUrailsMakeGroup(RailsWork &w, unsigned first)
{
    GU_Detail &out = *w.out;
    if (first >= out.numPrimitives())
        return 0;
    const std::string name =
        std::string(w.parms.groupName ? w.parms.groupName : "") + std::to_string(w.groupCounter);
    w.groupCounter++;
    GB_GroupList &groups = out.primitiveGroups();
    auto *g = static_cast<GB_PrimitiveGroup *>(groups.find(name.c_str()));
    if (!g)
        g = static_cast<GB_PrimitiveGroup *>(groups.newGroup(name.c_str(), 0));
    if (!g) {
        UTaddError("GEO", 0, name.c_str());
        return 0;
    }
    RailsPoll poll(w.parms.interrupt, RailsPoll::EVERY_STEP);
    for (unsigned i = first; i < out.numPrimitives(); i++) {
        if (poll.stop())
            return 1;
        g->add(out.primitive(i));
    }
    return 0;
}

// The cross-section primitive k alone, for cycling.
static const GU_Detail *railsSingle(RailsWork &w, unsigned k)
{
    if (w.singles.size() != w.xsect.numPrimitives())
        w.singles.resize(w.xsect.numPrimitives());
    if (k >= w.singles.size())
        return nullptr;
    if (!w.singles[k]) {
        GB_PrimitiveGroup *one = w.xsect.primitiveGroups().newWorkingGroup("__guRailsGrp2__", 1);
        if (!one) {
            UTaddError("GEO", 0, "__guRailsGrp2__");
            return nullptr;
        }
        one->add(w.xsect.primitive(k));
        auto d = std::make_unique<GU_Detail>();
        d->merge(w.xsect, one, 0);
        w.xsect.primitiveGroups().destroyGroup(one);
        w.singles[k] = std::move(d);
    }
    return w.singles[k].get();
}

// Places the copies along one pair of rails. members are the cross-section
// primitives of this run (indices into the private copy); all at once
// moves the whole cross-section as one body by the first member's record.
// 1, or 0 after an error or an interruption.
static int GUrailsSweepPair(RailsWork &w, GEO_Face *a, GEO_Face *b,
                            const std::vector<unsigned> &members, int allAtOnce, int reversed)
{
    const int n = a->getVertexCount() < b->getVertexCount() ? a->getVertexCount()
                                                            : b->getVertexCount();
    if (n < 1) {
        UTaddError("GU", GU_RAILS_ERR_RAIL_POINTS);
        return 0;
    }
    int useDirection = w.parms.useDirection;
    UT_Vector3 direction(w.parms.direction[0], w.parms.direction[1], w.parms.direction[2]);
    std::vector<UT_Vector3> normals;
    if (!useDirection && n == 1) {
        useDirection = 1;
        direction = UT_Vector3(0, 1, 0);
    } else if (!useDirection) {
        railsNormals(w, a, b, n, normals);
    }

    // The points this pair places, bounded before anything is made.
    long long need = 0;
    if (allAtOnce) {
        need = (long long)n * w.xsect.numPoints();
    } else {
        for (int i = 0; i < n; i++)
            need += w.xsect.primitive(members[size_t(i) % members.size()])->getVertexCount();
    }
    if (w.placed + need > GU_RAILS_MAX_POINTS) {
        UTaddError("GU", GU_RAILS_ERR_MEMORY);
        return 0;
    }
    w.placed += need;

    RailsPoll poll(w.parms.interrupt);
    size_t k = 0;
    for (int i = 0; i < n; i++) {
        if (poll.stop()) {
            w.interrupted = true;
            return 0;
        }
        const GEO_Point *ptA = a->getVertex(unsigned(i)).getPt();
        const GEO_Point *ptB = b->getVertex(unsigned(i)).getPt();
        if (!ptA || !ptB)
            continue;
        const UT_Vector3 pa = railsPos(*ptA), pb = railsPos(*ptB);
        if (!railsFinite(pa) || !railsFinite(pb)) {
            UTaddError("GU", GU_RAILS_ERR_BUILD);
            return 0;
        }
        const unsigned prim = allAtOnce ? members[0] : members[k];
        const GU_Detail *tmpl = allAtOnce ? &w.xsect : railsSingle(w, prim);
        if (!tmpl)
            return 0;
        const UT_Matrix4 t = railsPlacement(w, w.sections[prim], reversed != 0, pa, pb,
                                            useDirection ? direction : normals[size_t(i)]);
        GU_Detail copy;
        copy.merge(*tmpl, nullptr, 1);
        copy.transform(t);
        GUrailsCopyRailAttributes(w, copy, *ptA, !allAtOnce);
        w.out->merge(copy, nullptr, 1);
        if (!allAtOnce)
            k = k + 1 < members.size() ? k + 1 : 0;
    }
    return 1;
}

// Runs the cross-section primitives of members along every pair of rails.
// 1, or 0 when stopped by an error or an interruption.
static int GUrailsSweepRails(RailsWork &w, const std::vector<unsigned> &members, int allAtOnce)
{
    if (members.empty())
        return 1;
    if (!railsPrepare(w))
        return 0;
    GU_Detail &rp = w.railPolys;
    auto face = [&](unsigned i) {
        return i < rp.numPrimitives() ? dynamic_cast<GEO_Face *>(rp.primitive(i)) : nullptr;
    };
    RailsPoll poll(w.parms.interrupt);
    unsigned ia = 0, ib = 1;
    while (face(ia) && face(ib)) {
        if (poll.stop()) {
            w.interrupted = true;
            return 0;
        }
        const unsigned before = w.out->numPrimitives();
        if (!GUrailsSweepPair(w, face(ia), face(ib), members, allAtOnce, 0))
            return 0;
        if (w.parms.createGroups && GUrailsMakeGroup(w, before)) {
            w.interrupted = true;
            return 0;
        }
        if (w.parms.pairs) {
            ia = ib + 1;
            ib = ia + 1;
        } else {
            ia = ib;
            ib = ia + 1;
        }
    }
    if (w.parms.firstAndLast && rp.numPrimitives() >= 2) {
        const unsigned before = w.out->numPrimitives();
        if (!GUrailsSweepPair(w, face(rp.numPrimitives() - 1), face(0), members, allAtOnce, 1))
            return 0;
        if (w.parms.createGroups && GUrailsMakeGroup(w, before)) {
            w.interrupted = true;
            return 0;
        }
    }
    return 1;
}

int GUrailsCheckConnection(const GEO_Primitive &prim, int &vertex1, int &vertex2, int number)
{
    if (!(prim.getTypeId() & RAILS_FACES)) {
        UTaddError("GU", GU_RAILS_ERR_ATTACH,
                   std::to_string(number >= 0 ? number : int(prim.getNum())).c_str());
        return 0;
    }
    const int count = prim.getVertexCount();
    if (count < 1) {
        UTaddError("GU", GU_RAILS_ERR_NO_POINTS);
        return 0;
    }
    bool lowered = false;
    for (int *v : {&vertex1, &vertex2}) {
        if (*v > count - 1) {
            *v = count - 1;
            lowered = true;
        }
    }
    if (lowered)
        UTaddWarning("GU", GU_RAILS_WARN_VERTICES);
    return 1;
}

void GUrailsSectionFrame(const GEO_Primitive &prim, int vertex1, int vertex2,
                         GU_RailSection &section)
{
    auto at = [&](int v, const UT_Vector3 &otherwise) {
        if (v < 0 || v >= prim.getVertexCount())
            return otherwise;
        const GEO_Point *p = prim.getVertex(unsigned(v)).getPt();
        return p ? railsPos(*p) : otherwise;
    };
    const UT_Vector3 p1 = at(vertex1, UT_Vector3(1, 0, 0));
    const UT_Vector3 p2 = at(vertex2, UT_Vector3(-1, 0, 0));
    section.center = (p1 + p2) * 0.5f;
    const UT_Vector3 d = p1 - section.center;
    const float len = d.length();
    if (std::fabs(len) <= RAILS_TINY) {
        section.axis = UT_Vector3(1, 0, 0);
        section.halfSpan = 1.0f;
    } else {
        section.axis = d * (1.0f / len);
        section.halfSpan = len;
    }
    UT_Vector3 up = cross(UT_Vector3(0, 0, 1), section.axis);
    if (up.length() < RAILS_TINY) {
        section.up = UT_Vector3(0, 1, 0);
    } else {
        up.normalize();
        section.up = up;
    }
}

int GU_Detail::rails(GU_RailParms parms)
{
    RailsWork w;
    w.out = this;
    w.parms = parms;
    UT_Interrupt *intr = parms.interrupt;
    if (intr && !intr->opStart("Performing Rail"))
        return 0;
    struct EndScope {
        UT_Interrupt *intr;
        ~EndScope()
        {
            if (intr)
                intr->opEnd();
        }
    } endScope{intr};

    if (!parms.xsect || parms.xsect->numPrimitives() == 0) {
        UTaddError("GU", GU_RAILS_ERR_NO_XSECT);
        return 0;
    }
    if (!parms.rails) {
        UTaddError("GU", GU_RAILS_ERR_TWO_RAILS);
        return 0;
    }
    if (!std::isfinite(parms.scale) || !std::isfinite(parms.roll) ||
        !railsFinite(UT_Vector3(parms.direction[0], parms.direction[1], parms.direction[2]))) {
        UTaddError("GU", GU_RAILS_ERR_BUILD);
        return 0;
    }
    // The copies carry the cross-section's own primitive groups, but none
    // of the internal ones (temporary groups of the caller).
    w.xsect.merge(*parms.xsect, parms.xsectGroup, 1);
    for (GB_Group *g = w.xsect.primitiveGroups().head(); g;) {
        GB_Group *next = GB_GroupList::following(g);
        if (g->isInternal())
            w.xsect.primitiveGroups().destroyGroup(g);
        g = next;
    }
    w.xsectUv = w.xsect.findTextureAttribute(GEO_POINT_DICT, 0);
    w.xsectCd = w.xsect.findDiffuseAttribute(GEO_POINT_DICT);

    // The cross-section primitives' own numbers, for the messages.
    std::vector<int> numbers;
    const GEO_PrimList &inputs = parms.xsect->primitives();
    for (const GB_Element *e = inputs.head(parms.xsectGroup); e;
         e = inputs.next(e, parms.xsectGroup))
        numbers.push_back(int(e->getNum()));
    std::vector<unsigned> members;
    {
        RailsPoll poll(w.parms.interrupt);
        const bool useVertices = w.parms.vertex1 >= 0 || w.parms.vertex2 >= 0;
        for (unsigned i = 0; i < w.xsect.numPrimitives(); i++) {
            if (poll.stop())
                return 0;
            const GEO_Primitive &prim = *w.xsect.primitive(i);
            if (useVertices && !GUrailsCheckConnection(prim, w.parms.vertex1, w.parms.vertex2,
                                                   i < numbers.size() ? numbers[i] : -1))
                return 0;
            GU_RailSection section;
            GUrailsSectionFrame(prim, w.parms.vertex1, w.parms.vertex2, section);
            if (!railsFinite(section.center) || !railsFinite(section.axis) ||
                !std::isfinite(section.halfSpan)) {
                UTaddError("GU", GU_RAILS_ERR_BUILD);
                return 0;
            }
            w.sections.push_back(section);
            members.push_back(i);
        }
    }
    int status = 1;
    if (parms.cycleType == GU_RAIL_CYCLE_EACH) {
        RailsPoll poll(w.parms.interrupt, RailsPoll::EVERY_STEP);
        for (unsigned m : members) {
            if (poll.stop()) {
                w.interrupted = true;
                break;
            }
            if (!GUrailsSweepRails(w, {m}, 0)) {
                status = 0;
                break;
            }
        }
    } else {
        status = GUrailsSweepRails(w, members, parms.cycleType == GU_RAIL_CYCLE_CYCLE ? 0 : 1);
    }
    return status && !w.interrupted;
}
