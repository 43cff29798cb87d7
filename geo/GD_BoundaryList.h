// The points where open trim loops meet the domain rectangle, ordered by
// their parameter along the rectangle's perimeter, for closing several
// loops together by a walk around it.
#pragma once

#include "geo/GD_TrimLoop.h"
#include "math/UT_Vector2.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

struct GD_BoundaryElement {
    float x = 0, y = 0;
    float perimeter = 0;
    GD_TrimLoop *owner = nullptr;
    int isEnd = 0;
    int used = 0;
    int partner = -1;
};

// The elements in ascending perimeter order (kept as a sorted vector: the
// walk visits them cyclically).
class GD_BoundaryList {
public:
    GD_BoundaryList(const float box[4], float tol) : myTol(tol)
    {
        std::copy(box, box + 4, myBox);
        const float cx[4] = {box[0], box[1], box[0], box[1]};
        const float cy[4] = {box[2], box[2], box[3], box[3]};
        for (int i = 0; i < 4; i++)
            insert(UT_Vector2(cx[i], cy[i]));
    }

    // The perimeter parameter of a point on the boundary (which moves the
    // point outward by tol); answers 0, param untouched, when it is on no edge.
    int perimeterOf(float &x, float &y, float &param) const
    {
        const float w = myBox[1] - myBox[0], h = myBox[3] - myBox[2], P = 2 * (w + h);
        // Whether an edge test took the point: t itself may be below 0 (a
        // point on the left edge just under the bottom corner).
        float t = 0;
        int on = 0;
        const float tol = myTol;
        if (std::fabs(x - myBox[0]) < tol) {
            x -= tol;
            if (myBox[2] - tol < y && y < myBox[3] + tol) {
                t = y - myBox[2];
                on = 1;
            }
        }
        if (std::fabs(y - myBox[3]) < tol) {
            y += tol;
            if (myBox[0] - tol < x && x < myBox[1] + tol) {
                t = h + (x - myBox[0]);
                on = 1;
            }
        }
        if (std::fabs(x - myBox[1]) < tol) {
            x += tol;
            if (myBox[2] - tol < y && y < myBox[3] + tol) {
                t = h + w + (myBox[3] - y);
                on = 1;
            }
        }
        if (std::fabs(y - myBox[2]) < tol) {
            y -= tol;
            if (myBox[0] - tol < x && x < myBox[1] + tol) {
                t = 2 * h + w + (myBox[1] - x);
                on = 1;
            }
        }
        if (!on)
            return 0;
        param = P - t;
        return 1;
    }

    int insert(const UT_Vector2 &p)
    {
        GD_BoundaryElement e;
        e.x = p.x();
        e.y = p.y();
        if (!perimeterOf(e.x, e.y, e.perimeter))
            return -1;
        auto it = std::lower_bound(
            myElems.begin(), myElems.end(), e.perimeter,
            [](const GD_BoundaryElement &a, float v) { return a.perimeter < v; });
        size_t at = size_t(it - myElems.begin());
        myElems.insert(it, e);
        for (GD_BoundaryElement &x : myElems)
            if (x.partner >= int(at))
                x.partner++;
        return int(at);
    }

    int addLoopEnds(GD_TrimLoop *l)
    {
        UT_Vector2 s, e;
        if (!l->first)
            return 0;
        s = l->first->euclidean(0);
        e = l->last->euclidean(l->last->numPoints() - 1);
        GD_BoundaryElement ts, te;
        ts.x = s.x(), ts.y = s.y();
        te.x = e.x(), te.y = e.y();
        if (!perimeterOf(ts.x, ts.y, ts.perimeter) || !perimeterOf(te.x, te.y, te.perimeter))
            return 0;
        int a = insert(s);
        int b = insert(e);
        if (b <= a)
            a++;
        myElems[size_t(a)].owner = l;
        myElems[size_t(a)].isEnd = 0;
        myElems[size_t(b)].owner = l;
        myElems[size_t(b)].isEnd = 1;
        myElems[size_t(a)].partner = b;
        myElems[size_t(b)].partner = a;
        return 1;
    }

    // The ends of every loop of the list, each loop as addLoopEnds would
    // add it (both ends on the boundary or neither), in the order one
    // addLoopEnds after another leaves them: ascending parameter, and among
    // equal parameters the later insertion first. One sort places them all:
    // an insert each shifted the elements behind it and renumbered every
    // partner, quadratic in the number of loops. A parameter that is not a
    // number (a domain whose extent overflows) sorts after every other, so
    // that the order stays a strict one. Answers the number of loops added.
    int addLoopEnds(const std::vector<GD_TrimLoop *> &loops)
    {
        struct Entry {
            GD_BoundaryElement elem;
            long long rank; // ties: the smaller rank first
        };
        std::vector<Entry> all;
        all.reserve(myElems.size() + 2 * loops.size());
        // The present elements are in order already and older than any new.
        for (size_t i = 0; i < myElems.size(); i++)
            all.push_back({myElems[i], (long long)i});
        int added = 0;
        long long seq = 0;
        for (GD_TrimLoop *l : loops) {
            if (!l || !l->first)
                continue;
            const UT_Vector2 s = l->first->euclidean(0);
            const UT_Vector2 e = l->last->euclidean(l->last->numPoints() - 1);
            GD_BoundaryElement ts, te;
            ts.x = s.x(), ts.y = s.y();
            te.x = e.x(), te.y = e.y();
            if (!perimeterOf(ts.x, ts.y, ts.perimeter) || !perimeterOf(te.x, te.y, te.perimeter))
                continue;
            ts.owner = te.owner = l;
            ts.isEnd = 0;
            te.isEnd = 1;
            // The partner of a new end is its neighbour in this array until
            // the sort, after which it is renumbered below.
            const int at = int(all.size());
            ts.partner = at + 1;
            te.partner = at;
            all.push_back({ts, -(++seq)});
            all.push_back({te, -(++seq)});
            added++;
        }
        if (!added)
            return 0;
        std::vector<int> order(all.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [&all](int a, int b) {
            const float pa = all[size_t(a)].elem.perimeter, pb = all[size_t(b)].elem.perimeter;
            const bool na = std::isnan(pa), nb = std::isnan(pb);
            if (na != nb)
                return nb;
            if (!na && pa != pb)
                return pa < pb;
            return all[size_t(a)].rank < all[size_t(b)].rank;
        });
        std::vector<int> where(all.size());
        for (size_t i = 0; i < order.size(); i++)
            where[size_t(order[i])] = int(i);
        myElems.resize(all.size());
        for (size_t i = 0; i < order.size(); i++) {
            GD_BoundaryElement e = all[size_t(order[i])].elem;
            if (e.partner >= 0)
                e.partner = where[size_t(e.partner)];
            myElems[i] = e;
        }
        return added;
    }

    int firstFreeStart() const
    {
        for (size_t i = 0; i < myElems.size(); i++)
            if (!myElems[i].used && myElems[i].owner && !myElems[i].isEnd)
                return int(i);
        return -1;
    }

    // Walks the list from its first element: at the first element whose
    // parameter is smaller than the one before it, writes "Belem <param>
    // wrongly placed" to the error stream and answers 0; 1 when sorted.
    int check() const
    {
        for (size_t i = 1; i < myElems.size(); i++)
            if (myElems[i].perimeter < myElems[i - 1].perimeter) {
                std::cerr << "Belem " << myElems[i].perimeter
                          << " wrongly placed\n";
                return 0;
            }
        return 1;
    }

    std::vector<GD_BoundaryElement> myElems;

private:
    float myBox[4];
    float myTol;
};

