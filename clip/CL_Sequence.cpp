/*
 * Joins track segments end to end into one sample array per channel and blends a region of samples
 * at each join. The method decides the length: two segments of 10 samples with a region of 4 give
 * 24 samples under Insert, 20 under Preserve and 16 under Overlap. A single channel is blended as
 * it is written, carrying a held-back tail and the last values from one segment to the next.
 * Rotation and translation triples share helpers that first lay out the segments with placeholder
 * gaps; the gaps are then filled in order, because a fill reads samples on both sides.
 */
#include "clip/CL_Sequence.h"

#include <algorithm>
#include <cmath>

#include "clip/CL_Interrupt.h"
#include "clip/CL_Track.h"
#include "math/UT_TransformOrder.h"

namespace {

// The region after the method's limit on the shortest scaled segment.
int clLimitRegion(int region, int method, float shortest)
{
    // Overlap may use up a whole segment, but Preserve changes both a head and a tail, so it gets
    // at most half: a shortest length of 7 turns a region of 5 into int(3.5) = 3. Insert takes
    // nothing from the segments and keeps its region.
    if (method == CL_BLEND_OVERLAP && float(region) > shortest)
        return int(shortest);
    if (method == CL_BLEND_PRESERVE && 2.0f * float(region) > shortest)
        return int(shortest * 0.5f);
    return region;
}

// The weight table of a blend region, empty for the Cubic and Add shapes.
void clWeightTable(int region, float bias, int shape, std::vector<float> &table)
{
    table.clear();
    // Callers pass the region as requested, before it is limited. Limiting never raises it, so
    // every index below the limited region stays inside the table. An empty table tells them to
    // add or to use a cubic instead of weighting.
    if (region > 0 && shape != CL_SHAPE_CUBIC && shape != CL_SHAPE_ADD)
    {
        table.resize(size_t(region));
        CLblendWeights(region, table.data(), bias, shape);
    }
}

std::vector<float> clWeightTable(int region, float bias, int shape)
{
    std::vector<float> table;
    clWeightTable(region, bias, shape, table);
    return table;
}

// Moves v by whole cycles to lie within half a cycle of ref.
float clNearestCycle(float v, float ref, float cycle)
{
    // With v 350, ref 10 and cycle 360 the difference of 340 rounds to one cycle, giving -10. A
    // cycle of 0 or less must leave here, before the division.
    if (cycle <= 0.0f || std::fabs(v - ref) <= cycle * 0.5f)
        return v;
    return v - std::round((v - ref) / cycle) * cycle;
}

} // namespace

int CLsequenceTracks(std::vector<float> &out, const CL_TrackList &segments,
                     int region, float bias, float step, int mirror,
                     int method, int rotational, float cycle, int shape,
                     float firstFraction, float lastFraction,
                     int anchorSegment, int *anchorPosition,
                     UT_Interrupt *interrupt)
{
    // This scratch lasts for one call; a caller that sequences repeatedly can hand its own to the
    // overload below and reuse the storage.
    CL_SequenceScratch scratch;
    return CLsequenceTracks(out, segments, region, bias, step, mirror, method,
                            rotational, cycle, shape, firstFraction,
                            lastFraction, anchorSegment, anchorPosition,
                            scratch, interrupt);
}

// Each segment is copied to cur, mirrored, offset, joined to what the previous one left behind,
// and written out. Under Preserve and Overlap its last r samples are held back as the tail for the
// next join.
int CLsequenceTracks(std::vector<float> &out, const CL_TrackList &segments,
                     int region, float bias, float step, int mirror,
                     int method, int rotational, float cycle, int shape,
                     float firstFraction, float lastFraction,
                     int anchorSegment, int *anchorPosition,
                     CL_SequenceScratch &scratch, UT_Interrupt *interrupt)
{
    CL_InterruptScope scope("Sequencing Channels", interrupt);
    // A scope that did not start returns before out is cleared, so the caller's samples stay as
    // they were.
    if (!scope.started())
        return 0;
    out.clear();
    int n = int(segments.size());
    if (anchorPosition)
        *anchorPosition = 0;
    if (n == 0)
        return 0;

    // What each segment contributes: c samples from index first.
    std::vector<int> &counts = scratch.counts, &firsts = scratch.firsts;
    counts.assign(static_cast<size_t>(n), 0);
    firsts.assign(static_cast<size_t>(n), 0);
    float shortest = 0.0f;
    for (int i = 0; i < n; i++)
    {
        int len = segments[size_t(i)] ? segments[size_t(i)]->getLength() : 0;
        float scaled = float(len);
        int c = len;
        if (i == 0)
        {
            // The first segment keeps its end and the last one its start. With 11 samples and a
            // firstFraction of 0.5, c is int(5 + 1.5) = 6 and firsts[0] is int(5 + 0.5) = 5, so
            // samples 5 to 10 are used. A lone segment is both first and last, so both fractions
            // shrink its count.
            scaled *= firstFraction;
            float f = firstFraction * (n == 1 ? lastFraction : 1.0f);
            c = int(float(len - 1) * f + 1.5f);
            firsts[0] = int((1.0f - firstFraction) * float(len - 1) + 0.5f);
        }
        else if (i == n - 1)
        {
            scaled *= lastFraction;
            c = int(float(len - 1) * lastFraction + 1.5f);
        }
        // Rounding can ask for a sample that an empty segment lacks, so start and count are both
        // held inside the segment.
        firsts[size_t(i)] = std::min(std::max(firsts[size_t(i)], 0), len);
        c = std::min(std::max(c, 0), len - firsts[size_t(i)]);
        counts[size_t(i)] = c;
        shortest = i == 0 ? scaled : std::min(shortest, scaled);
    }
    std::vector<float> &weights = scratch.weights;
    // Preserve applies bias through the meeting value further down, so its table is built with a
    // neutral 0.5 to avoid counting bias twice.
    clWeightTable(region, method != CL_BLEND_PRESERVE ? bias : 0.5f, shape,
                  weights);
    int r = std::max(clLimitRegion(region, method, shortest), 0);
    // Short segments shrink the region so that no join reads outside a
    // segment: Preserve keeps a head and a tail apart, Overlap needs one
    // sample past the region for the cubic's end slope.
    int fewest = *std::min_element(counts.begin(), counts.end());
    if (method == CL_BLEND_PRESERVE)
        r = std::min(r, fewest / 2);
    else if (method == CL_BLEND_OVERLAP)
        r = std::min(r, shape == CL_SHAPE_CUBIC ? fewest - 1 : fewest);
    // An empty segment makes fewest - 1 equal -1, which would turn into a huge size in the assign
    // of inserted.
    r = std::max(r, 0);

    // These carry the end of the previous segment, after its offset and blend, into the next pass.
    // Offsets therefore accumulate along the sequence.
    float prevLast = 0.0f, prevSecond = 0.0f, prevSlope = 0.0f;
    float anchor = 0.0f;
    std::vector<float> &cur = scratch.cur, &tail = scratch.tail,
                       &inserted = scratch.inserted;
    cur.clear();
    tail.clear();
    inserted.assign(static_cast<size_t>(r), 0.0f);
    for (int i = 0; i < n; i++)
    {
        // Stopping here still runs the anchor correction below, and the samples written so far are
        // returned.
        if (scope.pollNow(i * 100 / n))
            break;
        int c = counts[size_t(i)];
        const float *src =
            segments[size_t(i)] ? segments[size_t(i)]->getData() : nullptr;
        // The segment is copied because the steps below change it in place while the track stays
        // const. A null segment gives an empty cur.
        cur.assign(src ? src + firsts[size_t(i)] : nullptr,
                   src ? src + firsts[size_t(i)] + c : nullptr);
        // A mirror of 1 reverses segments 0, 2, 4 and so on, 2 reverses segments 1, 3, 5, and 0
        // reverses none.
        if (mirror >= 1 && i % 2 == mirror - 1)
            std::reverse(cur.begin(), cur.end());
        int rr = c > 0 ? r : 0;
        if (i >= 1 && c > 0)
        {
            // At step 1 the segment starts one slope step past the previous value: prevLast 5,
            // prevSecond 4 and cur[0] 2 give an offset of 4, so it starts at 6. Step 0 leaves it
            // in place.
            float offset = ((prevLast - cur[0]) + (prevLast - prevSecond)) * step;
            for (float &v : cur)
                v += offset;
            if (i == anchorSegment)
            {
                // Removing this offset from the whole output at the end puts the anchor segment
                // back at its own level. Its position skips the r samples that Insert or Preserve
                // still write ahead of it; under Overlap the segment begins right at the end of
                // out.
                anchor = offset;
                if (anchorPosition)
                    *anchorPosition = int(out.size()) +
                                      (method != CL_BLEND_OVERLAP ? r : 0);
            }
        }
        // Preserve and Overlap blend against the held-back tail and need all rr samples of it.
        // Insert never fills tail, so it has its own condition.
        bool join = i >= 1 && rr > 0 && int(tail.size()) >= rr;
        if (method == CL_BLEND_INSERT)
            join = i >= 1 && rr > 0;
        if (join && shape != CL_SHAPE_CUBIC)
        {
            // Cubic is excluded here and the region is above 0, so an empty table means the Add
            // shape, which sums the two sides at full weight.
            bool table = !weights.empty();
            auto w = [&](int k) { return table ? weights[size_t(k)] : 1.0f; };
            if (method == CL_BLEND_INSERT)
            {
                // The start moves by one cycle so the fill takes the short way: from 350 to 10
                // with cycle 360, a becomes -10 and the fill climbs 20 instead of falling 340.
                float a = prevLast;
                if (rotational && std::fabs(a - cur[0]) > cycle * 0.5f)
                    a += a <= cur[0] ? cycle : -cycle;
                for (int k = 0; k < rr; k++)
                    inserted[size_t(k)] =
                        table ? (1.0f - w(k)) * a + w(k) * cur[0] : cur[0] + a;
            }
            else if (method == CL_BLEND_PRESERVE)
            {
                // Here the next segment's start moves instead: prevLast 350 and cur[0] 10 with
                // cycle 360 make c0 370.
                float c0 = cur[0];
                if (rotational && std::fabs(prevLast - c0) > cycle * 0.5f)
                    c0 += prevLast <= c0 ? -cycle : cycle;
                // Both sides bend towards this value. With those numbers and bias 0.5 it is 360,
                // so the tail is raised by up to 10 and the head lowered by up to 10, the head's
                // weights running backwards so the change fades away from the join. Bias 0 moves
                // only the tail, bias 1 only the head.
                float meet = (1.0f - bias) * c0 + bias * prevLast;
                for (int k = 0; k < rr; k++)
                    out.push_back(tail[size_t(k)] + (meet - prevLast) * w(k));
                for (int k = 0; k < rr; k++)
                    cur[size_t(k)] += (meet - c0) * w(rr - 1 - k);
            }
            else
            {
                // The mix replaces the head of cur, and the tail is never written by itself, which
                // is why each overlap shortens the output by rr.
                for (int k = 0; k < rr; k++)
                {
                    float t = tail[size_t(k)];
                    float v = rotational ? clNearestCycle(cur[size_t(k)], t, cycle)
                                         : cur[size_t(k)];
                    cur[size_t(k)] = table ? (1.0f - w(k)) * t + w(k) * v : t + v;
                }
            }
        }
        else if (join)
        {
            // The slope just past the region, so the curve leaves it in the direction the segment
            // goes on.
            float end1 = c > rr ? cur[size_t(rr)] - cur[size_t(rr - 1)] : 0.0f;
            if (method == CL_BLEND_INSERT)
                CLcubicFill(rr, inserted.data(), 0.0f, prevLast, prevSlope,
                            float(rr + 1), cur[0],
                            c > 1 ? cur[1] - cur[0] : 0.0f);
            else if (method == CL_BLEND_OVERLAP)
            {
                // The curve starts from the last sample already in out and replaces the whole
                // overlap, so the tail's values are dropped.
                std::vector<float> &p = scratch.cubic;
                p.assign(static_cast<size_t>(rr), 0.0f);
                CLcubicFill(rr, p.data(), 0.0f, prevLast, prevSlope, float(rr),
                            cur[size_t(rr - 1)], end1);
                std::copy(p.begin(), p.end(), cur.begin());
            }
            else
            {
                // The tail goes out unchanged here; only the next segment's head is redrawn, from
                // the tail's last value and slope. A single tail sample has no slope, so 0 is
                // used.
                float t1 = tail[size_t(rr - 1)];
                float s0 = rr >= 2 ? t1 - tail[size_t(rr - 2)] : 0.0f;
                std::vector<float> &p = scratch.cubic;
                p.assign(static_cast<size_t>(rr), 0.0f);
                CLcubicFill(rr, p.data(), 0.0f, t1, s0, float(rr),
                            cur[size_t(rr - 1)], end1);
                out.insert(out.end(), tail.begin(), tail.begin() + rr);
                std::copy(p.begin(), p.end(), cur.begin());
            }
        }
        if (method == CL_BLEND_INSERT)
        {
            if (i >= 1 && rr > 0)
                out.insert(out.end(), inserted.begin(), inserted.begin() + rr);
            out.insert(out.end(), cur.begin(), cur.end());
        }
        else
        {
            // The last rr samples wait for the next join, which may still change them. The final
            // segment has no next join, so its tail is written at once.
            int keep = std::max(c - rr, 0);
            out.insert(out.end(), cur.begin(), cur.begin() + keep);
            tail.assign(cur.begin() + keep, cur.end());
            if (i == n - 1)
                out.insert(out.end(), tail.begin(), tail.end());
        }
        // An empty segment leaves the carried values alone, so the next one continues from the
        // last segment that had samples.
        if (c < 1)
            continue;
        if (method == CL_BLEND_OVERLAP)
        {
            // The next segment will start where the tail starts, so it continues from the sample
            // before the tail: index 5 for c 10 and rr 4.
            int at = c - rr - 1;
            prevLast = at >= 0 ? cur[size_t(at)] : 0.0f;
            prevSecond = at - 1 >= 0 ? cur[size_t(at - 1)] : prevLast;
            prevSlope = at - 1 > 1 ? prevLast - cur[size_t(at - 1)] : 0.0f;
        }
        else
        {
            prevLast = cur[size_t(c - 1)];
            prevSecond = c >= 2 ? cur[size_t(c - 2)] : prevLast;
            prevSlope = c > 1 ? cur[size_t(c - 1)] - cur[size_t(c - 2)] : 0.0f;
        }
    }
    if (anchor != 0.0f)
        for (float &v : out)
            v -= anchor;
    return int(out.size());
}

namespace {

// The index range of segment i of n, of length len, that the rotation and
// translation sequencers copy, given the region r.
void clSegmentRange(int i, int n, int len, int r, int method, int &from,
                    int &to)
{
    from = 0;
    to = len;
    // The cuts make room for the r gap samples. Preserve removes r in total per join, so the
    // length holds: r 5 takes 2 from the end before and 3 from the start after. Overlap removes r
    // on each side, a net loss of r.
    if (method == CL_BLEND_PRESERVE)
    {
        if (i > 0)
            from = (r + 1) / 2;
        if (i < n - 1)
            to = len - r / 2;
    }
    else if (method == CL_BLEND_OVERLAP)
    {
        if (i > 0)
            from = r;
        if (i < n - 1)
            to = len - r;
    }
    from = std::min(std::max(from, 0), len);
    // A middle segment can lose more than it has: len 10 and r 8 under Overlap give from 8 and to
    // 2. Raising to up to from makes the range empty rather than negative.
    to = std::max(std::min(to, len), from);
}

int clSegmentLength(const CL_TrackList &x, const CL_TrackList &y,
                    const CL_TrackList &z, size_t i)
{
    // The shortest of the three axes counts, so copying all axes over one range never reads past a
    // track.
    int len = x[i] ? x[i]->getLength() : 0;
    len = std::min(len, i < y.size() && y[i] ? y[i]->getLength() : 0);
    len = std::min(len, i < z.size() && z[i] ? z[i]->getLength() : 0);
    return len;
}

// Appends the segments with gaps of r samples between them (values -1);
// with offsets set, each segment after the first starts at the previous
// output value times the step of its axis. Records each gap's position and
// the end of the segment after it. Returns false when interrupted.
bool clAppendSegments(std::vector<float> *out[3], const CL_TrackList *seg[3],
                      int r, int method, const float *steps,
                      CL_InterruptScope &scope, std::vector<int> &gaps,
                      std::vector<int> &ends)
{
    int n = int(seg[0]->size());
    float prevLast[3] = {0, 0, 0};
    for (int i = 0; i < n; i++)
    {
        if (scope.pollNow(i * 100 / n))
            return false;
        int len = clSegmentLength(*seg[0], *seg[1], *seg[2], size_t(i));
        int from, to;
        clSegmentRange(i, n, len, r, method, from, to);
        for (int a = 0; a < 3; a++)
        {
            const float *d = (*seg[a])[size_t(i)]->getData();
            // Without steps no offset applies, and an empty range must not read d[from].
            float offset = i >= 1 && steps && to > from
                               ? (prevLast[a] - d[from]) * steps[a]
                               : 0.0f;
            for (int k = from; k < to; k++)
                out[a]->push_back(d[k] + offset);
            if (!out[a]->empty())
                prevLast[a] = out[a]->back();
        }
        // ends gets one entry per segment and gaps one fewer, so ends[g + 1] closes the segment
        // that follows gaps[g]. The axes grow in step, so out[0] speaks for all three.
        ends.push_back(int(out[0]->size()));
        if (i < n - 1)
        {
            gaps.push_back(int(out[0]->size()));
            for (int a = 0; a < 3; a++)
                out[a]->insert(out[a]->end(), size_t(r), -1.0f);
        }
    }
    return true;
}

// Empties the outputs, checks that the three lists pair up and limits the
// region on the shortest segment.
bool clSequenceSetUp(std::vector<float> *out[3], const CL_TrackList &x,
                     const CL_TrackList &y, const CL_TrackList &z,
                     int &region, int method)
{
    // Clearing first means a refused input leaves empty outputs. A null track in any list refuses
    // the whole sequence, because the append step dereferences every one.
    for (int a = 0; a < 3; a++)
        out[a]->clear();
    if (x.empty() || y.size() != x.size() || z.size() != x.size())
        return false;
    float shortest = 0.0f;
    for (size_t i = 0; i < x.size(); i++)
    {
        if (!x[i] || !y[i] || !z[i])
            return false;
        float len = float(clSegmentLength(x, y, z, i));
        shortest = i == 0 ? len : std::min(shortest, len);
    }
    region = std::max(clLimitRegion(region, method, shortest), 0);
    return true;
}

} // namespace

int CLsequenceRotations(std::vector<float> &outX, std::vector<float> &outY,
                        std::vector<float> &outZ, const CL_TrackList &segX,
                        const CL_TrackList &segY, const CL_TrackList &segZ,
                        int region, float bias, int method, float stepX,
                        float stepY, float stepZ,
                        const UT_TransformOrder &order, int shape,
                        UT_Interrupt *interrupt)
{
    CL_InterruptScope scope("Sequencing Channels", interrupt);
    if (!scope.started())
        return 0;
    std::vector<float> *out[3] = {&outX, &outY, &outZ};
    // The set-up below lowers region in place, and the weight table needs the value from before.
    int requested = region;
    if (!clSequenceSetUp(out, segX, segY, segZ, region, method))
        return 0;
    std::vector<float> weights = clWeightTable(requested, bias, shape);
    const CL_TrackList *seg[3] = {&segX, &segY, &segZ};
    const float steps[3] = {stepX, stepY, stepZ};
    std::vector<int> gaps, ends;
    bool done = clAppendSegments(out, seg, region, method, steps, scope, gaps,
                                 ends);
    int r = region;
    int total = int(outX.size());
    if (done && r > 0)
        for (int p : gaps)
        {
            if (p + r > total)
                break;
            float a[3], b[3];
            bool differ = false;
            for (int ax = 0; ax < 3; ax++)
            {
                const std::vector<float> &o = *out[ax];
                // A gap with samples on one side only uses that side for both ends, so it is
                // filled with a constant.
                a[ax] = p > 0 ? o[size_t(p - 1)] : (p + r < total ? o[size_t(p + r)] : 0.0f);
                b[ax] = p + r < total ? o[size_t(p + r)] : a[ax];
                differ = differ || std::fabs(a[ax] - b[ax]) >= 1e-5f;
            }
            // Ends that agree within 1e-5 on all axes need no rotation blend.
            if (differ)
                CLfillRotationBlend(outX.data() + p, outY.data() + p,
                                    outZ.data() + p, a[0], a[1], a[2], b[0],
                                    b[1], b[2], r,
                                    weights.empty() ? nullptr : weights.data(),
                                    nullptr, order);
            else
                for (int ax = 0; ax < 3; ax++)
                    std::fill(out[ax]->begin() + p, out[ax]->begin() + p + r,
                              a[ax]);
        }
    return total;
}

// Gaps are filled by blending velocity rather than position, and each following segment is then
// moved to where the fill arrives. That is why no step offsets are passed to the append.
int CLsequenceTranslations(std::vector<float> &outX, std::vector<float> &outY,
                           std::vector<float> &outZ, const CL_TrackList &segX,
                           const CL_TrackList &segY, const CL_TrackList &segZ,
                           int region, int method, UT_Interrupt *interrupt)
{
    CL_InterruptScope scope("Sequencing Channels", interrupt);
    if (!scope.started())
        return 0;
    std::vector<float> *out[3] = {&outX, &outY, &outZ};
    if (!clSequenceSetUp(out, segX, segY, segZ, region, method))
        return 0;
    const CL_TrackList *seg[3] = {&segX, &segY, &segZ};
    std::vector<int> gaps, ends;
    bool done =
        clAppendSegments(out, seg, region, method, nullptr, scope, gaps, ends);
    int r = region;
    int total = int(outX.size());
    if (!done || r < 1)
        return total;
    std::vector<float> vel(static_cast<size_t>(r));
    for (size_t g = 0; g < gaps.size(); g++)
    {
        int p = gaps[g];
        int q = ends[g + 1];
        for (int ax = 0; ax < 3; ax++)
        {
            std::vector<float> &o = *out[ax];
            // Three samples on each side, repeated at a short side.
            auto before = [&](int k) {
                int i = p - 1 - k;
                // The segment before gap g starts where the previous gap ended; reading stops
                // there so that no fill is mistaken for segment data.
                int first = g == 0 ? 0 : gaps[g - 1] + r;
                if (p - 1 < first)
                    return p + r < total ? o[size_t(p + r)] : 0.0f;
                return o[size_t(std::max(i, first))];
            };
            auto after = [&](int k) {
                int i = p + r + k;
                // With no segment samples after the gap, all three reads return the same value and
                // the end velocity and acceleration become 0.
                if (p + r >= q)
                    return before(0);
                return o[size_t(std::min(i, q - 1))];
            };
            float a1 = before(0), a2 = before(1), a3 = before(2);
            float b0 = after(0), b1 = after(1), b2 = after(2);
            // First differences give the velocity and second differences its change: samples 1, 2,
            // 4 before the gap give velStart 2 and accStart 1.
            float velStart = a1 - a2, accStart = velStart - (a2 - a3);
            float velEnd = b1 - b0, accEnd = (b2 - b1) - velEnd;
            CLcubicFill(r, vel.data(), 0.0f, velStart, accStart, float(r + 1),
                        velEnd, accEnd);
            // Adding up the velocities turns them back into positions, starting from the last
            // sample before the gap.
            float sum = a1;
            for (int k = 0; k < r; k++)
            {
                sum += vel[size_t(k)];
                o[size_t(p + k)] = sum;
            }
            // Puts the next sample one velEnd past the fill: sum 7, b0 2 and velEnd 1 give a shift
            // of 6, moving b0 to 8. The next gap reads this shifted segment, so gaps must be
            // handled in ascending order.
            float shift = sum - b0 + velEnd;
            for (int k = p + r; k < q; k++)
                o[size_t(k)] += shift;
        }
    }
    return total;
}
