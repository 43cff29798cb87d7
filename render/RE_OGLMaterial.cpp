/*
 * Keeps the colours, switches and texture of a surface and decides when they are freed. The
 * colour, flag and shininess setters write fields and make no GL call; setTextureMap alone goes on
 * to the texture object. A material starts with one reference and deletes itself when dereference
 * takes the last. myTextureOwned tells a texture made here, which the material deletes, from one
 * lent through setTexture, so it must change together with myTexture.
 */
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLRender.h"
#include "render/RE_OGLTexture.h"

namespace {

float clampShininess(float s)
{
    // The negated test also turns NaN into 0, since any comparison with NaN is false; 128 is the
    // largest shininess GL accepts, so 200 becomes 128.
    if (!(s > 0))
        return 0;
    return s >= 128 ? 128 : s;
}

// Leaves dst[3], the alpha, alone: colours and alpha can be set in either order.
void setRGB(float *dst, float r, float g, float b)
{
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
}

} // namespace

// Blend codes 3 and 4 are source alpha and one minus source alpha in the render's tables. A null
// name becomes an empty one.
RE_OGLMaterial::RE_OGLMaterial(const char *name)
    : myRefCount(1), myApplied(0), myAmbient{1, 1, 1, 1},
      myDiffuse{0.8f, 0.8f, 0.8f, 1}, mySpecular{0.8f, 0.8f, 0.8f, 1},
      myEmission{0, 0, 0, 1}, myShininess(20), myTexture(nullptr),
      myTextureOwned(0), myName(name ? name : ""), myFlags(LIT),
      myDepthWrite(-1), myBlendSrc(3), myBlendDst(4), myFactory(nullptr),
      myFactoryArgs{0, 0}
{
}

RE_OGLMaterial::~RE_OGLMaterial()
{
    // Must come before the memory goes, while the render's applied list may still name this
    // material.
    if (myApplied)
        RE_OGLRender::forgetAppliedMaterial(this);
    if (myTextureOwned)
        delete myTexture;
}

void RE_OGLMaterial::dereference()
{
    // The object may be gone after this line, so no member may be used below it, nor by a caller
    // that gave up its last reference.
    if (--myRefCount <= 0)
        delete this;
}

// The caller receives the one reference and ends it with dereference.
RE_OGLMaterial *RE_OGLMaterial::createFromRecord(const RE_MaterialRecord &rec)
{
    RE_OGLMaterial *m = new RE_OGLMaterial(rec.name.c_str());
    m->setAmbient(rec.ambient[0], rec.ambient[1], rec.ambient[2]);
    m->setDiffuse(rec.diffuse[0], rec.diffuse[1], rec.diffuse[2]);
    m->setSpecular(rec.specular[0], rec.specular[1], rec.specular[2]);
    m->setEmission(rec.emission[0], rec.emission[1], rec.emission[2]);
    m->setAlpha(rec.alpha);
    m->setShininess(rec.shininess);
    return m;
}

// Flags, blending, depth writing and the texture factory are not copied; the clone has the
// constructor's values for them.
RE_OGLMaterial *RE_OGLMaterial::cloneWithoutTextures() const
{
    RE_OGLMaterial *m = new RE_OGLMaterial(myName.c_str());
    setRGB(m->myAmbient, myAmbient[0], myAmbient[1], myAmbient[2]);
    setRGB(m->myDiffuse, myDiffuse[0], myDiffuse[1], myDiffuse[2]);
    setRGB(m->mySpecular, mySpecular[0], mySpecular[1], mySpecular[2]);
    setRGB(m->myEmission, myEmission[0], myEmission[1], myEmission[2]);
    m->setAlpha(getAlpha());
    m->myShininess = clampShininess(myShininess);
    return m;
}

void RE_OGLMaterial::setAmbient(float r, float g, float b)
{
    setRGB(myAmbient, r, g, b);
}

void RE_OGLMaterial::setDiffuse(float r, float g, float b)
{
    setRGB(myDiffuse, r, g, b);
}

void RE_OGLMaterial::setSpecular(float r, float g, float b)
{
    setRGB(mySpecular, r, g, b);
}

void RE_OGLMaterial::setEmission(float r, float g, float b)
{
    setRGB(myEmission, r, g, b);
}

void RE_OGLMaterial::setAlpha(float a)
{
    myAmbient[3] = myDiffuse[3] = mySpecular[3] = myEmission[3] = a;
}

void RE_OGLMaterial::setShininess(float s) { myShininess = clampShininess(s); }

void RE_OGLMaterial::setRoughness(float r)
{
    // 0.0078125 is 1/128, below which the reciprocal would pass the limit: roughness 0.05 gives
    // 20, while 0 gives 128 without a division.
    myShininess = r > 0.0078125f ? clampShininess(1.0f / r) : 128.0f;
}

void RE_OGLMaterial::setLit(int on)
{
    myFlags = on ? (myFlags | LIT) : (myFlags & ~LIT);
}

void RE_OGLMaterial::setAlphaTest(int on)
{
    myFlags = on ? (myFlags | ALPHA_TEST) : (myFlags & ~ALPHA_TEST);
}

void RE_OGLMaterial::setTexture(RE_OGLTexture *t)
{
    // Handing back the texture already owned does not delete it, but ownership passes to the
    // caller with the flag below.
    if (myTextureOwned && myTexture != t)
        delete myTexture;
    myTexture = t;
    myTextureOwned = 0;
}

int RE_OGLMaterial::setTextureMap(IMG_TextureMap *map, int clampS,
                                  int clampT, int mipmap)
{
    // Made 0 or 1 so that the comparison below sees a real change, not 5 against 1.
    clampS = clampS ? 1 : 0;
    clampT = clampT ? 1 : 0;
    mipmap = mipmap ? 1 : 0;
    if (myTexture && (myTexture->getClampS() != clampS ||
                      myTexture->getClampT() != clampT ||
                      myTexture->getMipmap() != mipmap))
        myTexture->unload();
    // Only a texture made here becomes the material's: one the caller
    // handed over with setTexture stays the caller's, or the material
    // would delete it under its owner.
    if (!myTexture)
    {
        myTexture = new RE_OGLTexture(nullptr, nullptr);
        myTextureOwned = 1;
    }
    myTexture->setClamp(clampS, clampT);
    myTexture->setMipmap(mipmap);
    myTexture->setMap(map);
    return myTexture->getTextureId();
}

void RE_OGLMaterial::clearTexture()
{
    // A texture handed over with setTexture is let go untouched: it stays
    // its owner's, whose image it keeps, and the owner may have freed it
    // by now (a viewer's snapshot goes with the viewer's view).
    if (myTexture && myTextureOwned) {
        myTexture->releaseImage();
        delete myTexture;
    }
    myTexture = nullptr;
    myTextureOwned = 0;
}
