// The fields of the metaball and the meta superquadric.
#include "geo/GEO_MetaPrim.h"

#include <algorithm>
#include <cmath>

GEO_MetaDensity::GEO_MetaDensity()
    : myPlaced(1), myRefs(0), myWeight(0), myKernel(GEO_MetaKernelList::getList()->getKernel(0))
{
    myXform.identity();
    myInverse.identity();
    myBounds = UT_BoundingBox(-1, -1, -1, 1, 1, 1);
}

void
GEO_MetaDensity::reset()
{
    myXform.identity();
    myInverse.identity();
    myBounds = UT_BoundingBox(-1, -1, -1, 1, 1, 1);
    myPlaced = 1;
}

int
GEO_MetaDensity::setTransform(const UT_Matrix4 &m)
{
    myXform = m;
    myPlaced = m.invert(myInverse) == 0 ? 1 : 0;
    if (!myPlaced) {
        // Nothing to evaluate: an empty box at the placement's origin.
        myInverse.identity();
        myBounds = UT_BoundingBox(m(3, 0), m(3, 1), m(3, 2), m(3, 0), m(3, 1), m(3, 2));
    }
    return myPlaced;
}

UT_Vector3
GEO_MetaDensity::toLocal(const UT_Vector3 &p) const
{
    const UT_Matrix4 &m = myInverse;
    return UT_Vector3(p.x() * m(0, 0) + p.y() * m(1, 0) + p.z() * m(2, 0) + m(3, 0),
                      p.x() * m(0, 1) + p.y() * m(1, 1) + p.z() * m(2, 1) + m(3, 1),
                      p.x() * m(0, 2) + p.y() * m(1, 2) + p.z() * m(2, 2) + m(3, 2));
}

UT_Vector3
GEO_MetaDensity::gradientToWorld(const UT_Vector3 &g) const
{
    const UT_Matrix4 &m = myInverse;
    return UT_Vector3(m(0, 0) * g.x() + m(0, 1) * g.y() + m(0, 2) * g.z(),
                      m(1, 0) * g.x() + m(1, 1) * g.y() + m(1, 2) * g.z(),
                      m(2, 0) * g.x() + m(2, 1) * g.y() + m(2, 2) * g.z());
}

// -- Metaball ---------------------------------------------------------------------------

GEO_MetaBallDensity::GEO_MetaBallDensity() {}

int
GEO_MetaBallDensity::setTransform(const UT_Matrix4 &m)
{
    if (!GEO_MetaDensity::setTransform(m))
        return 0;
    // The unit sphere placed by m: along world axis j it reaches
    // sqrt(sum_i m(i, j)^2) either side of the centre.
    float lo[3], hi[3];
    for (int j = 0; j < 3; j++) {
        double e = std::sqrt(double(m(0, j)) * m(0, j) + double(m(1, j)) * m(1, j) +
                             double(m(2, j)) * m(2, j));
        lo[j] = float(m(3, j) - e);
        hi[j] = float(m(3, j) + e);
    }
    myBounds = UT_BoundingBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    return 1;
}

float
GEO_MetaBallDensity::density(const UT_Vector3 &p) const
{
    if (!myPlaced)
        return 0;
    UT_Vector3 l = toLocal(p);
    float r = float(l.dot(l));
    return weight() * kernel()->value(r);
}

float
GEO_MetaBallDensity::densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const
{
    grad = UT_Vector3(0, 0, 0);
    if (!myPlaced)
        return 0;
    UT_Vector3 l = toLocal(p);
    float r = float(l.dot(l));
    if (r > 1 || r < 0)
        return 0;
    grad = gradientToWorld(l * (2 * weight() * kernel()->slope(r)));
    return weight() * kernel()->value(r);
}

// -- Meta superquadric ------------------------------------------------------------------

GEO_MetaSQuadDensity::GEO_MetaSQuadDensity() {}

void
GEO_MetaSQuadDensity::reset()
{
    GEO_MetaDensity::reset();
    myXY = 1;
    myZ = 1;
}

int
GEO_MetaSQuadDensity::setTransform(const UT_Matrix4 &m)
{
    if (!GEO_MetaDensity::setTransform(m))
        return 0;
    UT_BoundingBox cube(-1, -1, -1, 1, 1, 1);
    cube.transform(m, myBounds);
    return 1;
}

double
GEO_MetaSQuadDensity::distance(const UT_Vector3 &l) const
{
    // Powers of squares clamped to [0, 1]: beyond the cube the sum is at
    // least 1 and the point is outside.
    auto power = [](double u, double e) { return u >= 1 ? 1.0 : std::pow(u, e); };
    double x2 = double(l.x()) * l.x(), y2 = double(l.y()) * l.y(), z2 = double(l.z()) * l.z();
    double s = power(x2, myXY) + power(y2, myXY);
    return std::pow(s, double(myZ) / double(myXY)) + power(z2, myZ);
}

float
GEO_MetaSQuadDensity::density(const UT_Vector3 &p) const
{
    if (!myPlaced || myXY <= 0 || myZ <= 0)
        return 0;
    double f = distance(toLocal(p));
    if (!(f < 1))
        return 0;
    return weight() * kernel()->value(float(std::pow(f, 1.0 / myZ)));
}

float
GEO_MetaSQuadDensity::densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const
{
    // Central differences: the exponents make the analytic form singular
    // on the local axes.
    float d = density(p);
    grad = UT_Vector3(0, 0, 0);
    if (d == 0)
        return 0;
    const float h = 1e-3f * std::max(1e-3f, myBounds.getMaxSize());
    for (int j = 0; j < 3; j++) {
        UT_Vector3 a = p, b = p;
        a[j] += h;
        b[j] -= h;
        grad[j] = (density(a) - density(b)) / (2 * h);
    }
    return d;
}

// -- Sum --------------------------------------------------------------------------------

GEO_MetaSumDensity::~GEO_MetaSumDensity() { clearChildren(); }

void
GEO_MetaSumDensity::clearChildren()
{
    for (GEO_MetaDensity *c : myChildren)
        c->release();
    myChildren.clear();
    myEmpty = 1;
    myBounds = UT_BoundingBox();
}

void
GEO_MetaSumDensity::append(GEO_MetaDensity *child)
{
    if (!child || child == this)
        return;
    child->addRef();
    myChildren.push_back(child);
    if (child->weight() > 0) {
        if (myEmpty)
            myBounds = child->getBounds();
        else
            myBounds.enlargeBounds(child->getBounds());
        myEmpty = 0;
    }
}

float
GEO_MetaSumDensity::density(const UT_Vector3 &p) const
{
    float sum = 0;
    for (size_t i = myChildren.size(); i-- > 0;)
        sum += myChildren[i]->density(p);
    return sum;
}

float
GEO_MetaSumDensity::densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const
{
    float sum = 0;
    grad = UT_Vector3(0, 0, 0);
    for (size_t i = myChildren.size(); i-- > 0;) {
        UT_Vector3 g;
        sum += myChildren[i]->densityGradient(p, g);
        grad += g;
    }
    return sum;
}
