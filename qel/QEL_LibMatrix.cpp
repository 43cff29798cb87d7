// The math group's matrix and colour functions. Matrices change in place
// by multiplying on the right (M = M x T), so that with row vectors a new
// transform applies after those already in M. The colour conversions share
// one process-wide last hue, handed to colours without saturation.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include "math/UT_Floor.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

#include <cmath>

using namespace qellib;

namespace qelmatrix {

M3 ident3() { return M3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
M4 ident4() { return M4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

M3 scale3(M3 m, F3 s)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m.v[3 * r + c] *= s.v[c];
    return m;
}
// Column 3 stays: the translation row is scaled too.
M4 scale4(M4 m, F3 s)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            m.v[4 * r + c] *= s.v[c];
    return m;
}
M4 translate4(M4 m, F3 t)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            m.v[4 * r + c] = (float)((double)m.v[4 * r + c] + (double)m.v[4 * r + 3] * t.v[c]);
    return m;
}
M4 translate4P(M4 m, F4 t) { return translate4(m, F3{{t.v[0], t.v[1], t.v[2]}}); }

// M = M x R, R the rotation about the axis as given (not normalised).
M3 rotate3(M3 m, float angle, F3 axis)
{
    UT_Matrix3 r = toUT(m);
    UT_Vector3 a(axis.v[0], axis.v[1], axis.v[2]);
    r.rotate(a, angle, 0);
    return fromUT(r);
}
M4 rotate4(M4 m, float angle, F3 axis)
{
    UT_Matrix4 r = toUT(m);
    UT_Vector3 a(axis.v[0], axis.v[1], axis.v[2]);
    r.rotate(a, angle, 0);
    return fromUT(r);
}
template <class M, int N> M transposeOp(M m)
{
    for (int r = 0; r < N; r++)
        for (int c = r + 1; c < N; c++)
            std::swap(m.v[N * r + c], m.v[N * c + r]);
    return m;
}

// The inverse of the matrix; a singular matrix leaves what the inversion
// left (starting from a copy of the matrix).
M3 invert3(M3 a)
{
    UT_Matrix3 in = toUT(a), out = in;
    in.invert(out);
    return fromUT(out);
}
M4 invert4(M4 a)
{
    UT_Matrix4 in = toUT(a), out = in;
    in.invert(out);
    return fromUT(out);
}
float det3(M3 a) { return (float)toUT(a).determinant(); }
float det4(M4 a)
{
    const UT_Matrix4 m = toUT(a);
    double d = 0.0;
    for (int c = 0; c < 4; c++)
        d += (double)a.v[c] * m.coFactor(0, c);
    return (float)d;
}

// The rotation carrying from onto to (both used as given). Opposite
// directions, which the library leaves unrotated, give a half turn about
// an axis perpendicular to from, which still carries from onto to.
M3 dihedral(F3 from, F3 to)
{
    UT_Vector3 f(from.v[0], from.v[1], from.v[2]), t(to.v[0], to.v[1], to.v[2]);
    UT_Vector3 half;
    UT_Matrix3 r = UT_Matrix3::rotationBetween(f, t, half, 0);
    if (!(f + t).isZero(1e-5f))
        return fromUT(r);
    // Cross from with the basis axis of its smallest component.
    int k = 0;
    for (int i = 1; i < 3; i++)
        if (std::fabs(f[i]) < std::fabs(f[k]))
            k = i;
    UT_Vector3 e(0, 0, 0);
    e[k] = 1.0f;
    UT_Vector3 p = cross(f, e);
    if (p.length2() > 0.0)
        p.normalize();
    else
        p = UT_Vector3(0, 0, 1);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i][j] = float(2.0 * p[i] * p[j] - (i == j ? 1.0 : 0.0));
    return fromUT(r);
}

// Turns the local -Z axis onto to - from, after a roll about Z in degrees.
M3 lookAtRoll(F3 from, F3 to, float roll)
{
    UT_Matrix3 r;
    UT_Matrix3::lookAt(UT_Vector3(from.v[0], from.v[1], from.v[2]),
                       UT_Vector3(to.v[0], to.v[1], to.v[2]), r, roll);
    return fromUT(r);
}
M3 lookAt(F3 from, F3 to) { return lookAtRoll(from, to, 0.0f); }

// Rows x, y, z: z from to toward from, y the up vector made perpendicular.
M3 lookAtUp(F3 from, F3 to, F3 up)
{
    UT_Matrix3 r;
    UT_Matrix3::makeLookAt(UT_Vector3(from.v[0], from.v[1], from.v[2]),
                           UT_Vector3(to.v[0], to.v[1], to.v[2]),
                           UT_Vector3(up.v[0], up.v[1], up.v[2]), r);
    return fromUT(r);
}

float lum(float r, float g, float b)
{
    return (float)((double)b * (double)0.114f + (double)g * (double)0.587f +
                   (double)r * (double)0.299f);
}
float lumV(F3 c) { return lum(c.v[0], c.v[1], c.v[2]); }
float lumP(F4 c) { return lum(c.v[0], c.v[1], c.v[2]); }

} // namespace qelmatrix

QEL_Triple QELrgbToHsv(float r, float g, float b)
{
    float &last = QELstate().lastHue;
    float mx, mn;
    if (g > b) {
        mx = g > r ? g : r;
        mn = b < r ? b : r;
    } else {
        mx = b > r ? b : r;
        mn = g < r ? g : r;
    }
    const float v = mx;
    const float s = mx <= 0.0f ? 0.0f : (float)(((double)mx - mn) / mx);
    if (s < 0.0001f)
        return QEL_Triple{{last, s, v}};
    const double inv = 1.0 / ((double)mx - mn);
    const double rc = ((double)mx - r) * inv, gc = ((double)mx - g) * inv,
                 bc = ((double)mx - b) * inv;
    double h;
    if (mx == r)
        h = mn == g ? 5.0 + bc : 1.0 - gc;
    else if (mx == g)
        h = mn == b ? 1.0 + rc : 3.0 - bc;
    else
        h = mn == r ? 3.0 + gc : 5.0 - rc;
    float hf = (float)(h * (double)0.16666667f);
    if (hf == 1.0f)
        hf = 0.0f;
    last = hf;
    return QEL_Triple{{hf, s, v}};
}

QEL_Triple QELhsvToRgb(float h, float s, float v)
{
    QELstate().lastHue = h;
    if (s < 0.0001f)
        return QEL_Triple{{v, v, v}};
    // The hue modulo 1, times 6: the sector and the fraction within it.
    const float x = (float)((double)h + 1.0);
    float f = (float)(((double)x - UTfloor(x)) * 6.0);
    int i;
    UTfloorFrac(f, i);
    // A non-finite hue has no sector: grey of the value.
    if (i < 0 || i > 5)
        return QEL_Triple{{v, v, v}};
    if (s > 1.0f)
        s = 1.0f;
    const float p = (float)((1.0 - s) * v);
    const float q = (float)((1.0 - (double)f * s) * v);
    const float t = (float)((1.0 - (1.0 - (double)f) * s) * v);
    switch (i) {
    case 0: return QEL_Triple{{v, t, p}};
    case 1: return QEL_Triple{{q, v, p}};
    case 2: return QEL_Triple{{p, v, t}};
    case 3: return QEL_Triple{{p, q, v}};
    case 4: return QEL_Triple{{t, p, v}};
    default: return QEL_Triple{{v, p, q}};
    }
}

namespace qelmatrix {

F3 toF3(const QEL_Triple &c) { return F3{{c.v[0], c.v[1], c.v[2]}}; }
F3 rgbToHsv3(float r, float g, float b) { return toF3(QELrgbToHsv(r, g, b)); }
F3 rgbToHsvV(F3 c) { return toF3(QELrgbToHsv(c.v[0], c.v[1], c.v[2])); }
F3 hsvToRgb3(float h, float s, float v) { return toF3(QELhsvToRgb(h, s, v)); }
F3 hsvToRgbV(F3 c) { return toF3(QELhsvToRgb(c.v[0], c.v[1], c.v[2])); }

template <auto Fn, class R, class... In>
void reg(QEL_Context &ctx, const char *text, bool unmasked)
{
    addLoopOp<kMap, Fn, R, In...>(ctx, text, unmasked);
}

// An in-place update of the matrix argument (read as well as written).
template <auto Fn, class R, class... In>
void update(QEL_Context &ctx, const char *text, int cls)
{
    addLoopOp<kUpdate, Fn, R, In...>(ctx, text, false, QEL_OP_READBACK, cls);
}

} // namespace qelmatrix

void QELaddMatrixOps(QEL_Context &ctx)
{
    using namespace qelmatrix;
    using F = float;
    constexpr int Z = QEL_OPT_ZERO_IDENTITY, O = QEL_OPT_ONE_IDENTITY,
                  N = QEL_OPT_ORDINARY;
    reg<ident3, M3>(ctx, "ident@3", false);
    update<scale3, M3, F3>(ctx, "scale@3V", O);
    update<rotate3, M3, F, F3>(ctx, "rotate@3FV", Z);
    update<transposeOp<M3, 3>, M3>(ctx, "transpose@3", N);
    reg<invert3, M3, M3>(ctx, "invert@33", false);
    reg<det3, F, M3>(ctx, "determinant@F3", false);
    reg<dihedral, M3, F3, F3>(ctx, "dihedral@3VV", false);
    reg<lookAt, M3, F3, F3>(ctx, "lookat@3VV", false);
    reg<lookAtRoll, M3, F3, F3, F>(ctx, "lookat@3VVF", false);
    reg<lookAtUp, M3, F3, F3, F3>(ctx, "lookat@3VVV", false);
    reg<ident4, M4>(ctx, "ident@4", false);
    update<scale4, M4, F3>(ctx, "scale@4V", O);
    update<translate4, M4, F3>(ctx, "translate@4V", Z);
    update<translate4P, M4, F4>(ctx, "translate@4P", Z);
    update<rotate4, M4, F, F3>(ctx, "rotate@4FV", Z);
    update<transposeOp<M4, 4>, M4>(ctx, "transpose@4", N);
    reg<invert4, M4, M4>(ctx, "invert@44", false);
    reg<det4, F, M4>(ctx, "determinant@F4", false);
    reg<lumV, F, F3>(ctx, "luminance@FV", true);
    reg<lumP, F, F4>(ctx, "luminance@FP", true);
    reg<lum, F, F, F, F>(ctx, "luminance@FFFF", true);
    reg<rgbToHsv3, F3, F, F, F>(ctx, "rgbtohsv@VFFF", true);
    reg<rgbToHsvV, F3, F3>(ctx, "rgbtohsv@VV", true);
    reg<hsvToRgb3, F3, F, F, F>(ctx, "hsvtorgb@VFFF", true);
    reg<hsvToRgbV, F3, F3>(ctx, "hsvtorgb@VV", true);
}
