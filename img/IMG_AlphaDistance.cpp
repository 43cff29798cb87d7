#include "img/IMG_AlphaDistance.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "img/IMG_Raster.h"

namespace {

// No distance within a raster of 32767 x 32767 pixels exceeds this.
const int theLongestDistance = 46341;

// The largest squared distance whose float distance is within radius, by
// the rule of the span search (sqrt of the float sum, compared as float).
int32_t imgAcceptedSquare(int radius)
{
    if (radius >= theLongestDistance)
        return INT32_MAX - 1;
    int64_t r2 = int64_t(radius) * radius;
    while (r2 + 1 < INT32_MAX &&
           std::sqrt(float(r2 + 1)) <= float(radius))
        r2++;
    while (r2 > 0 && !(std::sqrt(float(r2)) <= float(radius)))
        r2--;
    return int32_t(r2);
}

} // namespace

double IMG_AlphaDistance::scratchBytes(int w, int h)
{
    return double(std::max(w, 0)) * double(std::max(h, 0)) *
               sizeof(uint16_t) +
           double(std::max(h, 0));
}

bool IMG_AlphaDistance::init(const IMG_Raster *raster, int lo, int hi,
                             int radius)
{
    myColumn.clear();
    myRowHas.clear();
    myBytes.set(0);
    myWidth = myHeight = 0;
    if (!raster || !raster->getPixels() || raster->getXres() <= 0 ||
        raster->getYres() <= 0)
        return false;
    const int W = raster->getXres(), H = raster->getYres();
    myWidth = W;
    myHeight = H;
    myRadius = std::min(std::max(radius, 0), theLongestDistance);
    myLimit = imgAcceptedSquare(myRadius);
    myColumn.assign(size_t(W) * size_t(H), FAR);
    myRowHas.assign(size_t(H), 0);
    myBytes.set(int64_t(scratchBytes(W, H)));
    const bool deep = raster->getDepth() == 1;
    const UT_RGBA *p8 = raster->getRaster();
    const UT_RGBA16 *p16 = raster->getRaster16();
    const int far = myRadius;
    for (int y = 0; y < H; y++) {
        uint16_t *col = myColumn.data() + size_t(y) * W;
        const size_t base = size_t(y) * W;
        // Distance to the last qualifying pixel on the left ...
        int last = -1;
        for (int x = 0; x < W; x++) {
            const int a = deep ? p16[base + x].a : p8[base + x].a;
            if (a >= lo && a <= hi) {
                last = x;
                myRowHas[size_t(y)] = 1;
            }
            if (last >= 0 && x - last <= far)
                col[x] = uint16_t(x - last);
        }
        if (!myRowHas[size_t(y)])
            continue;
        // ... and to the next one on the right.
        int next = -1;
        for (int x = W - 1; x >= 0; x--) {
            if (col[x] == 0)
                next = x;
            if (next >= 0 && next - x <= far && next - x < col[x])
                col[x] = uint16_t(next - x);
        }
    }
    return true;
}

void IMG_AlphaDistance::row(int y, int32_t *d2, int32_t *dy) const
{
    const int W = myWidth;
    for (int x = 0; x < W; x++) {
        d2[x] = INT32_MAX;
        dy[x] = 0;
    }
    if (y < 0 || y >= myHeight)
        return;
    const int span = std::min(myRadius, myHeight - 1);
    const int first = std::max(-span, -y);
    const int last = std::min(span, myHeight - 1 - y);
    for (int off = first; off <= last; off++) {
        const int r = y + off;
        if (!myRowHas[size_t(r)])
            continue;
        const uint16_t *col = myColumn.data() + size_t(r) * W;
        const int32_t off2 = off * off;
        for (int x = 0; x < W; x++) {
            const int32_t h = col[x] == FAR ? 0 : col[x];
            int32_t v = h * h + off2;
            v = col[x] == FAR ? INT32_MAX : v;
            const bool nearer = v < d2[x];
            d2[x] = nearer ? v : d2[x];
            dy[x] = nearer ? off : dy[x];
        }
    }
    const int32_t limit = myLimit;
    for (int x = 0; x < W; x++)
        if (d2[x] > limit)
            d2[x] = NONE;
}
