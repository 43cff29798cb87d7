#include "math/UT_Vector2.h"

#include <istream>

#include "util/UT_Endian.h"

void UT_Vector2::projection(UT_Vector2 &out, const UT_Vector2 &v) const
{
    double t = dot(v) / dot(*this);
    out.assign(float(vec[0] * t), float(vec[1] * t));
}

void UT_Vector2::projectOnLine(UT_Vector2 &out, const UT_Vector2 &origin,
                               const UT_Vector2 &dir) const
{
    double dx = double(vec[0]) - origin.vec[0];
    double dy = double(vec[1]) - origin.vec[1];
    double t = (dx * dir.vec[0] + dy * dir.vec[1]) / dir.dot(dir);
    out.assign(float(origin.vec[0] + dir.vec[0] * t),
               float(origin.vec[1] + dir.vec[1] * t));
}

std::istream &UT_Vector2::load(std::istream &is, int binary)
{
    // Binary: the components are read in place, so a short stream leaves
    // only those that did not arrive as they were.
    if (binary)
        return UTread(is, vec, 2);
    for (int i = 0; i < 2; i++)
    {
        float c;
        if (!(is >> c))
            break;
        vec[i] = c;
    }
    return is;
}
