// A surface description for lit and unlit shaded drawing: colours,
// shininess, texture, blending, alpha test and depth writing. Materials are
// reference counted (the creator holds one reference; every lit
// application adds one that RE_OGLRender::releaseAppliedMaterials drops)
// and are made current through the render's process-wide material stack.
#pragma once

#include <string>

class RE_OGLTexture;
class IMG_TextureMap;

// The caller's material description copied by createFromRecord: the same
// colour block as the material.
struct RE_MaterialRecord
{
    std::string name;
    float ambient[3] = {1, 1, 1};
    float diffuse[3] = {0.8f, 0.8f, 0.8f};
    float specular[3] = {0.8f, 0.8f, 0.8f};
    float emission[3] = {0, 0, 0};
    float alpha = 1;
    float shininess = 20;
};

class RE_OGLMaterial
{
public:
    enum Flag
    {
        LIT = 1,
        ALPHA_TEST = 2
    };
    typedef RE_OGLTexture *(*TextureFactory)(int arg1, int arg2);

    explicit RE_OGLMaterial(const char *name);
    virtual ~RE_OGLMaterial();
    RE_OGLMaterial(const RE_OGLMaterial &) = delete;
    RE_OGLMaterial &operator=(const RE_OGLMaterial &) = delete;

    static RE_OGLMaterial *createFromRecord(const RE_MaterialRecord &rec);
    // A new material of the same name and colours, the alpha in all four,
    // the shininess within 0..128, and no texture (the caller's).
    RE_OGLMaterial *cloneWithoutTextures() const;

    void reference() { myRefCount++; }
    // Drops one reference; the last one deletes the material.
    void dereference();
    int getRefCount() const { return myRefCount; }

    void setAmbient(float r, float g, float b);
    void setDiffuse(float r, float g, float b);
    void setSpecular(float r, float g, float b);
    void setEmission(float r, float g, float b);
    void setAlpha(float a);
    void setShininess(float s);
    void setRoughness(float r);
    const float *getAmbient() const { return myAmbient; }
    const float *getDiffuse() const { return myDiffuse; }
    const float *getSpecular() const { return mySpecular; }
    const float *getEmission() const { return myEmission; }
    float getAlpha() const { return myAmbient[3]; }
    float getShininess() const { return myShininess; }

    void setLit(int on);
    int isLit() const { return (myFlags & LIT) != 0; }
    void setAlphaTest(int on);
    int getAlphaTest() const { return (myFlags & ALPHA_TEST) != 0; }
    // -1 leaves GL's depth-write mask as it is, 0 off, other values on.
    void setDepthWrite(int w) { myDepthWrite = w; }
    int getDepthWrite() const { return myDepthWrite; }
    // Factors in the codes of RE_OGLRender::setBlendFunc.
    void setBlendFunc(int src, int dst)
    {
        myBlendSrc = src;
        myBlendDst = dst;
    }
    int getBlendSrc() const { return myBlendSrc; }
    int getBlendDst() const { return myBlendDst; }

    // Takes t (the caller keeps it); an owned texture is deleted first.
    void setTexture(RE_OGLTexture *t);
    // Points the material's own texture at map with the three flags and
    // loads it; answers the GL texture number.
    int setTextureMap(IMG_TextureMap *map, int clampS, int clampT,
                      int mipmap);
    // Lets go of the texture: an owned one is freed with its image, one
    // handed over with setTexture is left as it is.
    void clearTexture();
    RE_OGLTexture *getTexture() const { return myTexture; }
    int ownsTexture() const { return myTextureOwned; }
    void setTextureFactory(TextureFactory f, int arg1, int arg2)
    {
        myFactory = f;
        myFactoryArgs[0] = arg1;
        myFactoryArgs[1] = arg2;
    }

    const char *getName() const { return myName.c_str(); }
    int isApplied() const { return myApplied; }
    // Set while the material sits in the render's applied list.
    void setAppliedFlag(int on) { myApplied = on; }

private:
    friend class RE_OGLRender;

    int myRefCount;
    int myApplied;
    float myAmbient[4];
    float myDiffuse[4];
    float mySpecular[4];
    float myEmission[4];
    float myShininess;
    RE_OGLTexture *myTexture;
    int myTextureOwned;
    std::string myName;
    int myFlags;
    int myDepthWrite;
    int myBlendSrc, myBlendDst;
    TextureFactory myFactory;
    int myFactoryArgs[2];
};
