/*
 * Implements two primitives, a metaball and a meta superquadric, that pair a sphere's transform
 * with a weight and a kernel. Each owns a reference to a density object, and configureDensity
 * loads it with the primitive's current values and transform. Both keep the detail's count of meta
 * primitives in step through construction, stashing and destruction. Copying and loading run in
 * layers, with the transform or sphere part handled by the base classes and the meta part added
 * here.
 */
#include "geo/GEO_PrimMetaBall.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"

#include <istream>

// -- Metaball interface ---------------------------------------------

GEO_MetaPrim::GEO_MetaPrim() : myWeight(2.0f), myKernel(GEO_MetaKernelList::getList()->getKernel(0)) {}

// The binary form is one byte, taken as a one-letter kernel name, then the weight; the text form
// is a word and a number. Both are read into locals, so a failed read leaves weight and kernel
// unchanged.
int
GEO_MetaPrim::load(std::istream &is, int binary)
{
    std::string name;
    float w;
    if (binary) {
        uint8_t c;
        if (!GBreadU8(is, c) || !GBreadF32(is, w))
            return -1;
        name.assign(1, char(c));
    } else if (!GBreadWord(is, name, 63) || !GBreadFloat(is, w)) {
        return -1;
    }
    myWeight = w;
    setKernel(name.c_str());
    return 0;
}

// -- Metaball -------------------------------------------------------------------------

namespace {

// Tests closeness to zero on both sides, so a clearly negative weight such as -0.5 is not
// degenerate.
int weightDegenerate(float w)
{
    return w >= -1e-5f && w <= 1e-5f;
}

// A primitive may have no detail, and then there is nothing to count.
void countMeta(GEO_Detail *d, int delta)
{
    if (d)
        d->countMeta(delta);
}

} // namespace

GEO_PrimMetaBall::GEO_PrimMetaBall(GEO_Detail *owner)
    : GEO_PrimSphere(owner), myDensity(new GEO_MetaBallDensity), myMetaStashed(0)
{
    countMeta(getDetail(), 1);
    myDensity->setWeight(2.0f);
    // Takes the reference that the destructor gives back with release; the density is not deleted
    // directly.
    myDensity->addRef();
}

GEO_PrimMetaBall::~GEO_PrimMetaBall()
{
    // A stashed ball was already taken off the count, so subtracting again would count it twice.
    if (!myMetaStashed)
        countMeta(getDetail(), -1);
    myDensity->release();
}

int
GEO_PrimMetaBall::isDegenerate() const
{
    return weightDegenerate(getWeight()) ? 1 : GEO_TransformPrim::isDegenerate();
}

void
GEO_PrimMetaBall::stashed(int on)
{
    // As with the transform count, the meta count follows the flag only when
    // it changes, so a repeated stash or unstash cannot make it drift.
    int now = on ? 1 : 0;
    // Stash, stash, unstash changes the count by -1, 0 and +1.
    if (now != myMetaStashed)
        countMeta(getDetail(), now ? -1 : 1);
    myMetaStashed = (unsigned char)now;
    GEO_TransformPrim::stashed(on);
}

void
GEO_PrimMetaBall::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    GEO_TransformPrim::copyPrimitive(src, mapOffset);
    // A source that is not a meta primitive still passes on its transform part, and weight and
    // kernel stay as they are.
    if (const GEO_MetaPrim *m = src.castToMetaPrim())
        copyMeta(*m);
}

void
GEO_PrimMetaBall::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    GEO_TransformPrim::copyPrimitiveOffset(src, pointOffset);
    if (const GEO_MetaPrim *m = src.castToMetaPrim())
        copyMeta(*m);
}

GEO_Primitive *
GEO_PrimMetaBall::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_TransformPrim::copy(preserveShared);
    // The base copy does the transform part only, so the meta part is added here. The static_cast
    // relies on that copy having this same class.
    if (p && p != this)
        if (GEO_MetaPrim *m = p->castToMetaPrim())
            static_cast<GEO_PrimMetaBall *>(m)->copyMeta(*this);
    return p;
}

int
GEO_PrimMetaBall::loadExtra(std::istream &is, int binary)
{
    // The order of reads is the stream layout: kernel and weight, then the sphere's data.
    if (GEO_MetaPrim::load(is, binary) < 0 || is.fail() || is.bad())
        return -1;
    return GEO_PrimSphere::loadExtra(is, binary);
}

int
GEO_PrimMetaBall::configureDensity()
{
    UT_Matrix4 m;
    getTransform4(m);
    // The reset comes first, so that nothing from an earlier setup remains under the new weight,
    // kernel and transform.
    myDensity->reset();
    myDensity->setWeight(getWeight());
    myDensity->setKernel(*getKernel());
    myDensity->transform(m);
    return myDensity->isPlaced();
}

// -- Meta superquadric ----------------------------------------------------------------

GEO_PrimMetaSQuad::GEO_PrimMetaSQuad(GEO_Detail *owner)
    : GEO_PrimSphere(owner), myXY(2.0f), myZ(2.0f), myMetaStashed(0),
      myDensity(new GEO_MetaSQuadDensity)
{
    countMeta(getDetail(), 1);
    myDensity->setWeight(2.0f);
    myDensity->addRef();
}

GEO_PrimMetaSQuad::~GEO_PrimMetaSQuad()
{
    if (!myMetaStashed)
        countMeta(getDetail(), -1);
    myDensity->release();
}

int
GEO_PrimMetaSQuad::isDegenerate() const
{
    return weightDegenerate(getWeight()) ? 1 : GEO_TransformPrim::isDegenerate();
}

void
GEO_PrimMetaSQuad::stashed(int on)
{
    // The meta count follows the flag only when it changes (see the metaball).
    unsigned now = on ? 1 : 0;
    if (now != myMetaStashed)
        countMeta(getDetail(), now ? -1 : 1);
    myMetaStashed = now;
    GEO_TransformPrim::stashed(on);
}

// Weight and kernel come from any meta primitive, the two exponents only from another
// superquadric. Copying from a metaball therefore keeps myXY and myZ.
void
GEO_PrimMetaSQuad::copyFields(const GEO_Primitive &src)
{
    if (const GEO_MetaPrim *m = src.castToMetaPrim())
        copyMeta(*m);
    if (const auto *s = dynamic_cast<const GEO_PrimMetaSQuad *>(&src)) {
        myXY = s->myXY;
        myZ = s->myZ;
    }
}

void
GEO_PrimMetaSQuad::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    GEO_TransformPrim::copyPrimitive(src, mapOffset);
    copyFields(src);
}

void
GEO_PrimMetaSQuad::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    GEO_TransformPrim::copyPrimitiveOffset(src, pointOffset);
    copyFields(src);
}

GEO_Primitive *
GEO_PrimMetaSQuad::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_TransformPrim::copy(preserveShared);
    // The cast gives null for a null copy, so that case drops through and is returned.
    if (auto *s = dynamic_cast<GEO_PrimMetaSQuad *>(p))
        if (s != this)
            s->copyFields(*this);
    return p;
}

int
GEO_PrimMetaSQuad::loadExtra(std::istream &is, int binary)
{
    // The exponents precede the meta and sphere data in the stream, so they must be read first.
    if (binary) {
        if (!GBreadF32(is, myXY) || !GBreadF32(is, myZ))
            return -1;
    } else if (!GBreadFloat(is, myXY) || !GBreadFloat(is, myZ)) {
        return -1;
    }
    if (GEO_MetaPrim::load(is, binary) < 0 || is.fail() || is.bad())
        return -1;
    return GEO_PrimSphere::loadExtra(is, binary);
}

int
GEO_PrimMetaSQuad::configureDensity()
{
    UT_Matrix4 m;
    getTransform4(m);
    myDensity->reset();
    myDensity->setWeight(getWeight());
    myDensity->setKernel(*getKernel());
    // The density takes half the reciprocal: the default of 2 gives 0.25. Below 0.001, which
    // includes zero and negatives, the value is held at 500, just what 0.5 / 0.001 gives, so there
    // is no jump and no division by zero.
    myDensity->setExponentXY(myXY < 0.001f ? 500.0f : 0.5f / myXY);
    myDensity->setExponentZ(myZ < 0.001f ? 500.0f : 0.5f / myZ);
    myDensity->transform(m);
    UT_Matrix4 inverse;
    // Reports 1 only if the transform can be inverted; the inverse itself is discarded.
    return m.invert(inverse) == 0 ? 1 : 0;
}
