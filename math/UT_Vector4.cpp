#include "math/UT_Vector4.h"

#include <cmath>
#include <istream>

#include "util/UT_Endian.h"

double UT_Vector4::normalize()
{
    double s = length2();
    if (s > UT_VECTOR_NORMALIZE_MIN && s != 1.0)
    {
        double len = std::sqrt(s);
        double inv = 1.0 / len;
        for (float &c : vec)
            c = float(c * inv);
        return len;
    }
    return s;
}

std::istream &UT_Vector4::load(std::istream &is, int binary)
{
    // Binary: the components are read in place, so a short stream leaves
    // only those that did not arrive as they were.
    if (binary)
        return UTread(is, vec, 4);
    for (int i = 0; i < 4; i++)
    {
        float c;
        if (!(is >> c))
            break;
        vec[i] = c;
    }
    return is;
}
