/*
 * Builds a gridded plane from an axis code, a normal, three points or ready-made axes, then
 * measures it, fits it to a box, reads it from a stream and turns command words into plane codes.
 * Orientation lives in the base coordinate space and the grid in spacing and divisions, so an
 * extent is the product of those two. The constructors end by copying the base's normal into
 * savedNormal; a later setOrientation leaves that copy alone. load fills the plane's own fields
 * first and lets the base read last.
 */
#include "viewer/DM_RefPlane.h"

#include "math/UT_BoundingBox.h"
#include "util/UT_Args.h"
#include "util/UT_Endian.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>

namespace {

// The stored integers and floats of a plane are four bytes, least
// significant first, whatever the machine.
bool readLittle32(std::istream &is, uint32_t &out)
{
    unsigned char b[4];
    if (!is.read(reinterpret_cast<char *>(b), 4))
        return false;
    out = UTgetLittleEndian32(b);
    return true;
}

bool readLittleFloat(std::istream &is, float &out)
{
    uint32_t bits;
    if (!readLittle32(is, bits))
        return false;
    std::memcpy(&out, &bits, 4);
    return true;
}

// A stored spacing must be a finite number (a NaN or infinite step makes
// every grid line and snap point NaN) and stored divisions must stay within
// the grid's bound.
bool spacingValid(float s) { return std::isfinite(s); }
bool divisionsValid(long long d)
{
    return d >= 0 && d <= DM_REFPLANE_MAX_DIVISIONS;
}

} // namespace

DM_RefPlane::DM_RefPlane(int axisCode, float sx, float sy, unsigned dx,
                         unsigned dy, int centre)
    : UT_CoordSpace(axisCode == DM_PLANE_XY   ? 0
                    : axisCode == DM_PLANE_YZ ? 1
                                              : 2),
      spacingX(sx), spacingY(sy), divisionsX(dx), divisionsY(dy)
{
    savedNormal = normal;
    if (centre) {
        // Half the grid's extent: spacing 1 with 10 divisions moves the origin back by 5, so the
        // grid runs from -5 to 5 about its old place.
        const float w = sx * float(dx) * 0.5f, h = sy * float(dy) * 0.5f;
        float o[3] = {origin.x(), origin.y(), origin.z()};
        if (axisCode == DM_PLANE_XY) {
            o[0] -= w;
            o[1] -= h;
        } else if (axisCode == DM_PLANE_YZ) {
            o[1] -= w;
            o[2] -= h;
        } else {
            // The ZX plane's width goes along x here, not along its x axis.
            o[0] -= w;
            o[2] -= h;
        }
        origin.assign(o[0], o[1], o[2]);
    }
}

DM_RefPlane::DM_RefPlane(const UT_Vector3 &o, const UT_Vector3 &n,
                         const UT_Vector3 *xDirection, int normalise,
                         float sx, float sy, unsigned dx, unsigned dy)
    : UT_CoordSpace(0), spacingX(sx), spacingY(sy), divisionsX(dx),
      divisionsY(dy)
{
    origin = o;
    setOrientation(n, xDirection, normalise);
    savedNormal = normal;
}

DM_RefPlane::DM_RefPlane(const UT_Vector3 &p0, const UT_Vector3 &p1,
                         const UT_Vector3 &p2, const UT_Vector3 *xDirection,
                         int normalise, float sx, float sy, unsigned dx,
                         unsigned dy)
    : UT_CoordSpace(p0, p1, p2), spacingX(sx), spacingY(sy), divisionsX(dx),
      divisionsY(dy)
{
    if (xDirection) {
        const UT_Vector3 n(normal);
        setOrientation(n, xDirection, normalise);
    }
    savedNormal = normal;
}

DM_RefPlane::DM_RefPlane(const UT_Vector3 &o, const UT_Vector3 &x,
                         const UT_Vector3 &y, const UT_Vector3 &n, int flag,
                         float sx, float sy, unsigned dx, unsigned dy)
    : UT_CoordSpace(o, x, y, &n, flag), spacingX(sx), spacingY(sy),
      divisionsX(dx), divisionsY(dy)
{
    savedNormal = normal;
}

DM_RefPlane::~DM_RefPlane() = default;

// Finds an x direction p in the plane, takes y as n × p and hands all three to the base. The
// normal must not be zero, since the fallback divides by one of its components.
void DM_RefPlane::setOrientation(const UT_Vector3 &nIn,
                                 const UT_Vector3 *xDirection, int normalise)
{
    UT_Vector3 n(nIn);
    if (normalise)
        n.normalize();
    UT_Vector3 p(0, 0, 0);
    bool haveX = false;
    if (xDirection) {
        UT_Vector3 d(*xDirection);
        if (normalise)
            d.normalize();
        // The tolerance applies to the raw dot product, so with normalise off it depends on the
        // lengths of both vectors. A direction that fails is dropped, not projected into the
        // plane.
        if (std::fabs(n.dot(d)) <= 1e-5) {
            p = d;
            haveX = true;
        }
    }
    if (!haveX) {
        // Any p with n · p = 0 will do: two components are picked and the third is solved for,
        // dividing by a component of n known not to be zero. n = (0, 0, 1) gives p = (1, 1, 0),
        // and n = (1, 0, 0) gives p = (0, 1, 1).
        float px, py, pz;
        if (n.x() == 0.0f) {
            px = 1.0f;
            if (n.y() == 0.0f) {
                py = 1.0f;
                pz = (n.y() + n.x()) / -n.z();
            } else {
                pz = n.z() != 0.0f ? 1.0f / n.z() : 1.0f;
                py = (pz * n.z() + n.x()) / -n.y();
            }
        } else {
            py = n.y() != 0.0f ? 1.0f / n.y() : 1.0f;
            pz = n.z() != 0.0f ? 1.0f / n.z() : 1.0f;
            px = (py * n.y() + pz * n.z()) / -n.x();
        }
        p.assign(px, py, pz);
    }
    p.normalize();
    UT_Vector3 y = cross(n, p);
    setAxes(p, y, n, 1);
}

void DM_RefPlane::getCorners(UT_Vector3 c[4], const UT_Vector3 *offset) const
{
    UT_Vector3 o(origin);
    if (offset)
        o += *offset;
    UT_Vector3 ax(xAxis), ay(yAxis);
    ax *= spacingX * float(divisionsX);
    ay *= spacingY * float(divisionsY);
    c[0] = o;
    c[1] = o + ax;
    c[2] = o + ax + ay;
    c[3] = o + ay;
}

int DM_RefPlane::getBounds(UT_BoundingBox &box) const
{
    // Only a plane with both extents zero is refused, and box is then left untouched; one that has
    // shrunk to a line still gets bounds.
    if (spacingX * float(divisionsX) == 0.0f &&
        spacingY * float(divisionsY) == 0.0f)
        return 0;
    UT_Vector3 c[4];
    getCorners(c);
    box.initBounds(c[0]);
    for (int i = 1; i < 4; i++)
        box.enlargeBounds(c[i].x(), c[i].y(), c[i].z());
    return 1;
}

// Chooses divisions for the box's x and y size at the present spacing, within the division bound.
// The plane's axes are not consulted, and the origin keeps its z.
int DM_RefPlane::fitToBox(const UT_BoundingBox &box, int square, int move)
{
    float x0 = box.xmin, y0 = box.ymin;
    float w = box.xmax - box.xmin, h = box.ymax - box.ymin;
    if (square) {
        // Widens the shorter side about its middle: a box 2 wide and 6 high starts 2 further left
        // and becomes 6 wide.
        if (w < h) {
            x0 -= (h - w) * 0.5f;
            w = h;
        } else if (h < w) {
            y0 -= (w - h) * 0.5f;
            h = w;
        }
    }
    // A flat side ends up with one division, so starting one spacing back puts the grid's far edge
    // on the box.
    if (w == 0.0f)
        x0 -= spacingX;
    if (h == 0.0f)
        y0 -= spacingY;
    auto steps = [](float span, float spacing) -> unsigned {
        // Written as a negated comparison so that a NaN spacing is turned away together with zero
        // and negative ones.
        if (!(spacing > 0.0f) || !std::isfinite(span / spacing))
            return 0;
        // Rounding up lets the last cell reach past the box: a span of 10 at spacing 3 takes 4
        // divisions. The limits come before the cast, since converting an out-of-range double to
        // unsigned is undefined.
        const double n = std::ceil(double(span) / spacing);
        return n > DM_REFPLANE_MAX_DIVISIONS ? DM_REFPLANE_MAX_DIVISIONS
                                             : unsigned(n < 0 ? 0 : n);
    };
    setDivisions(std::max(steps(w, spacingX), 1u),
                 std::max(steps(h, spacingY), 1u));
    if (move)
        origin.assign(x0, y0, origin.z());
    return 1;
}

int DM_RefPlane::load(std::istream &is, int binary)
{
    // Each field is stored as soon as it has been read (and found sound),
    // so a failure leaves the fields read so far changed.
    if (binary) {
        char word[11];
        if (!is.read(word, sizeof(word)) ||
            std::memcmp(word, "DM_RefPlane", sizeof(word)) != 0)
            return -1;
        if (savedNormal.load(is, 1).fail())
            return -1;
        uint32_t u;
        float f;
        if (!readLittle32(is, u))
            return -1;
        useSavedNormal = int32_t(u);
        if (!readLittleFloat(is, f) || !spacingValid(f))
            return -1;
        spacingX = f;
        if (!readLittleFloat(is, f) || !spacingValid(f))
            return -1;
        spacingY = f;
        if (!readLittle32(is, u) || !divisionsValid(u))
            return -1;
        divisionsX = u;
        if (!readLittle32(is, u) || !divisionsValid(u))
            return -1;
        divisionsY = u;
    } else {
        std::string word;
        // Caps the next word at 64 characters, so that a long run without blanks is not read
        // whole; the extraction resets the width.
        is.width(64);
        if (!(is >> word))
            return -1;
        if (savedNormal.load(is, 0).fail())
            return -1;
        int32_t flag;
        float f;
        // Signed and wider than the field, so that -1 in the text is seen as negative and refused;
        // read straight into an unsigned it would wrap to 4294967295.
        long long d;
        if (!(is >> flag))
            return -1;
        useSavedNormal = flag;
        if (!(is >> f) || !spacingValid(f))
            return -1;
        spacingX = f;
        if (!(is >> f) || !spacingValid(f))
            return -1;
        spacingY = f;
        if (!(is >> d) || !divisionsValid(d))
            return -1;
        divisionsX = unsigned(d);
        if (!(is >> d) || !divisionsValid(d))
            return -1;
        divisionsY = unsigned(d);
    }
    return UT_CoordSpace::load(is, binary) ? -1 : 0;
}

int DM_RefPlane::planeCode(const char *word)
{
    if (!word)
        return DM_PLANE_ABSENT;
    std::string w;
    for (const char *c = word; *c; c++)
        w.push_back(char(std::tolower((unsigned char)*c)));
    if (w == "xy" || w == "yx")
        return DM_PLANE_XY;
    if (w == "yz" || w == "zy")
        return DM_PLANE_YZ;
    if (w == "zx" || w == "xz")
        return DM_PLANE_ZX;
    return !w.empty() && w[0] == 'c' ? DM_PLANE_CONSTRUCTION
                                     : DM_PLANE_UNKNOWN;
}

int DM_RefPlane::planeCode(const UT_Args &args, int letter, int value)
{
    if (!args.found(letter))
        return DM_PLANE_ABSENT;
    // An option given without a word becomes the empty string, which yields DM_PLANE_UNKNOWN;
    // passing the null on would report the option as absent.
    const char *word = args.argp(letter, value);
    return planeCode(word ? word : "");
}
