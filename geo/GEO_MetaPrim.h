// The metaball interface of the implicit-surface primitives: a weight, a
// falloff kernel chosen from the kernel table, and the density leaf that
// the implicit-surface tools sample.
#pragma once

#include "geo/GEO_MetaKernel.h"
#include "geo/GEO_MetaNode.h"

#include <iosfwd>

class GEO_MetaPrim {
public:
    GEO_MetaPrim();
    virtual ~GEO_MetaPrim() {}

    // Brings the density leaf up to date with the primitive's placement,
    // weight and kernel; 0 when the placement is singular (the leaf then
    // has no field).
    virtual int configureDensity() = 0;
    virtual GEO_MetaLeaf *getDensity() const = 0;

    float getWeight() const { return myWeight; }
    void setWeight(float w) { myWeight = w; }
    const GEO_MetaKernel *getKernel() const { return myKernel; }
    const GEO_MetaKernel *setKernel(const char *name)
    {
        return myKernel = GEO_MetaKernelList::getList()->findKernel(name);
    }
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
