// The metaball interface of the implicit-surface primitives: a weight, a
// falloff kernel chosen from the kernel table, and the reference-counted
// density object that the implicit-surface tools sample.
//
// The kernels give the falloff of a metaball's field; the density objects
// evaluate the field of one primitive in world space.
#pragma once

#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector2.h"
#include "math/UT_Vector3.h"

#include <iosfwd>
#include <string>
#include <vector>

// One falloff kernel k(r) of the squared distance divided by the squared
// radius of influence (0 at the centre, 1 at the edge), with its slope
// dk/dr and conservative bounds of both over a range of r (x lowest, y
// highest). The records are static data.
struct GEO_MetaKernel {
    const char *name;
    const char *label;
    float (*value)(float r);
    UT_Vector2 (*valueRange)(const UT_Vector2 &r);
    float (*slope)(float r);
    UT_Vector2 (*slopeRange)(const UT_Vector2 &r);
};

// The process-wide kernel list: "wyvill", "eased", "blinn", "links", then
// any that were added. The first entry is the default kernel.
class GEO_MetaKernelList {
public:
    static GEO_MetaKernelList *getList();
    int entries() const { return int(myKernels.size()); }
    // Below 0 the first entry, past the end the last.
    const GEO_MetaKernel *getKernel(int index) const;
    // The first entry whose name begins with name's first letter; the
    // first entry when none does.
    const GEO_MetaKernel *findKernel(const char *name) const;
    int addKernel(const GEO_MetaKernel *kernel);
    // Removes the added kernel (never one of the four built-in ones) whose
    // name begins like name's, searching from the last; its former index,
    // 3 when none matched, entries() - 1 when only built-ins are there.
    int removeKernel(const GEO_MetaKernel *kernel);
    int removeKernel(const char *name);

    // The names older callers use.
    static GEO_MetaKernelList &get() { return *getList(); }
    const GEO_MetaKernel *entry(int i) const { return getKernel(i); }
    const GEO_MetaKernel *entry(const char *name) const { return findKernel(name); }

private:
    GEO_MetaKernelList();
    std::vector<const GEO_MetaKernel *> myKernels;
};
using GEO_MetaKernelTable = GEO_MetaKernelList;

// A reference-counted density object. The holder adds a reference while it
// holds the object and releases it when done; the last release deletes it.
class GEO_MetaDensity {
public:
    GEO_MetaDensity();
    virtual ~GEO_MetaDensity() {}
    void addRef() { ++myRefs; }
    void release()
    {
        if (--myRefs <= 0)
            delete this;
    }
    int refs() const { return myRefs; }

    virtual void reset();
    virtual void setWeight(float w) { myWeight = w; }
    virtual void setKernel(const GEO_MetaKernel *k) { myKernel = k; }
    // The transform placing the element (local to world); 1 when it can be
    // used (it must be invertible). A singular transform places nothing:
    // the density is then 0 everywhere.
    virtual int setTransform(const UT_Matrix4 &m);

    // The field at a world position, and with its gradient.
    virtual float density(const UT_Vector3 &p) const = 0;
    virtual float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const = 0;
    // The world box of the region of influence.
    const UT_BoundingBox &getBounds() const { return myBounds; }

    float weight() const { return myWeight; }
    const GEO_MetaKernel *kernel() const { return myKernel; }
    const UT_Matrix4 &transform() const { return myXform; }

protected:
    // The local position of p (p times the inverse placement).
    UT_Vector3 toLocal(const UT_Vector3 &p) const;
    // Local to world of the gradient of a local field: the world gradient
    // of f(p * inverse) is inverse3 * grad (column form).
    UT_Vector3 gradientToWorld(const UT_Vector3 &localGrad) const;

    UT_Matrix4 myInverse;
    UT_BoundingBox myBounds;
    int myPlaced;

private:
    int myRefs;
    float myWeight;
    const GEO_MetaKernel *myKernel;
    UT_Matrix4 myXform;
};

// w k(|p|^2) in the ball's local frame: the unit sphere of influence.
class GEO_MetaBallDensity : public GEO_MetaDensity {
public:
    GEO_MetaBallDensity();
    int setTransform(const UT_Matrix4 &m) override;
    float density(const UT_Vector3 &p) const override;
    float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const override;
};

// A kernel over a superquadric distance: in the local frame the region of
// influence lies in the cube (-1, -1, -1) to (1, 1, 1); the xy exponent
// shapes horizontal sections, the z exponent the vertical profile. The
// stored exponents are twice the ones set (1 for a ball).
class GEO_MetaSQuadDensity : public GEO_MetaDensity {
public:
    GEO_MetaSQuadDensity();
    void reset() override;
    int setTransform(const UT_Matrix4 &m) override;
    void setXYExponent(float e) { myXY = 2 * e; }
    void setZExponent(float e) { myZ = 2 * e; }
    float xyExponent() const { return myXY / 2; }
    float zExponent() const { return myZ / 2; }
    float density(const UT_Vector3 &p) const override;
    float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const override;

private:
    // The superquadric distance F of a local point (below 1 inside).
    double distance(const UT_Vector3 &l) const;

    float myXY = 1;
    float myZ = 1;
};

// The sum of the densities of several elements. It holds a reference to
// each child while it keeps it.
class GEO_MetaSumDensity : public GEO_MetaDensity {
public:
    GEO_MetaSumDensity() {}
    ~GEO_MetaSumDensity() override;
    GEO_MetaSumDensity(const GEO_MetaSumDensity &) = delete;
    GEO_MetaSumDensity &operator=(const GEO_MetaSumDensity &) = delete;

    // Adds a child; the box grows by the child's box when its weight is
    // positive (a negative child only takes density away).
    void append(GEO_MetaDensity *child);
    void clearChildren();
    int entries() const { return int(myChildren.size()); }
    GEO_MetaDensity *child(int i) const { return myChildren[size_t(i)]; }
    // 1 when no positive child was added: the box is then empty.
    int isEmpty() const { return myEmpty; }

    float density(const UT_Vector3 &p) const override;
    float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const override;

private:
    std::vector<GEO_MetaDensity *> myChildren;
    int myEmpty = 1;
};

class GEO_MetaPrim {
public:
    GEO_MetaPrim();
    virtual ~GEO_MetaPrim() {}

    virtual int configureDensity() = 0;
    virtual GEO_MetaDensity *getDensity() const = 0;

    float getWeight() const { return myWeight; }
    void setWeight(float w) { myWeight = w; }
    const GEO_MetaKernel *getKernel() const { return myKernel; }
    void setKernel(const char *name) { myKernel = GEO_MetaKernelTable::get().entry(name); }
    const char *getKernelName() const { return myKernel->name; }
    // Text: a kernel name word, then the weight; binary: one byte taken as
    // a one-letter name, then a big-endian float. 0, or -1.
    int load(std::istream &is, int binary);

protected:
    void copyMeta(const GEO_MetaPrim &src)
    {
        myWeight = src.myWeight;
        myKernel = src.myKernel;
    }

private:
    float myWeight;
    const GEO_MetaKernel *myKernel;
};
