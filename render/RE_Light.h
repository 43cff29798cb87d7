// A light description that callers add to the render's light list. The
// render library feeds the ambient lights into the light-model ambient
// colour; spot lights and shadow-mapped lights are drawn by their callers
// as extra passes with a texture projected from the light
// (RE_OGLRender::setLightProjection).
#pragma once

#include <memory>
#include <string>

#include "io/VFS_Open.h"

class RE_OGLTexture;

class RE_Light
{
public:
    enum Kind
    {
        SHADOW_MAP = 1,
        SPOT = 2,
        INFINITE = 4,
        AMBIENT = 8
    };

    explicit RE_Light(const char *name);
    ~RE_Light();
    RE_Light(const RE_Light &) = delete;
    RE_Light &operator=(const RE_Light &) = delete;

    // A light in a list is deleted when it leaves the list; any other
    // light now.
    void release();
    // The light's place in a render's light list (-1: none).
    void setIndex(int i);
    int getIndex() const { return myIndex; }
    // Null clears the shadow-map kind bit. The map's file opens with access
    // (without one: the program's own files, trusted).
    void setShadowMap(const char *mapName);
    void setShadowMap(const char *mapName, const VFS_Access &access);
    RE_OGLTexture *getShadowMap() const { return myShadowMap.get(); }

    int getKind() const { return myKind; }
    void setKind(int bits) { myKind = bits & 15; }
    int isDeletePending() const { return myDeletePending; }
    const char *getName() const { return myName.c_str(); }
    void setName(const char *name) { myName = name ? name : ""; }

    void setPosition(float x, float y, float z);
    void setDirection(float x, float y, float z);
    void setColor(float r, float g, float b);
    const float *getPosition() const { return myPosition; }
    const float *getDirection() const { return myDirection; }
    const float *getColor() const { return myColor; }
    // 16 floats in GL order.
    void setTransform(const float m[16]);
    const float *getTransform() const { return myTransform; }

    void setCone(float angle, float delta, float rolloff);
    float getConeAngle() const { return myConeAngle; }
    float getConeDelta() const { return myConeDelta; }
    float getRolloff() const { return myRolloff; }
    void setShadowLens(float aperture, float focal)
    {
        myAperture = aperture;
        myFocal = focal;
    }
    float getAperture() const { return myAperture; }
    float getFocal() const { return myFocal; }

    // The fall-off texture no longer matches the cone.
    void markConeChanged() { myRebuild |= 1; }
    // Set by markConeChanged until the render rebuilds the
    // fall-off texture.
    int isConeChanged() const { return myRebuild & 1; }
    void clearConeChanged() { myRebuild &= ~1; }

private:
    friend class RE_OGLRender;

    int myIndex;
    int myConeTexture;
    int myRebuild;
    int myDeletePending;
    int myKind;
    std::string myName;
    float myPosition[3];
    float myDirection[3];
    float myColor[3];
    float myTransform[16];
    float myConeAngle;
    float myConeDelta;
    float myRolloff;
    float myAperture;
    float myFocal;
    std::unique_ptr<RE_OGLTexture> myShadowMap;
};

// The cone fall-off image (256 by 256 RGBA bytes) of a light with that cone
// angle, delta (degrees) and rolloff.
void REbuildConeImage(float angle, float delta, float rolloff,
                      unsigned char *rgba);
