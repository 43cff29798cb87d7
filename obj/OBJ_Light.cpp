#include "obj/OBJ_Light.h"

#include <cmath>

#include "cmd/CMD_Manager.h"
#include "util/UT_String.h"

namespace {

bool lightNearZero(float v) { return v > -1e-5f && v < 1e-5f; }

bool coneMoved(float now, float last) { return std::fabs(now - last) >= 1e-5f; }

} // namespace

// --- The ambient light.

OBJ_Ambient::OBJ_Ambient(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : OBJ_Camera(parent, name, type), myAmbientLight(new RE_Light(nullptr))
{
    myAmbientLight->setKind(RE_Light::AMBIENT);
}

OBJ_Ambient::~OBJ_Ambient() = default;

int *OBJ_Ambient::getParmIndexCache() const
{
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

void OBJ_Ambient::evalLightColor(float time, float rgb[3])
{
    const float d = evalFloat("dimmer", slot(OBJ_I_DIMMER), 0, time);
    for (int i = 0; i < 3; i++)
        rgb[i] = d > OBJ_DIMMER_OFF
                     ? evalFloat("c", slot(OBJ_I_COLOR), i, time) * d
                     : 0.0f;
}

void OBJ_Ambient::addDisplayDependencies(OP_Context &ctx)
{
    // Evaluated only so that the light cooks again when its colour moves
    // with time.
    float rgb[3];
    evalLightColor(ctx.time, rgb);
    OBJ_Camera::addDisplayDependencies(ctx);
}

void OBJ_Ambient::updateRenderLight(float time)
{
    RE_Light *light = myAmbientLight.get();
    light->setName(getName().buffer());
    light->setPosition(0, 0, 0);
    float rgb[3];
    evalLightColor(time, rgb);
    light->setColor(rgb[0], rgb[1], rgb[2]);
}

// --- The light.

OBJ_Light::OBJ_Light(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : OBJ_Ambient(parent, name, type), myLight(new RE_Light(nullptr))
{
}

OBJ_Light::~OBJ_Light() = default;

int *OBJ_Light::getParmIndexCache() const
{
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

void OBJ_Light::evalConeDirection(OP_Context &ctx, const double position[3],
                                  double direction[3])
{
    double target[3] = {0, 0, 0};
    UT_String lookat;
    if (myCached[OBJ_CACHED_LOOKAT] != 0) {
        evalString(lookat, "lookat", slot(OBJ_I_LOOKAT), 0, 0.0f);
        myCached[OBJ_CACHED_LOOKAT] =
            lookat.buffer() && *lookat.buffer() ? 1 : 0;
    }
    if (myCached[OBJ_CACHED_LOOKAT] == 1) {
        // A name that finds no object aims at the world origin.
        if (OBJ_Node *aim = findSibling(lookat.buffer())) {
            const UT_DMatrix4 &w = aim->getWorldTransform(ctx);
            for (int i = 0; i < 3; i++)
                target[i] = w(3, i);
        }
    } else {
        // The point (0, 0, -1) of the light's own frame.
        const UT_DMatrix4 &w = getWorldTransform(ctx);
        for (int i = 0; i < 3; i++)
            target[i] = w(3, i) - w(2, i);
    }
    for (int i = 0; i < 3; i++)
        direction[i] = target[i] - position[i];
    OBJnormalize(direction);
}

void OBJ_Light::updateRenderLight(float time)
{
    RE_Light *light = myLight.get();
    OP_Context ctx = cookRequestAt(time);
    const bool cone = evalInt("conelight", slot(OBJ_I_CONELIGHT), 0, 0.0f) != 0;
    light->setName(getName().buffer());
    float rgb[3];
    evalLightColor(time, rgb);
    light->setColor(rgb[0], rgb[1], rgb[2]);
    if (lightNearZero(rgb[0]) && lightNearZero(rgb[1]) && lightNearZero(rgb[2])) {
        // A black light lights nothing: the rest of its record stays.
        light->setPosition(rgb[0], rgb[1], rgb[2]);
        light->setDirection(rgb[0], rgb[1], rgb[2]);
        return;
    }

    const UT_DMatrix4 world = getWorldTransform(ctx);
    const double position[3] = {world(3, 0), world(3, 1), world(3, 2)};
    light->setPosition((float)position[0], (float)position[1],
                       (float)position[2]);

    int kind = light->getKind() & RE_Light::SHADOW_MAP;
    if (getProjection(0.0f) == 1)
        kind |= RE_Light::INFINITE;
    if (cone != myLastConeLight) {
        myLastConeLight = cone;
        light->markConeChanged();
    }
    if (cone) {
        const float roll = evalFloat("coneroll", slot(OBJ_I_CONEROLL), 0, time);
        const float delta =
            evalFloat("conedelta", slot(OBJ_I_CONEDELTA), 0, time);
        const float angle =
            evalFloat("coneangle", slot(OBJ_I_CONEANGLE), 0, time);
        double direction[3];
        evalConeDirection(ctx, position, direction);
        light->setDirection((float)direction[0], (float)direction[1],
                            (float)direction[2]);
        // A cone wider than a right angle lights like a point light.
        if (angle <= 90)
            kind |= RE_Light::SPOT;
        // The record takes the values as they are; the last values kept
        // here make a change too small to see rebuild no fall-off texture.
        light->setCone(angle, delta, roll);
        bool changed = false;
        if (coneMoved(roll, myLastRolloff))
            myLastRolloff = roll, changed = true;
        if (coneMoved(delta, myLastConeDelta))
            myLastConeDelta = delta, changed = true;
        if (coneMoved(angle, myLastConeAngle))
            myLastConeAngle = angle, changed = true;
        if (changed)
            light->markConeChanged();
    }
    light->setKind(kind);
    updateProjectionMap();

    float m[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            m[r * 4 + c] = (float)world(r, c);
    light->setTransform(m);
    light->setShadowLens(getAperture(time), getFocal(time));
}

void OBJ_Light::updateProjectionMap()
{
    UT_String name;
    evalString(name, "projmap", slot(OBJ_I_PROJMAP), 0, 0.0f);
    const std::string now = name.buffer() ? name.buffer() : "";
    // The held name is the last non-empty projmap: a first name is taken
    // when none is held, a changed one replaces it, an empty one drops it.
    bool dropped = false;
    if (myHasMap ? now != myMapName : !now.empty()) {
        dropped = myHasMap && now.empty();
        myHasMap = !now.empty();
        myMapName = now;
    }
    // The held map is handed on every update (the texture cache finds it
    // again by name). The image is read through the image library, at the
    // trust of the light's cook when it cooks, else of the commands running
    // (a synth's light reads only its own archive).
    if (myHasMap) {
        const OP_Context *cook = getCookContext();
        myLight->setShadowMap(myMapName.c_str(), cook ? cook->dataAccess()
                                                      : CMDdataAccess());
    } else if (dropped) {
        myLight->setShadowMap(nullptr);
    }
}
