// The light objects: the ambient light, a colour scaled by a dimmer, and
// the light, a positioned light that can be a spot aimed along its -Z axis
// (or at a look-at object) and can project an image. Both cook like a
// camera (a light can be looked through) and fill a render light record
// that the viewers add to the scene's lights before drawing.
#pragma once

#include <memory>
#include <string>

#include "obj/OBJ_Camera.h"
#include "render/RE_Light.h"

// Releases a render light: deleted now unless a render's light list still
// holds it, then when it leaves the list.
struct OBJ_LightRelease {
    void operator()(RE_Light *light) const
    {
        if (light)
            light->release();
    }
};
using OBJ_LightPtr = std::unique_ptr<RE_Light, OBJ_LightRelease>;

// A dimmer at or below this makes the light black.
constexpr float OBJ_DIMMER_OFF = 0.001f;

class OBJ_Ambient : public OBJ_Camera {
public:
    OBJ_Ambient(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Ambient() override;

    int getObjectType() const override { return OBJ_MASK_LIGHT; }
    int *getParmIndexCache() const override;
    // Records that the light's colour moves with time.
    void addDisplayDependencies(OP_Context &ctx) override;

    // The record the viewers add to the scene's lights.
    virtual RE_Light *getRenderLight() { return myAmbientLight.get(); }
    // Fills the record from the parameters at time.
    virtual void updateRenderLight(float time);
    virtual int isAmbient() const { return 1; }

protected:
    // "c" times "dimmer" at time, black when the dimmer is at or below
    // OBJ_DIMMER_OFF.
    void evalLightColor(float time, float rgb[3]);

private:
    OBJ_LightPtr myAmbientLight;
};

class OBJ_Light : public OBJ_Ambient {
public:
    OBJ_Light(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Light() override;

    int getObjectType() const override
    {
        return OBJ_MASK_LIGHT | OBJ_MASK_CAMERA;
    }
    int *getParmIndexCache() const override;
    RE_Light *getRenderLight() override { return myLight.get(); }
    void updateRenderLight(float time) override;
    int isAmbient() const override { return 0; }

    // The projector map held (empty: none).
    const std::string &getProjectionMapName() const { return myMapName; }

private:
    // Aims the cone: at the look-at object's origin, or along -Z.
    void evalConeDirection(OP_Context &ctx, const double position[3],
                           double direction[3]);
    void updateProjectionMap();

    OBJ_LightPtr myLight;
    std::string myMapName;
    bool myHasMap = false;
    float myLastRolloff = 0;
    float myLastConeAngle = -1;
    float myLastConeDelta = -1;
    bool myLastConeLight = false;
};
