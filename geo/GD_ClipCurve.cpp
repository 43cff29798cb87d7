#include "geo/GD_ClipCurve.h"
#include "geo/GD_TrimPiece.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

static_assert(GD_ClipCurve::theMaxPoints == GD_TrimPiece::theMaxPoints,
              "a clip curve holds every control point of a trim piece");

void
GD_ClipCurve::split(GD_ClipCurve *left, GD_ClipCurve *right, float t) const
{
    t = std::min(std::max(t, 0.0f), 1.0f);
    const int m = myCount;
    if (m <= 0)
        return;
    // The de Casteljau table, one row at a time: row r holds m - r points.
    float tab[theMaxPoints][2];
    for (int i = 0; i < m; i++) {
        tab[i][0] = x(i);
        tab[i][1] = y(i);
    }
    GD_ClipCurve l(m), r(m);
    l.setPoint(0, tab[0][0], tab[0][1]);
    r.setPoint(m - 1, tab[m - 1][0], tab[m - 1][1]);
    for (int row = 1; row < m; row++) {
        for (int i = 0; i < m - row; i++) {
            tab[i][0] = (1 - t) * tab[i][0] + t * tab[i + 1][0];
            tab[i][1] = (1 - t) * tab[i][1] + t * tab[i + 1][1];
        }
        l.setPoint(row, tab[0][0], tab[0][1]);
        const int k = m - 1 - row;
        r.setPoint(k, tab[k][0], tab[k][1]);
    }
    if (left)
        *left = l;
    if (right)
        *right = r;
}

void
GD_ClipCurve::clipInterval(int axis, float &t0, float &t1) const
{
    t0 = 1;
    t1 = 0;
    const int d = degree();
    if (d <= 0)
        return;
    for (int i = 0; i <= d; i++)
        for (int j = i + 1; j <= d; j++) {
            float a = axis ? y(i) : x(i), b = axis ? y(j) : x(j);
            if (!((a >= 0 && b < 0) || (a < 0 && b >= 0)))
                continue;
            float t = float(i) / float(d) + a / (a - b) * float(j - i) / float(d);
            t0 = std::min(t0, t);
            t1 = std::max(t1, t);
        }
    t0 *= 0.99f;
    t1 = 0.99f * t1 + 0.01f;
}

float
GD_ClipCurve::getMaxCoordinate() const
{
    float m = 0;
    for (int i = 0; i < 2 * myCount; i++)
        m = std::max(m, std::fabs(myPoints[i]));
    return m;
}

int
GD_ClipCurve::classify(float tol) const
{
    unsigned mask = 0;
    for (int i = 0; i <= degree(); i++) {
        float px = x(i), py = y(i);
        if (px > -tol && py > -tol)
            mask |= 1;
        if (px < tol && py > -tol)
            mask |= 2;
        if (px > -tol && py < tol)
            mask |= 4;
        if (px < tol && py < tol)
            mask |= 8;
    }
    switch (mask) {
    case 1: case 2: case 3: case 4: case 8: case 10: case 12:
        return CLIP_NONE;
    case 5: {
        float y0 = y(0), yn = y(degree());
        return (y0 < 0) != (yn < 0) ? CLIP_ONE : CLIP_EVEN;
    }
    default:
        return CLIP_UNKNOWN;
    }
}

namespace {

// The curves a subdivision still has to count, the next on top. The first
// few live in the stack itself, so that a piece that splits a few times,
// as a sound one does, is counted without a heap call; only a piece that
// splits into more spills to the heap.
class GdClipStack {
public:
    void push(const GD_ClipCurve &c)
    {
        if (myCount < theInline)
            myInline[myCount] = c;
        else
            myMore.push_back(c);
        myCount++;
    }
    // The top curve into c; false when none is left.
    bool pop(GD_ClipCurve &c)
    {
        if (!myCount)
            return false;
        myCount--;
        if (myCount < theInline) {
            c = myInline[myCount];
        } else {
            c = myMore.back();
            myMore.pop_back();
        }
        return true;
    }

private:
    static const size_t theInline = 16;
    GD_ClipCurve myInline[theInline];
    std::vector<GD_ClipCurve> myMore;
    size_t myCount = 0;
};

} // namespace

int
GD_ClipCurve::countCrossings(const GD_TrimPiece &piece, const float point[2], float tol,
                             long long *spent, long long limit)
{
    // The caller's count grows by the work done, whatever the answer.
    int steps = 1;
    long long weight = 1;
    struct Charge {
        long long *to;
        const int &steps;
        const long long &weight;
        ~Charge()
        {
            if (to)
                *to += steps * weight;
        }
    } charge{spent, steps, weight};
    const int n = piece.numPoints();
    if (n < 2)
        return 0;
    if (n > theMaxPoints)
        return -1;
    GD_ClipCurve c(n);
    for (int i = 0; i < n; i++) {
        const UT_Vector3 &p = piece.points[size_t(i)];
        float w = piece.rational ? p.z() : 1.0f;
        c.setPoint(i, p.x() - w * point[0], p.y() - w * point[1]);
        // Coordinates that overflowed give no ordering to clip by.
        if (!std::isfinite(c.x(i)) || !std::isfinite(c.y(i)))
            return -1;
    }
    if (n == 2) {
        const float t2 = tol * tol;
        int k = c.classify(t2);
        if (k == CLIP_NONE || k == CLIP_EVEN)
            return 0;
        if (k == CLIP_ONE)
            return 1;
        float dy = c.y(0) - c.y(1);
        if (std::fabs(dy) < t2)
            return -1;
        float xc = c.x(0) + (c.x(1) - c.x(0)) * c.y(0) / dy;
        if (xc > t2)
            return 1;
        if (xc <= -t2)
            return 0;
        return -1;
    }
    // The work list: the current curve, and the curves made by subdivision
    // that come after it, the one to count next on top. It is bounded: a
    // piece that needs more work than that answers as if the point lay on
    // it, which the callers' robust tests handle.
    GdClipStack work;
    GD_ClipCurve cur = c;
    int parity = 0, made = 0;
    steps = 0;
    weight = (long long)n * n;
    const long long room = spent ? limit - *spent : LLONG_MAX;
    for (;;) {
        if (made > theMaxWork || ++steps > 4 * theMaxWork || steps * weight > room)
            return -1;
        int k = cur.classify(tol);
        if (k != CLIP_UNKNOWN) {
            if (k == CLIP_ONE)
                parity ^= 1;
            if (!work.pop(cur))
                break;
            continue;
        }
        if (cur.getMaxCoordinate() < tol)
            return -1;
        const int d = cur.degree();
        float sx = std::fabs(cur.x(0)) + std::fabs(cur.x(d));
        float sy = std::fabs(cur.y(0)) + std::fabs(cur.y(d));
        float a, b;
        if (sx >= sy) {
            cur.clipInterval(0, a, b);
            if (a > b + 1e-5f) {
                sy = sx + 1;
            } else if (b - a >= 0.8f) {
                GD_ClipCurve l, r;
                cur.split(&l, &r, 0.5f);
                cur = r;
                work.push(l);
                made++;
                continue;
            } else {
                GD_ClipCurve lb, after, before, mid;
                cur.split(&lb, &after, b);
                lb.split(&before, &mid, b > 0 ? a / b : 0);
                cur = mid;
                // Counted next: the part before a, then the part after b.
                work.push(after);
                work.push(before);
                made += 2;
                continue;
            }
        }
        if (sy > sx) {
            cur.clipInterval(1, a, b);
            if (a > b + 1e-5f) {
                if (!work.pop(cur))
                    break;
                continue;
            }
            if (b - a >= 0.8f) {
                GD_ClipCurve l, r;
                cur.split(&l, &r, 0.5f);
                cur = r;
                work.push(l);
                made++;
            } else {
                GD_ClipCurve lb, after, before, mid;
                cur.split(&lb, &after, b);
                lb.split(&before, &mid, b > 0 ? a / b : 0);
                cur = mid;
                made++;
            }
        }
    }
    return parity;
}
