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
    const double W = std::max(w, 0), H = std::max(h, 0);
    return W * H * sizeof(int16_t) + (W + 1) * (sizeof(int32_t) + 2 * sizeof(double));
}

bool IMG_AlphaDistance::init(const IMG_Raster *raster, int lo, int hi,
                             int radius)
{
    myColumn.clear();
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
    myEnvelope.assign(size_t(W) + 1, 0);
    myBounds.assign(size_t(W) + 2, 0.0);
    myBytes.set(int64_t(scratchBytes(W, H)));
    const bool deep = raster->getDepth() == 1;
    const UT_RGBA *p8 = raster->getRaster();
    const UT_RGBA16 *p16 = raster->getRaster16();
    // Row offsets within each column: the nearest pixel at or below, from
    // the bottom row up ...
    const int far = std::min(myRadius, 32766);
    for (int y = 0; y < H; y++) {
        int16_t *col = myColumn.data() + size_t(y) * W;
        const int16_t *below = y > 0 ? col - W : nullptr;
        const size_t base = size_t(y) * W;
        for (int x = 0; x < W; x++) {
            const int a = deep ? p16[base + x].a : p8[base + x].a;
            if (a >= lo && a <= hi)
                col[x] = 0;
            else if (below && below[x] != FAR && -below[x] < far)
                col[x] = int16_t(below[x] - 1);
        }
    }
    // ... then the nearest above where it is nearer, or as near.
    for (int y = H - 2; y >= 0; y--) {
        int16_t *col = myColumn.data() + size_t(y) * W;
        const int16_t *above = col + W;
        for (int x = 0; x < W; x++) {
            if (above[x] == FAR || above[x] < 0 || above[x] >= far)
                continue;
            const int up = above[x] + 1;
            if (col[x] == FAR || up <= -col[x])
                col[x] = int16_t(up);
        }
    }
    return true;
}

void IMG_AlphaDistance::row(int y, int32_t *d2, int32_t *dx, int32_t *dy)
{
    const int W = myWidth;
    for (int x = 0; x < W; x++) {
        d2[x] = NONE;
        dx[x] = dy[x] = 0;
    }
    if (y < 0 || y >= myHeight)
        return;
    const int16_t *off = myColumn.data() + size_t(y) * W;
    auto g = [off](int q) { return off[q] < 0 ? -off[q] : off[q]; };
    // The lower envelope of the parabolas (x - q)^2 + g(q)^2 of the columns
    // q that have a qualifying pixel within the radius.
    int32_t *v = myEnvelope.data();
    double *z = myBounds.data();
    int k = -1;
    for (int q = 0; q < W; q++) {
        if (off[q] == FAR)
            continue;
        const double fq = double(g(q)) * g(q) + double(q) * q;
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -1e300;
            z[1] = 1e300;
            continue;
        }
        double s;
        for (;;) {
            const int p = v[k];
            const double fp = double(g(p)) * g(p) + double(p) * p;
            s = (fq - fp) / (2.0 * (q - p));
            if (s > z[k] || k == 0)
                break;
            k--;
        }
        if (s <= z[k]) {
            // q lies below the whole envelope.
            v[0] = q;
            z[0] = -1e300;
            z[1] = 1e300;
            k = 0;
            continue;
        }
        k++;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e300;
    }
    if (k < 0)
        return;
    int j = 0;
    for (int x = 0; x < W; x++) {
        while (z[j + 1] < x)
            j++;
        const int q = v[j];
        const int32_t ox = q - x;
        const int32_t oy = off[q];
        const int64_t d = int64_t(ox) * ox + int64_t(oy) * oy;
        if (d <= myLimit) {
            d2[x] = int32_t(d);
            dx[x] = ox;
            dy[x] = oy;
        }
    }
}
