#include "render/RE_Light.h"
#include "render/RE_OGLTexture.h"

#include <math.h>

RE_Light::RE_Light(const char *name)
    : myIndex(-1), myConeTexture(-1), myRebuild(0), myDeletePending(0),
      myKind(0), myName(name ? name : ""), myPosition{0, 0, 0},
      myDirection{0, 0, -1}, myColor{1, 1, 1},
      myTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      myConeAngle(180), myConeDelta(10), myRolloff(1), myAperture(41.24f),
      myFocal(50)
{
}

RE_Light::~RE_Light() = default;

void RE_Light::release()
{
    if (myIndex >= 0)
        myDeletePending = 1;
    else
        delete this;
}

void RE_Light::setIndex(int i)
{
    myIndex = i;
    if (myDeletePending && i < 0)
        delete this;
}

void RE_Light::setShadowMap(const char *mapName)
{
    setShadowMap(mapName, VFS_Access::trusted());
}

void RE_Light::setShadowMap(const char *mapName, const VFS_Access &access)
{
    // The texture is made on first use, a null name included; the name
    // then only decides whether the light has a map to project.
    if (!myShadowMap)
        myShadowMap.reset(new RE_OGLTexture(mapName, nullptr, access));
    if (!mapName)
    {
        myKind &= ~SHADOW_MAP;
        return;
    }
    myShadowMap->setMapFile(mapName, nullptr, access);
    myKind |= SHADOW_MAP;
}

void RE_Light::setPosition(float x, float y, float z)
{
    myPosition[0] = x;
    myPosition[1] = y;
    myPosition[2] = z;
}

void RE_Light::setDirection(float x, float y, float z)
{
    myDirection[0] = x;
    myDirection[1] = y;
    myDirection[2] = z;
}

void RE_Light::setColor(float r, float g, float b)
{
    myColor[0] = r;
    myColor[1] = g;
    myColor[2] = b;
}

void RE_Light::setTransform(const float m[16])
{
    for (int i = 0; i < 16; i++)
        myTransform[i] = m[i];
}

void RE_Light::setCone(float angle, float delta, float rolloff)
{
    // The owner decides when the cone moved enough to rebuild the fall-off
    // texture (markConeChanged).
    myConeAngle = angle;
    myConeDelta = delta;
    myRolloff = rolloff;
}

void REbuildConeImage(float angle, float delta, float rolloff,
                      unsigned char *rgba)
{
    // Bad cones (no width, negative parts) give a sharp disc, never a
    // division by zero.
    const double total = 2.0 * double(delta) + double(angle);
    double r0 = total > 0 ? 127.0 * angle / total : 127.0;
    if (!(r0 > 0))
        r0 = 0;
    if (r0 > 127)
        r0 = 127;
    const double width = 128.0 - r0;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
        {
            const double dx = x - 128, dy = y - 128;
            const double d = sqrt(dx * dx + dy * dy);
            double v;
            if (d < r0)
                v = 1;
            else if (d < 127)
                v = pow((cos((d - r0) / width * M_PI) + 1) * 0.5, rolloff);
            else
                v = 0;
            // A rolloff that is not a number (or a power that overflows)
            // is held to the range before it becomes an integer.
            if (!(v > 0))
                v = 0;
            if (v > 1)
                v = 1;
            const int c = int(v * 255);
            unsigned char *p = rgba + (size_t(y) * 256 + size_t(x)) * 4;
            p[0] = p[1] = p[2] = (unsigned char)c;
            p[3] = 255;
        }
}
