// The metaball interface of the implicit-surface primitives: a weight, a
// falloff kernel chosen from the kernel table, and the reference-counted
// density object that the implicit-surface tools sample.
//
// The kernels' falloff functions and the densities' evaluation belong to
// the metaball library; this layer keeps the kernel names and the density
// settings that the primitives hand over.
#pragma once

#include "math/UT_Matrix4.h"

#include <iosfwd>
#include <string>
#include <vector>

// One falloff kernel; the entry begins with its name.
struct GEO_MetaKernel {
    std::string name;
};

// The process-wide kernel table: "wyvill", "eased", "blinn", "links".
class GEO_MetaKernelTable {
public:
    static GEO_MetaKernelTable &get();
    int entries() const { return int(myKernels.size()); }
    // Below 0 the first entry, past the end the last.
    const GEO_MetaKernel *entry(int i) const;
    // The first entry whose name begins with name's first letter; the
    // first entry when none does.
    const GEO_MetaKernel *entry(const char *name) const;

private:
    GEO_MetaKernelTable();
    std::vector<GEO_MetaKernel> myKernels;
};

// A reference-counted density object. The holder adds a reference while it
// holds the object and releases it when done; the last release deletes it.
class GEO_MetaDensity {
public:
    GEO_MetaDensity() : myRefs(0), myWeight(0), myKernel(nullptr) {}
    virtual ~GEO_MetaDensity() {}
    void addRef() { ++myRefs; }
    void release()
    {
        if (--myRefs <= 0)
            delete this;
    }
    int refs() const { return myRefs; }

    virtual void reset() {}
    virtual void setWeight(float w) { myWeight = w; }
    virtual void setKernel(const GEO_MetaKernel *k) { myKernel = k; }
    // The transform placing the element; 1 when it can be used (it must be
    // invertible).
    virtual int setTransform(const UT_Matrix4 &m);

    float weight() const { return myWeight; }
    const GEO_MetaKernel *kernel() const { return myKernel; }
    const UT_Matrix4 &transform() const { return myXform; }

private:
    int myRefs;
    float myWeight;
    const GEO_MetaKernel *myKernel;
    UT_Matrix4 myXform;
};

class GEO_MetaBallDensity : public GEO_MetaDensity {};

class GEO_MetaSQuadDensity : public GEO_MetaDensity {
public:
    void setXYExponent(float e) { myXY = e; }
    void setZExponent(float e) { myZ = e; }
    float xyExponent() const { return myXY; }
    float zExponent() const { return myZ; }

private:
    float myXY = 1;
    float myZ = 1;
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
    const char *getKernelName() const { return myKernel->name.c_str(); }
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
