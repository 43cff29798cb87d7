#include "math/UT_CurveFit.h"

#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

const float theMinNormal = 1.1754944e-38f;
const float theCornerAngle = 1.6f;

// Divides v by its length when that is meaningful; zero-length and unit
// vectors stay as they are.
UT_Vector2 normalised(const UT_Vector2 &v)
{
    double l2 = v.length2();
    if (l2 > theMinNormal && l2 != 1.0) {
        double l = std::sqrt(l2);
        return UT_Vector2(float(v.x() / l), float(v.y() / l));
    }
    return v;
}

float distance(const UT_Vector2 &a, const UT_Vector2 &b)
{
    return float(std::sqrt((a - b).length2()));
}

UT_Vector2 lerp(const UT_Vector2 &a, const UT_Vector2 &b, float t)
{
    return UT_Vector2(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
}

// De Casteljau evaluation of a Bezier of degree count - 1 (count <= 4).
UT_Vector2 bezier(const UT_Vector2 *b, int count, float t)
{
    UT_Vector2 w[4];
    for (int i = 0; i < count; ++i)
        w[i] = b[i];
    for (int level = count - 1; level > 0; --level)
        for (int i = 0; i < level; ++i)
            w[i] = lerp(w[i], w[i + 1], t);
    return w[0];
}

// Angle between two directions after normalising both; 1.6 radians or more
// is a smooth continuation, less is a corner.
bool isCorner(const UT_Vector2 &f, const UT_Vector2 &b)
{
    double d = normalised(f).dot(normalised(b));
    if (d > 1.0)
        d = 1.0;
    else if (d < -1.0)
        d = -1.0;
    return std::acos(d) < theCornerAngle;
}

// One Newton-Raphson step moving u towards the parameter of the curve point
// nearest to p.
float newton(const UT_Vector2 *b, const UT_Vector2 &p, float u)
{
    UT_Vector2 q = bezier(b, 4, u);
    UT_Vector2 h1[3], h2[2];
    for (int i = 0; i < 3; ++i)
        h1[i] = (b[i + 1] - b[i]) * 3.0f;
    for (int i = 0; i < 2; ++i)
        h2[i] = (h1[i + 1] - h1[i]) * 2.0f;
    UT_Vector2 q1 = bezier(h1, 3, u);
    UT_Vector2 q2 = bezier(h2, 2, u);
    UT_Vector2 d = q - p;
    float num = float(d.dot(q1));
    float den = float(q1.dot(q1) + d.dot(q2));
    if (den >= -1e-5f && den <= 1e-5f)
        return u;
    return u - num / den;
}

// Where a span that failed splits: at the worst point, an inner one (a
// non-finite error leaves none, and the span halves). A long span keeps an
// eighth of its points on either side: where the worst point is always
// next to an end (a zigzag's errors are all equal, and the last of them
// wins) the spans would shrink by one point a step, and a fit of n points
// would cost n squared steps; bounded, they shrink by a part of their
// length, and the cost stays n log n.
int boundedSplit(int first, int last, int split)
{
    if (split <= first || split >= last)
        return first + (last - first) / 2;
    const int m = last - first;
    if (m <= 64)
        return split;
    return std::min(std::max(split, first + m / 8), last - m / 8);
}

} // namespace

UT_CurveFit::UT_CurveFit()
    : fitted(0), tolerance(1.0f), segments(nullptr), pointCount(0), closed(0),
      segmentCount(0), functionMode(0), mode(2), myXY(nullptr), myN(0),
      myFree(nullptr)
{
}

UT_CurveFit::~UT_CurveFit()
{
    deleteChain(segments);
    segments = nullptr;
    deleteChain(myFree);
    myFree = nullptr;
    fitted = 0;
}

void UT_CurveFit::deleteChain(UT_CurveFitSegment *seg)
{
    while (seg) {
        UT_CurveFitSegment *next = seg->next;
        delete seg;
        seg = next;
    }
}

void UT_CurveFit::freeChain(UT_CurveFitSegment *seg)
{
    while (seg) {
        UT_CurveFitSegment *next = seg->next;
        seg->next = myFree;
        myFree = seg;
        seg = next;
    }
}

UT_CurveFitSegment *UT_CurveFit::newSegment()
{
    UT_CurveFitSegment *seg = myFree;
    if (!seg)
        return new (std::nothrow) UT_CurveFitSegment;
    myFree = seg->next;
    *seg = UT_CurveFitSegment();
    return seg;
}

float *UT_CurveFit::scratch(int count)
{
    if (myScratch.size() < size_t(count)) {
        try {
            myScratch.resize(size_t(count));
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    return myScratch.data();
}

void UT_CurveFit::clearSegments()
{
    freeChain(segments);
    segments = nullptr;
}

UT_Vector2 UT_CurveFit::pt(int i) const
{
    return UT_Vector2(myXY[2 * i], myXY[2 * i + 1]);
}

UT_Vector2 UT_CurveFit::tangent(int i) const
{
    int prev, next;
    if (closed) {
        prev = (i == 0) ? myN - 1 : i - 1;
        next = (i == myN - 1) ? 0 : i + 1;
    } else {
        prev = (i == 0) ? 0 : i - 1;
        next = (i == myN - 1) ? myN - 1 : i + 1;
    }
    return normalised(pt(prev) - pt(next));
}

void UT_CurveFit::chordParameters(int first, int last, float *u) const
{
    int m = last - first + 1;
    u[0] = 0.0f;
    for (int k = 1; k < m; ++k)
        u[k] = u[k - 1] + distance(pt(first + k), pt(first + k - 1));
    float total = u[m - 1];
    if (total > 0.0f && std::isfinite(total)) {
        for (int k = 1; k < m; ++k)
            u[k] /= total;
    } else {
        // Coincident (or non-finite) points have no chord length: space
        // the parameters evenly so the fit stays defined.
        for (int k = 1; k < m; ++k)
            u[k] = float(k) / float(m - 1);
    }
}

void UT_CurveFit::append(Piece &piece, UT_CurveFitSegment *seg) const
{
    seg->next = nullptr;
    if (piece.tail)
        piece.tail->next = seg;
    else
        piece.head = seg;
    piece.tail = seg;
    piece.count++;
}

UT_CurveFit::SpanResult UT_CurveFit::lineSpan(int first, int last,
                                              UT_CurveFitSegment *&seg,
                                              int &split)
{
    seg = nullptr;
    UT_Vector2 a = pt(first), b = pt(last);
    UT_Vector2 d = b - a;
    UT_Vector2 third = d * (1.0f / 3.0f);

    int m = last - first + 1;
    float err = 0.0f;
    split = first;
    if (m >= 3) {
        float *u = scratch(m);
        if (!u)
            return SPAN_FAILED;
        chordParameters(first, last, u);
        measured += m;
        for (int i = first + 1; i < last; ++i) {
            UT_Vector2 q = lerp(a, b, u[i - first]);
            float dist = float((pt(i) - q).length2());
            if (dist >= err) {
                err = dist;
                split = i;
            }
        }
    }
    if (m < 3 || err < tolerance) {
        seg = newSegment();
        if (!seg)
            return SPAN_FAILED;
        seg->p0 = a;
        seg->p1 = a + third;
        seg->p2 = b - third;
        seg->kind = 1;
        return SPAN_FITTED;
    }
    split = boundedSplit(first, last, split);
    return SPAN_SPLIT;
}

// The spans waiting to be fitted are kept on a stack of the fitter's own,
// the right half under the left, so the chain comes out in point order
// however deep the splitting goes (long runs of samples can split once per
// point).
UT_CurveFit::Piece UT_CurveFit::fitLine(int first, int last, int recurse)
{
    Piece none = {nullptr, nullptr, 0};
    Piece out = none;
    std::vector<Span> &todo = mySpans;
    todo.clear();
    try {
        todo.push_back(Span{first, last, UT_Vector2(), UT_Vector2()});
        while (!todo.empty()) {
            Span span = todo.back();
            todo.pop_back();
            UT_CurveFitSegment *seg;
            int split;
            SpanResult r = lineSpan(span.first, span.last, seg, split);
            if (r == SPAN_FITTED) {
                append(out, seg);
                continue;
            }
            if (r == SPAN_FAILED || !recurse) {
                freeChain(out.head);
                return none;
            }
            todo.push_back(Span{split, span.last, UT_Vector2(), UT_Vector2()});
            todo.push_back(Span{span.first, split, UT_Vector2(), UT_Vector2()});
        }
    } catch (const std::bad_alloc &) {
        freeChain(out.head);
        return none;
    }
    return out;
}

void UT_CurveFit::generate(int first, int last, const UT_Vector2 &t0,
                           const UT_Vector2 &t1, const float *u,
                           UT_Vector2 *b) const
{
    UT_Vector2 p0 = pt(first), p3 = pt(last);
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (int k = 0; k <= last - first; ++k) {
        float t = u[k], s = 1.0f - t;
        UT_Vector2 a1 = t0 * (3.0f * t * s * s);
        UT_Vector2 a2 = t1 * (3.0f * t * t * s);
        float w0 = s * s * s + 3.0f * t * s * s;
        float w1 = 3.0f * t * t * s + t * t * t;
        UT_Vector2 r = pt(first + k) - (p0 * w0 + p3 * w1);
        c11 += a1.dot(a1);
        c12 += a1.dot(a2);
        c22 += a2.dot(a2);
        x1 += a1.dot(r);
        x2 += a2.dot(r);
    }
    float det = float(c11 * c22 - c12 * c12);
    float alphaL = 0.0f, alphaR = 0.0f;
    if (std::fabs(det) > 1e-5f) {
        alphaL = float((x1 * c22 - c12 * x2) / det);
        alphaR = float((c11 * x2 - c12 * x1) / det);
    }
    b[0] = p0;
    b[3] = p3;
    if (alphaL >= 0.0f && alphaR >= 0.0f) {
        b[1] = p0 + t0 * alphaL;
        b[2] = p3 + t1 * alphaR;
    } else {
        float alpha = distance(p0, p3) / 3.0f;
        b[1] = p0 + t0 * alpha;
        b[2] = p3 + t1 * alpha;
    }
}

float UT_CurveFit::error(int first, int last, const UT_Vector2 *b,
                         const float *u, int &split) const
{
    split = int((first + last) * 0.5);
    float err = 0.0f;
    for (int i = first + 1; i < last; ++i) {
        float dist = float((bezier(b, 4, u[i - first]) - pt(i)).length2());
        if (dist >= err) {
            err = dist;
            split = i;
        }
    }
    return err;
}

float UT_CurveFit::functionError(int first, int last, const UT_Vector2 *b,
                                 int &split) const
{
    split = int((first + last) * 0.5);
    float dx = b[3].x() - b[0].x();
    float delta = b[3].y() - b[0].y();
    // A vertical end tangent has no finite slope; it is taken as flat so the
    // measure stays defined and the split logic decides.
    float d0 = b[1].x() - b[0].x();
    float d1 = b[3].x() - b[2].x();
    float m0 = (d0 != 0.0f) ? (b[1].y() - b[0].y()) / d0 * dx : 0.0f;
    float m1 = (d1 != 0.0f) ? (b[3].y() - b[2].y()) / d1 * dx : 0.0f;
    float err = 0.0f;
    for (int i = first + 1; i < last; ++i) {
        float t = (dx != 0.0f) ? (myXY[2 * i] - b[0].x()) / dx : 0.0f;
        float h = b[0].y() + m0 * t + (3.0f * delta - 2.0f * m0 - m1) * t * t +
                  (m0 + m1 - 2.0f * delta) * t * t * t;
        float e = h - myXY[2 * i + 1];
        float dist = e * e;
        if (dist >= err) {
            err = dist;
            split = i;
        }
    }
    return err;
}

UT_CurveFit::SpanResult UT_CurveFit::cubicSpan(const Span &span,
                                               UT_CurveFitSegment *&seg,
                                               int &split)
{
    seg = nullptr;
    const int first = span.first, last = span.last;
    const UT_Vector2 &t0 = span.t0, &t1 = span.t1;
    int m = last - first + 1;
    if (m <= 2) {
        seg = newSegment();
        if (!seg)
            return SPAN_FAILED;
        float dist = distance(pt(first), pt(last)) / 3.0f;
        seg->p0 = pt(first);
        seg->p1 = seg->p0 + t0 * dist;
        seg->p2 = pt(last) + t1 * dist;
        seg->kind = 1;
        return SPAN_FITTED;
    }

    UT_Vector2 b[4];
    float err;
    float *u = nullptr;
    if (functionMode) {
        float alpha = distance(pt(first), pt(last)) / 3.0f;
        b[0] = pt(first);
        b[3] = pt(last);
        b[1] = b[0] + t0 * alpha;
        b[2] = b[3] + t1 * alpha;
        err = functionError(first, last, b, split);
        measured += m;
    } else {
        u = scratch(2 * m);
        if (!u)
            return SPAN_FAILED;
        chordParameters(first, last, u);
        generate(first, last, t0, t1, u, b);
        err = error(first, last, b, u, split);
        measured += m;
    }

    bool ok = err < tolerance;
    if (!ok && !functionMode && err < tolerance * tolerance) {
        float *up = u + m;
        for (int pass = 0; pass < 4 && !ok; ++pass) {
            for (int k = 0; k < m; ++k)
                up[k] = newton(b, pt(first + k), u[k]);
            generate(first, last, t0, t1, up, b);
            err = error(first, last, b, up, split);
            measured += m;
            if (err < tolerance)
                ok = true;
            else
                for (int k = 0; k < m; ++k)
                    u[k] = up[k];
        }
    }

    if (ok) {
        seg = newSegment();
        if (!seg)
            return SPAN_FAILED;
        seg->p0 = b[0];
        seg->p1 = b[1];
        seg->p2 = b[2];
        seg->kind = 0;
        fitted = 1;
        return SPAN_FITTED;
    }

    // An interrupted span leaves a gap: the whole piece is dropped.
    if (myInterrupt && myInterrupt->opInterrupt())
        return SPAN_FAILED;

    // The split point is always an inner point, so both halves are shorter.
    split = boundedSplit(first, last, split);
    return SPAN_SPLIT;
}

UT_CurveFit::Piece UT_CurveFit::fitCubic(int first, int last,
                                         const UT_Vector2 &t0,
                                         const UT_Vector2 &t1)
{
    Piece none = {nullptr, nullptr, 0};
    Piece out = none;
    std::vector<Span> &todo = mySpans;
    todo.clear();
    try {
        todo.push_back(Span{first, last, t0, t1});
        while (!todo.empty()) {
            Span span = todo.back();
            todo.pop_back();
            UT_CurveFitSegment *seg;
            int split;
            SpanResult r = cubicSpan(span, seg, split);
            if (r == SPAN_FITTED) {
                append(out, seg);
                continue;
            }
            if (r == SPAN_FAILED) {
                freeChain(out.head);
                return none;
            }
            // The halves meet at the split point with its tangent, the
            // left half ending along it and the right starting against it.
            UT_Vector2 tc = tangent(split);
            todo.push_back(Span{split, span.last, -tc, span.t1});
            todo.push_back(Span{span.first, split, span.t0, tc});
        }
    } catch (const std::bad_alloc &) {
        freeChain(out.head);
        return none;
    }
    return out;
}

int UT_CurveFit::fitCurve(const float *xy, int n, int closedFlag, float tol,
                          UT_Interrupt *interrupt)
{
    clearSegments();
    fitted = 0;
    segmentCount = 0;
    measured = 0;
    tolerance = tol;
    pointCount = n;
    closed = closedFlag;
    if (!xy || n < 1)
        return 0;
    myXY = xy;
    myN = n;

    // A scope that opens the operation and closes it however the fit ends.
    struct Polling {
        UT_CurveFit &fit;
        UT_Interrupt *boss;
        int ok;
        Polling(UT_CurveFit &f, UT_Interrupt *b)
            : fit(f), boss(b), ok(b ? b->opStart("Fitting Curve") : 1)
        {
            fit.myInterrupt = b;
        }
        ~Polling()
        {
            fit.myInterrupt = nullptr;
            if (boss)
                boss->opEnd();
        }
    } polling(*this, interrupt);
    if (!polling.ok)
        return 0;

    UT_CurveFitSegment *tail = nullptr;
    int start = 0;
    do {
        int end = n - 1;
        if (mode == 1 || mode == 2) {
            for (int i = start + 2; i < n - 3; ++i) {
                UT_Vector2 p = pt(i);
                if (isCorner(pt(i + 2) - p, pt(i - 2) - p)) {
                    end = i;
                    break;
                }
            }
        }

        Piece piece = {nullptr, nullptr, 0};
        if (mode == 1)
            piece = fitLine(start, end, 1);
        else if (mode == 2)
            piece = fitLine(start, end, 0);

        if (!piece.head && mode != 1) {
            UT_Vector2 t0 = -tangent(start);
            UT_Vector2 t1 = tangent(end);
            if (closed && end == n - 1) {
                bool corner = (n - 1 < 2) ||
                              isCorner(pt(2) - pt(0), pt(n - 2) - pt(0));
                if (!corner) {
                    t1 = normalised(t1 - t0);
                    t0 = -t1;
                }
            }
            piece = fitCubic(start, end, t0, t1);
        }

        if (piece.head) {
            segmentCount += piece.count;
            if (tail)
                tail->next = piece.head;
            else
                segments = piece.head;
            tail = piece.tail;
        }

        if (interrupt && interrupt->opInterrupt())
            break;
        start = end;
    } while (start < n - 1);

    myXY = nullptr;
    return segmentCount;
}
