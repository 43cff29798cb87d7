// Triangle strips (see GU_TriStrip.h).
//
// Every closed polygon registers each of its vertices twice, once per
// direction, under the directed edge (point of vertex j, point of vertex
// j + d). Polygons that register under the same key are neighbours; a
// polygon's neighbour count says how many elements share its keys. Each
// strip starts at the polygon with the fewest neighbours, grows at its
// front and then at its back through the key of the edge the strip leaves
// by, and takes a neighbour only when its reversed flag differs from the
// running parity of that end, so a neighbour whose orientation disagrees
// across the shared edge is never joined.

#include "gu/GU_TriStrip.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Tri.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Tri.h"

#include <cstdint>
#include <deque>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// One directed edge of a candidate polygon.
struct StripElem {
    int owner;      // candidate index
    int exitFirst;  // the key through which a strip leaves when it enters here
    int exitSecond;
    int list;       // key list index
    int j;          // vertex index
    signed char d;  // +1 or -1
    bool alive;
};

struct StripPoly {
    GEO_PrimPoly *poly;
    int n;
    int count;     // neighbour count
    int firstElem; // slot s lives at firstElem + s
    bool used;
};

struct StripPiece {
    int poly;
    int start;
    int step;
};

inline int
wrapIndex(long long i, int m)
{
    long long r = i % m;
    return int(r < 0 ? r + m : r);
}

inline std::uint64_t
stripEdgeKey(int a, int b)
{
    return (std::uint64_t(unsigned(a)) << 32) | std::uint64_t(unsigned(b));
}

class StripBuilder {
public:
    explicit StripBuilder(GU_Detail &gdp) : myGdp(gdp) {}

    int pointOf(const StripPoly &p, int j) const
    {
        return int(p.poly->getVertex(unsigned(j)).getPt()->getNum());
    }

    // The far indices f and g of the element at vertex j, direction d.
    static void farIndices(int m, int j, int d, int &f, int &g)
    {
        f = wrapIndex(j + static_cast<long long>(d) * ((m + 1) / 2), m);
        g = wrapIndex((m & 1) ? f - d : f + d, m);
    }

    void addCandidate(GEO_PrimPoly *poly)
    {
        const int n = poly->getVertexCount();
        const int index = int(myPolys.size());
        myPolys.push_back({poly, n, 0, int(myElems.size()), false});
        const StripPoly &p = myPolys.back();
        myElems.resize(myElems.size() + 2 * size_t(n));
        for (int j = 0; j < n; j++)
            for (int d : {1, -1}) {
                const int slot = d > 0 ? j : n + j;
                StripElem &e = myElems[size_t(p.firstElem + slot)];
                const std::uint64_t key = stripEdgeKey(pointOf(p, j), pointOf(p, wrapIndex(j + d, n)));
                auto it = myKeys.find(key);
                int list;
                if (it == myKeys.end()) {
                    list = int(myLists.size());
                    myLists.emplace_back();
                    myKeys.emplace(key, list);
                } else {
                    list = it->second;
                }
                // Every polygon already in the list gains a neighbour.
                for (int other : myLists[size_t(list)])
                    myPolys[size_t(myElems[size_t(other)].owner)].count++;
                int f, g;
                farIndices(n, j, d, f, g);
                e = {index, pointOf(p, g), pointOf(p, f), list, j, static_cast<signed char>(d),
                     true};
                myLists[size_t(list)].push_back(p.firstElem + slot);
            }
    }

    // Takes a polygon out of the candidates: each of its elements costs
    // every polygon in its key list (its own included) one neighbour, and
    // leaves the list.
    void use(int index)
    {
        StripPoly &p = myPolys[size_t(index)];
        for (int s = 0; s < 2 * p.n; s++) {
            StripElem &e = myElems[size_t(p.firstElem + s)];
            for (int other : myLists[size_t(e.list)]) {
                const StripElem &o = myElems[size_t(other)];
                if (!o.alive)
                    continue;
                StripPoly &q = myPolys[size_t(o.owner)];
                q.count--;
                if (!q.used && o.owner != index)
                    myQueue.push({q.count, o.owner});
            }
            e.alive = false;
        }
        p.used = true;
        myUsed->add(p.poly);
    }

    // One extension step across (first, second); the vertex count of the
    // polygon added, or 0.
    int grow(int &first, int &second, int &parity, bool atFront, std::deque<StripPiece> &strip)
    {
        auto it = myKeys.find(stripEdgeKey(first, second));
        if (it == myKeys.end())
            return 0;
        const StripElem *found = nullptr;
        for (int k : myLists[size_t(it->second)]) {
            const StripElem &e = myElems[size_t(k)];
            if (e.alive && int(e.d < 0) != parity) {
                found = &e;
                break;
            }
        }
        if (!found)
            return 0;
        const int q = found->owner;
        const int m = myPolys[size_t(q)].n;
        first = found->exitFirst;
        second = found->exitSecond;
        if (atFront) {
            int f, g;
            farIndices(m, found->j, found->d, f, g);
            strip.push_front({q, f, g - f});
        } else {
            strip.push_back({q, found->j, found->d});
        }
        use(q);
        if (m & 1)
            parity ^= 1;
        return m;
    }

    // The next start polygon: the fewest neighbours, the earliest on a
    // tie; -1 when none is left.
    int nextStart()
    {
        while (!myQueue.empty()) {
            const std::pair<int, int> top = myQueue.top();
            myQueue.pop();
            const StripPoly &p = myPolys[size_t(top.second)];
            if (!p.used && p.count == top.first)
                return top.second;
        }
        return -1;
    }

    // Writes the pieces' zigzags into one strip; null when it cannot be
    // made.
    GEO_PrimTriStrip *emit(const std::deque<StripPiece> &strip, int total)
    {
        GU_PrimTriStrip *out = GU_PrimTriStrip::build(&myGdp, total, 0);
        if (!out)
            return nullptr;
        const int vsize = myGdp.vertexAttribs().getDataSize();
        int o = 0;
        for (const StripPiece &piece : strip) {
            const StripPoly &p = myPolys[size_t(piece.poly)];
            const int m = p.n;
            long long idx = piece.start;
            for (int k = 0; k < m; k++) {
                if (k > 0)
                    idx += static_cast<long long>(k) * ((k & 1) ? piece.step : -piece.step);
                const GEO_Vertex &src = p.poly->getVertex(unsigned(wrapIndex(idx, m)));
                GEO_Vertex &dst = out->getVertex(unsigned(o + k));
                dst.setPt(src.getPt());
                if (vsize > 0)
                    dst.copyAttributes(src, vsize);
            }
            o += m - 2;
        }
        return out;
    }

    GU_Detail &myGdp;
    std::vector<StripPoly> myPolys;
    std::vector<StripElem> myElems;
    std::vector<std::vector<int>> myLists;
    std::unordered_map<std::uint64_t, int> myKeys;
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>,
                        std::greater<std::pair<int, int>>>
        myQueue;
    GB_PrimitiveGroup *myUsed = nullptr;
};

// A copy of vertices [o, o + length) of strip as a strip of its own.
GEO_PrimTriStrip *
stripPiece(GU_Detail &gdp, GEO_PrimTriStrip &strip, int o, int length)
{
    GU_PrimTriStrip *piece = GU_PrimTriStrip::build(&gdp, length, 0);
    if (!piece)
        return nullptr;
    const int vsize = gdp.vertexAttribs().getDataSize();
    for (int k = 0; k < length; k++) {
        const GEO_Vertex &src = strip.getVertex(unsigned(o + k));
        GEO_Vertex &dst = piece->getVertex(unsigned(k));
        dst.setPt(src.getPt());
        if (vsize > 0)
            dst.copyAttributes(src, vsize);
    }
    return piece;
}

} // namespace

int
GU_Detail::triStrip(GU_TriStripParms &parms)
{
    if (parms.maxLength < 3)
        parms.maxLength = 3;
    GB_PrimitiveGroupList &groups = primitiveGroups();
    GB_PrimitiveGroup *used = groups.newGroup("__sop_tristrip_stripped__", 1);
    if (!used)
        return 0;
    StripBuilder b(*this);
    b.myUsed = used;

    // Closed polygons of three or more vertices; others stay as they are
    // (a closed polygon without vertices has no strip arithmetic).
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || (parms.group && !parms.group->contains(prim)))
            continue;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (poly->isClosed() && poly->getVertexCount() >= 3)
            b.addCandidate(poly);
    }
    for (size_t k = 0; k < b.myPolys.size(); k++)
        b.myQueue.push({b.myPolys[k].count, int(k)});

    std::deque<StripPiece> strip;
    std::vector<GEO_PrimTriStrip *> cutLater;
    for (int start = b.nextStart(); start >= 0; start = b.nextStart()) {
        const StripPoly &p = b.myPolys[size_t(start)];
        const int n = p.n;
        int v = 0;
        for (int s = 2 * n - 1; s >= n + 1; s--) {
            const StripElem &e = b.myElems[size_t(p.firstElem + s)];
            int alive = 0;
            for (int k : b.myLists[size_t(e.list)])
                alive += b.myElems[size_t(k)].alive ? 1 : 0;
            if (alive > 1) {
                v = s - n;
                break;
            }
        }
        const int u = wrapIndex(v - 1, n);
        strip.clear();
        strip.push_back({start, v, -1});
        int frontFirst = b.pointOf(p, u), frontSecond = b.pointOf(p, v);
        const StripElem &chosen = b.myElems[size_t(p.firstElem + n + v)];
        int backFirst = chosen.exitFirst, backSecond = chosen.exitSecond;
        int frontParity = 0, backParity = n & 1;
        long long total = n;
        GEO_PrimPoly *startPoly = p.poly;
        b.use(start);
        for (int r; (r = b.grow(frontFirst, frontSecond, frontParity, true, strip)) != 0;)
            total += r - 2;
        for (int r; (r = b.grow(backFirst, backSecond, backParity, false, strip)) != 0;)
            total += r - 2;
        GEO_PrimTriStrip *out = b.emit(strip, int(total));
        if (!out)
            continue;
        if (frontParity == 1)
            out->flipFacing();
        out->copyAttributes(*startPoly);
        copyPrimitiveGroups(*startPoly, *out);
        used->remove(out);
        if (parms.constrainLength && out->getVertexCount() > parms.maxLength)
            cutLater.push_back(out);
    }

    // Long strips are cut into pieces sharing two vertices; every piece at
    // an odd offset turns to keep the facing of its triangles.
    for (GEO_PrimTriStrip *out : cutLater) {
        const int c = out->getVertexCount(), L = parms.maxLength;
        const int pieces = (L + c - 5) / (L - 2);
        int o = 0;
        for (int k = 0; k < pieces; k++) {
            const int length = std::min(L, c - o);
            GEO_PrimTriStrip *piece = stripPiece(*this, *out, o, length);
            if (piece) {
                if (o & 1)
                    piece->flipFacing();
                piece->copyAttributes(*out);
                copyPrimitiveGroups(*out, *piece);
            }
            o += L - 2;
        }
        used->add(out);
    }

    deletePrimitives(*used, 0);
    groups.destroyGroup(used);
    return 0;
}
