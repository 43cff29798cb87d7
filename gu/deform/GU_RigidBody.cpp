// Rigid-body parameters of a detail: the inertia tensor per unit mass about
// the origin, from the detail's points or from random points inside its
// closed geometry, and the tensor's inverse.
//
// The random points come from a 32-bit linear congruential generator
// seeded afresh at every call, so a given detail and count always give the
// same points. A candidate is drawn uniformly in the bounding box and kept
// when the ray tree's parity test finds it inside; open or flat geometry
// has (almost) no inside, so the draws per sample are capped and the
// caller learns how many points were produced.
#include "gu/GU_Detail.h"

#include "geo/GEO_Point.h"
#include "gu/GU_Poll.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix3.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint32_t RB_SEED = 463431u;
const uint32_t RB_MULTIPLIER = 1664525u;
const uint32_t RB_INCREMENT = 1013904223u;
// Rejected candidates between two polls of the interrupt.
const int RB_POLL_REJECTS = 256;
// A bounding box this thin along an axis has no inside to sample.
const float RB_FLAT = 1e-5f;
// A tensor whose determinant is this small against its largest entry
// cubed has no usable inverse.
const double RB_SINGULAR = 1e-12;

// The generator's next draw in [0, 1): the low 23 bits of the new state
// as the mantissa of a float in [1, 2), less 1.
float rbDraw(uint32_t &state)
{
    state = state * RB_MULTIPLIER + RB_INCREMENT;
    uint32_t bits = 0x3f800000u | (state & 0x007fffffu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

// Sums of the second moments of the points, each weighted w.
struct RbMoments {
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

    void add(double x, double y, double z, double w)
    {
        m[0][0] += (y * y + z * z) * w;
        m[1][1] += (x * x + z * z) * w;
        m[2][2] += (x * x + y * y) * w;
        m[0][1] -= x * y * w;
        m[1][0] -= y * x * w;
        m[0][2] -= x * z * w;
        m[2][0] -= z * x * w;
        m[1][2] -= y * z * w;
        m[2][1] -= z * y * w;
    }
};

// The interrupt scope of getRBDParameters.
class RbScope {
public:
    explicit RbScope(UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        myOpen = myIntr.opStart("Getting RBD Parameters") != 0;
    }
    ~RbScope() { myIntr.opEnd(); }
    bool open() const { return myOpen; }

private:
    GU_Poll myIntr;
    bool myOpen;
};

} // namespace

int
GU_Detail::samplePointsInside(UT_Vector3 *out, int count, UT_Interrupt *interrupt)
{
    if (!out || count <= 0 || numPrimitives() == 0)
        return 0;
    UT_BoundingBox box;
    if (!getBBox(&box))
        return 0;
    const float lo[3] = {box.xmin, box.ymin, box.zmin};
    const float size[3] = {box.xmax - box.xmin, box.ymax - box.ymin,
                           box.zmax - box.zmin};
    for (float s : size)
        if (!std::isfinite(s) || std::fabs(s) <= RB_FLAT)
            return 0;
    // The tree is freed when the sampling ends, whichever way it ends.
    GU_RayTree tree(this);
    if (tree.reportFailure() || tree.leafCount() == 0)
        return 0;
    GU_Poll intr(interrupt);
    uint32_t state = RB_SEED;
    int produced = 0;
    while (produced < count) {
        bool kept = false;
        UT_Vector3 candidate(0, 0, 0);
        for (int draw = 0; draw < RBD_MAX_DRAWS && !kept; draw++) {
            if (draw && draw % RB_POLL_REJECTS == 0 && intr.opInterrupt()) {
                // The candidate under test takes its entry, but it failed
                // the inside test, so it is not among the points produced.
                out[count - 1 - produced] = candidate;
                return produced;
            }
            float r[3];
            for (float &x : r)
                x = rbDraw(state);
            UT_Vector3 p(lo[0] + size[0] * r[0], lo[1] + size[1] * r[1], lo[2] + size[2] * r[2]);
            candidate = p;
            if (tree.isInside(p)) {
                // From the last entry down, so that the k-th point kept
                // is out[count - 1 - k].
                out[count - 1 - produced++] = p;
                kept = true;
            }
        }
        if (!kept || intr.opInterrupt())
            break;
    }
    return produced;
}

int
GU_Detail::getRBDParameters(RBDCollision *body, float *inertia, UT_Matrix3 &inverseInertia,
                            int samples, int collisionArgument, UT_Interrupt *interrupt)
{
    auto clear = [&]() {
        if (inertia)
            std::fill(inertia, inertia + 9, 0.0f);
        std::fill(inverseInertia.data(), inverseInertia.data() + 9, 0.0f);
    };
    clear();
    if (samples < -1 || samples == 0 || samples > RBD_MAX_SAMPLES)
        return RBD_FAILED;
    RbScope scope(interrupt);
    if (!scope.open())
        return RBD_FAILED;
    if (body)
        body->setupCollision(this, collisionArgument, interrupt);

    RbMoments moments;
    if (samples == -1) {
        const unsigned n = numPoints();
        if (n == 0)
            return RBD_FAILED;
        if (n < 3) {
            // Too few points to have a spread: the box's extents stand in.
            UT_BoundingBox box;
            getBBox(&box);
            double dx = double(box.xmax) - box.xmin, dy = double(box.ymax) - box.ymin,
                   dz = double(box.zmax) - box.zmin;
            moments.m[0][0] = (dy * dy + dz * dz) * 0.2;
            moments.m[1][1] = (dx * dx + dz * dz) * 0.2;
            moments.m[2][2] = (dx * dx + dy * dy) * 0.2;
        } else {
            const double w = 1.0 / n;
            for (unsigned i = 0; i < n; i++) {
                const UT_Vector4 &p = point(i)->getPos();
                moments.add(p.x(), p.y(), p.z(), w);
            }
        }
    } else {
        // Only the samples produced count: a flat, open or interrupted
        // detail may give fewer than asked, or none.
        std::vector<UT_Vector3> buffer(static_cast<size_t>(samples));
        const int n = samplePointsInside(buffer.data(), samples, interrupt);
        if (n <= 0)
            return RBD_FAILED;
        const double w = 1.0 / n;
        // The sampler fills the buffer from its end.
        for (int i = samples - n; i < samples; i++) {
            const UT_Vector3 &p = buffer[size_t(i)];
            moments.add(p.x(), p.y(), p.z(), w);
        }
    }

    UT_Matrix3 tensor;
    double largest = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            tensor(r, c) = float(moments.m[r][c]);
            largest = std::max(largest, std::fabs(moments.m[r][c]));
            if (inertia)
                inertia[r * 3 + c] = tensor(r, c);
        }
    const double (&m)[3][3] = moments.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(largest > 0) || !(std::fabs(det) > RB_SINGULAR * largest * largest * largest) ||
        tensor.invert(inverseInertia) != 0) {
        std::fill(inverseInertia.data(), inverseInertia.data() + 9, 0.0f);
        return RBD_SINGULAR;
    }
    return RBD_OK;
}
