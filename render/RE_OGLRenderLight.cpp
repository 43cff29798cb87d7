// Texture numbers, the material stack and the light list of the render.
#include "render/RE_Light.h"
#include "render/RE_OGLFont.h"
#include "render/RE_LightState.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLRender.h"
#include "render/RE_OGLTexture.h"
#include "img/IMG_TextureCache.h"
#include "math/UT_Matrix4.h"
#include "sys/SYS_Display.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <iostream>
#include <math.h>
#include <vector>

namespace {

// Stays zero until initTextureSupport decides. While zero, a texture number names a display list
// that replays the upload; otherwise it names a GL texture object. Numbers made under one setting
// mean nothing under the other.
int theTextureObjects = 0;

// The process-wide material stack: the materials made current, one saved
// depth-write mask per push, and the lit materials applied since the last
// release (each holding one reference).
struct MaterialState
{
    // Plain pointers: a push takes no reference for the stack. A lit material is held through the
    // applied list, but an unlit one is not, so its owner must keep it alive until it is popped.
    RE_OGLMaterial *stack[256] = {};
    int depth = 0;
    std::vector<int> depthWrites;
    std::vector<RE_OGLMaterial *> applied;
    RE_OGLMaterial *defaultMaterial = nullptr;
};

MaterialState &materials()
{
    static MaterialState theState;
    return theState;
}

RE_OGLMaterial *defaultMaterial()
{
    MaterialState &s = materials();
    if (!s.defaultMaterial)
    {
        // One extra reference: never deleted.
        s.defaultMaterial = new RE_OGLMaterial("_RE_default_material_");
        s.defaultMaterial->reference();
    }
    return s.defaultMaterial;
}

const float theWhite[3] = {1, 1, 1};

// The cone images of the process (256 by 256 RGBA bytes), made once.
std::vector<unsigned char> &coneImage()
{
    static std::vector<unsigned char> theImage;
    if (theImage.empty())
        theImage.resize(256 * 256 * 4);
    return theImage;
}

bool haveContext() { return SYSgetCurrentContext() != nullptr; }

// Each applied material, last first, leaves the list and drops the list's
// reference; the stack returns to depth 0.
void dropAppliedMaterials()
{
    MaterialState &s = materials();
    std::vector<RE_OGLMaterial *> applied;
    // The shared list is emptied before the first dereference, so a material that changes it while
    // being released does not disturb the loop, which walks the local copy.
    applied.swap(s.applied);
    for (size_t i = applied.size(); i-- > 0;)
    {
        applied[i]->setAppliedFlag(0);
        applied[i]->dereference();
    }
    // The list keeps its room for the next frame's materials (unless a
    // material released meanwhile applied another).
    applied.clear();
    if (s.applied.empty())
        s.applied.swap(applied);
    s.depth = 0;
}

} // namespace

// Texture numbers -------------------------------------------------------------

int RE_OGLRender::usesTextureObjects() { return theTextureObjects; }

int RE_OGLRender::genTextureId(int n)
{
    RE_TextBatch::flushPending();
    if (!haveContext() || n < 1)
        return 0;
    if (!theTextureObjects)
        return int(glGenLists(n));
    std::vector<GLuint> ids(size_t(n), 0);
    glGenTextures(n, ids.data());
    return int(ids[0]);
}

// With texture objects both uses are the same bind. Without them, forLoading opens a display list
// that records the upload calls that follow, and the caller must close it with glEndList; a later
// bind replays that list.
void RE_OGLRender::bindTextureId(int id, int forLoading)
{
    RE_TextBatch::flushPending();
    if (!haveContext())
        return;
    if (theTextureObjects)
        glBindTexture(GL_TEXTURE_2D, GLuint(id));
    else if (forLoading)
        glNewList(GLuint(id), GL_COMPILE);
    else
        glCallList(GLuint(id));
}

// Ids of 0 and below are ignored, so callers may pass the 0 or -1 that stands for no texture.
void RE_OGLRender::deleteTextureIds(int id, int n)
{
    RE_TextBatch::flushPending();
    if (!haveContext() || id <= 0 || n < 1)
        return;
    if (!theTextureObjects)
    {
        glDeleteLists(GLuint(id), n);
        return;
    }
    std::vector<GLuint> ids;
    for (int i = 0; i < n; i++)
        ids.push_back(GLuint(id + i));
    glDeleteTextures(n, ids.data());
}

void RE_OGLRender::bindTexture(int id)
{
    if (id == 0)
    {
        setEnable(myTexture2D, GL_TEXTURE_2D, 0);
        return;
    }
    setEnable(myTexture2D, GL_TEXTURE_2D, 1);
    bindTextureId(id, 0);
}

// Has to run before textures are made, as it picks between texture objects and display lists.
// Version 1.0 without bit 14 of the extension bits gives lists; 1.1 passes on its minor number,
// 2.0 on its major one.
void RE_OGLRender::initTextureSupport()
{
    RE_TextBatch::flushPending();
    // Texture objects come with GL 1.1 or the texture-object extension.
    theTextureObjects = getGLMajor() > 1 || getGLMinor() >= 1 ||
                        (myExtensionBits > 0 && (myExtensionBits & (1 << 14)));
    IMG_TextureCache::setTextureCallbacks(REtextureGenerate, REtextureLoad,
                                          REtextureRelease);
    if (!haveContext())
        return;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Materials -------------------------------------------------------------------

void RE_OGLRender::applyMaterial(RE_OGLMaterial *m)
{
    RE_TextBatch::flushPending();
    if (!m)
        m = defaultMaterial();
    if (m->myFlags & RE_OGLMaterial::LIT)
    {
        // This only undoes an earlier allowLighting(0). When setLighting has turned lighting off
        // it does nothing, and the values below are sent without lighting being enabled.
        allowLighting(1);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->myAmbient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->myDiffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->mySpecular);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->myEmission);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->myShininess);
        // Every lit application holds one reference until the release.
        m->myApplied = 1;
        m->reference();
        materials().applied.push_back(m);
    }
    else
    {
        // Has to come before glColor4f: allowLighting may send the colour of the colour stack,
        // which would replace the emission colour that an unlit material is drawn with.
        allowLighting(0);
        glColor4f(m->myEmission[0], m->myEmission[1], m->myEmission[2],
                  m->getAlpha());
        REforgetCurrentColor();
    }
    setAlphaTest(m->myFlags & RE_OGLMaterial::ALPHA_TEST);
    // A negative myDepthWrite leaves the mask as it was; 0 turns depth writes off and a positive
    // value turns them on.
    if (m->myDepthWrite >= 0)
        glDepthMask(m->myDepthWrite != 0 ? GL_TRUE : GL_FALSE);
    setBlendFunc(m->myBlendSrc, m->myBlendDst);
    // A texture from the factory belongs to the factory's owner (who filled
    // the factory in): the material only uses it, never deletes it.
    if (!m->myTexture && m->myFactory)
    {
        m->myTexture = m->myFactory(m->myFactoryArgs[0], m->myFactoryArgs[1]);
        m->myTextureOwned = 0;
    }
    // A texture the material made itself (setTextureMap) stays the
    // material's: applying keeps ownership so that the texture is freed with
    // the material rather than left with no owner.
    bindTexture(m->myTexture ? m->myTexture->getTextureId() : 0);
    // Only the picture's share of a frame-buffer copy is mapped over the
    // geometry's texture coordinates.
    if (m->myTexture)
        setTextureShare(m->myTexture->getUsedS(), m->myTexture->getUsedT(),
                        m->myTexture->getInsetS(), m->myTexture->getInsetT());
    else
        setTextureShare(1.0f, 1.0f);
}

// Loads a texture matrix that takes coordinate 0 to the inset and 1 to the share minus the inset.
// A picture 600 pixels wide in a texture of 1024 has share 0.5859 and inset 0.5 / 1024 = 0.0005,
// so 1 lands at 0.5854.
void RE_OGLRender::setTextureShare(float s, float t, float insetS, float insetT)
{
    // While a display list is being compiled the matrix is sent even if the cached share matches,
    // and the cache is left alone: the list runs later, when another matrix may be loaded.
    if (!haveContext() ||
        (!isCompiling() && s == myTextureShareS && t == myTextureShareT &&
         insetS == myTextureInsetS && insetT == myTextureInsetT))
        return;
    const int mode = getMatrixMode();
    setMatrixMode(3);
    glLoadIdentity();
    if (insetS != 0.0f || insetT != 0.0f)
        glTranslatef(insetS, insetT, 0.0f);
    if (s != 1.0f || t != 1.0f || insetS != 0.0f || insetT != 0.0f)
        glScalef(s - 2.0f * insetS, t - 2.0f * insetT, 1.0f);
    setMatrixMode(mode);
    if (!isCompiling()) {
        myTextureShareS = s;
        myTextureShareT = t;
        myTextureInsetS = insetS;
        myTextureInsetT = insetT;
    }
}

void RE_OGLRender::pushMaterial(RE_OGLMaterial *m)
{
    MaterialState &s = materials();
    GLboolean mask = GL_TRUE;
    if (haveContext())
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    // Read before applyMaterial, which may change the mask. Without a context true is saved, so
    // the matching pop still finds an entry.
    s.depthWrites.push_back(mask ? 1 : 0);
    if (!m)
        m = defaultMaterial();
    if (s.depth >= 256)
        return;
    s.stack[s.depth++] = m;
    applyMaterial(m);
}

// Undoes one push: the material below is applied again or, when the stack becomes empty, the
// default material. If the depth was already 0, lighting and texturing go off instead.
void RE_OGLRender::popMaterial()
{
    RE_TextBatch::flushPending();
    MaterialState &s = materials();
    if (s.depth == 0)
    {
        setEnable(myLightingEnabled, GL_LIGHTING, 0);
        bindTexture(0);
        setTextureShare(1.0f, 1.0f);
    }
    else
    {
        s.depth--;
        applyMaterial(s.depth > 0 ? s.stack[s.depth - 1] : defaultMaterial());
    }
    if (s.depthWrites.empty())
    {
        std::cerr << "RE_OGLMaterial:: ERROR! POPPED TOO FAR! " << std::endl;
        return;
    }
    // Restored last, because applyMaterial above may have set the mask for the material below,
    // while the value wanted is the one in force before the matching push.
    const int mask = s.depthWrites.back();
    s.depthWrites.pop_back();
    glDepthMask(mask ? GL_TRUE : GL_FALSE);
}

float RE_OGLRender::getMaterialAlpha() const
{
    const MaterialState &s = materials();
    return s.depth > 0 ? s.stack[s.depth - 1]->getAlpha() : 1.0f;
}

const float *RE_OGLRender::getMaterialDiffuse() const
{
    const MaterialState &s = materials();
    return s.depth > 0 ? s.stack[s.depth - 1]->getDiffuse() : theWhite;
}

void RE_OGLRender::releaseAppliedMaterials() { dropAppliedMaterials(); }

// Takes out repeated entries of the material too, and drops no reference. An entry left behind
// would be dereferenced by the next release.
void RE_OGLRender::forgetAppliedMaterial(const RE_OGLMaterial *m)
{
    std::vector<RE_OGLMaterial *> &applied = materials().applied;
    applied.erase(std::remove(applied.begin(), applied.end(), m),
                  applied.end());
}

int RE_OGLRender::getMaterialDepth() { return materials().depth; }

// Unlike releaseAppliedMaterials, this also forgets the saved depth masks, so pops after it need
// pushes made after it.
void RE_OGLRender::resetMaterialState()
{
    dropAppliedMaterials();
    materials().depthWrites.clear();
}

// Lights ----------------------------------------------------------------------

RE_LightState &RE_OGLRender::lights() const
{
    if (!myLights)
        myLights.reset(new RE_LightState());
    return *myLights;
}

// 0 means lighting is off, 1 on, and 2 suspended by allowLighting(0). allowLighting never moves
// the word into or out of 0; setLighting does.
int RE_OGLRender::getLightingWord() const { return lights().word; }

const float *RE_OGLRender::getLightAmbient() const { return lights().ambient; }

// Returns the light's place in the list, or -1 for null and for ambient lights, which get no
// record because their colours are summed into one ambient term.
int RE_OGLRender::addLight(RE_Light *light)
{
    if (!light)
        return -1;
    RE_LightState &st = lights();
    if (light->myKind & RE_Light::AMBIENT)
    {
        // Ambient lights of 0.2 and 0.3 add up to 0.5. The sum reaches GL at the next
        // setLighting(1) and is zeroed by setLighting(0) and removeAllLights.
        for (int i = 0; i < 3; i++)
            st.ambient[i] += light->myColor[i];
        return -1;
    }
    // The first hole left by removeLight is filled before the list grows, so indices in use never
    // shift: with 1 removed from 0, 1 and 2, the next light gets 1.
    int index = int(st.list.size());
    for (size_t i = 0; i < st.list.size(); i++)
        if (!st.list[i])
        {
            index = int(i);
            break;
        }
    if (index == int(st.list.size()))
        st.list.emplace_back();
    std::unique_ptr<RE_LightRecord> rec;
    if (st.spare.empty())
        rec.reset(new RE_LightRecord());
    else
    {
        rec = std::move(st.spare.back());
        st.spare.pop_back();
        *rec = RE_LightRecord();
    }
    rec->light = light;
    const int infinite = (light->myKind & RE_Light::INFINITE) != 0;
    for (int i = 0; i < 3; i++)
    {
        rec->position[i] = light->myPosition[i];
        rec->diffuse[i] = rec->specular[i] = light->myColor[i];
        rec->spotDirection[i] = light->myDirection[i];
    }
    // In GL a fourth coordinate of 0 makes the position a direction, as for a light infinitely far
    // away; 1 makes it a point in space.
    rec->position[3] = infinite ? 0.0f : 1.0f;
    if (light->myKind & RE_Light::SPOT)
    {
        rec->spot = 1;
        rec->spotCutoff = light->myConeAngle + light->myConeDelta;
        rec->spotExponent = light->myRolloff;
    }
    light->setIndex(index);
    st.list[size_t(index)] = std::move(rec);
    return index;
}

// The entry becomes a hole so that the other lights keep their indices, and its record is kept for
// addLight to reuse. The light itself is written to, so it must still exist. An index that is out
// of range or already empty is ignored.
void RE_OGLRender::removeLight(int index)
{
    RE_TextBatch::flushPending();
    RE_LightState &st = lights();
    if (index < 0 || index >= int(st.list.size()) || !st.list[size_t(index)])
        return;
    std::unique_ptr<RE_LightRecord> rec = std::move(st.list[size_t(index)]);
    rec->light->setIndex(-1);
    // Each slot stands for one of eight GL lights and holds a list index, or -1 when free. The GL
    // light is switched off as its slot is freed, or it would go on shining.
    for (int s = 0; s < 8; s++)
        if (st.slots[s] == index)
        {
            if (haveContext())
                glDisable(GLenum(GL_LIGHT0 + s));
            st.slots[s] = -1;
            break;
        }
    st.spare.push_back(std::move(rec));
}

void RE_OGLRender::removeAllLights()
{
    RE_TextBatch::flushPending();
    RE_LightState &st = lights();
    st.ambient[0] = st.ambient[1] = st.ambient[2] = 0;
    st.ambient[3] = 1;
    for (size_t i = st.list.size(); i-- > 0;)
        removeLight(int(i));
    for (int s = 0; s < 8; s++)
    {
        if (haveContext())
            glDisable(GLenum(GL_LIGHT0 + s));
        st.slots[s] = -1;
    }
    // Makes the next setLighting(1) send the viewer and two-sided settings again.
    st.modelSet = 0;
}

// Counts holes as well, so it is the upper bound for getLight, which returns null for a hole, and
// not the number of lights present. removeAllLights does not lower it.
int RE_OGLRender::getNumLights() const { return int(lights().list.size()); }

RE_Light *RE_OGLRender::getLight(int index) const
{
    const RE_LightState &st = lights();
    if (index < 0 || index >= int(st.list.size()) || !st.list[size_t(index)])
        return nullptr;
    return st.list[size_t(index)]->light;
}

// Writes to the records and not to the lights, so a later call with 0 brings back each light's own
// colour.
void RE_OGLRender::setLightColors(int white)
{
    for (std::unique_ptr<RE_LightRecord> &rec : lights().list)
    {
        if (!rec)
            continue;
        for (int i = 0; i < 3; i++)
            rec->diffuse[i] = rec->specular[i] =
                white ? 1.0f : rec->light->myColor[i];
        rec->diffuse[3] = rec->specular[3] = 1;
    }
}

// Turning on sends the ambient sum, so ambient lights are added first. Turning off zeroes that sum
// and frees the slots but keeps the light list; ambient lights must therefore be added again
// before lighting is next turned on.
void RE_OGLRender::setLighting(int on)
{
    RE_TextBatch::flushPending();
    RE_LightState &st = lights();
    if (on)
    {
        st.word = 1;
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, st.ambient);
        if (!st.modelSet)
        {
            glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
            st.modelSet = 1;
        }
        setEnable(myLightingEnabled, GL_LIGHTING, 1);
        return;
    }
    st.word = 0;
    st.ambient[0] = st.ambient[1] = st.ambient[2] = 0;
    st.ambient[3] = 1;
    for (int s = 0; s < 8; s++)
    {
        glDisable(GLenum(GL_LIGHT0 + s));
        st.slots[s] = -1;
    }
    setEnable(myLightingEnabled, GL_LIGHTING, 0);
}

// Suspends and resumes lighting around unlit materials, leaving the lights and the ambient sum
// untouched. Allowing it when the word is already 1 changes nothing.
void RE_OGLRender::allowLighting(int allow)
{
    RE_TextBatch::flushPending();
    RE_LightState &st = lights();
    if (st.word == 0)
        return;
    unsigned short c[4] = {65535, 65535, 65535, 65535};
    if (myColorDepth >= 1)
    {
        const ColorEntry &e = myColors[myColorDepth];
        c[0] = e.r;
        c[1] = e.g;
        c[2] = e.b;
        c[3] = e.a;
    }
    if (!allow)
    {
        st.word = 2;
        setEnable(myLightingEnabled, GL_LIGHTING, 0);
        glColor4us(c[0], c[1], c[2], c[3]);
        REforgetCurrentColor();
    }
    else if (st.word == 2)
    {
        st.word = 1;
        setEnable(myLightingEnabled, GL_LIGHTING, 1);
        glColor4us(c[0], c[1], c[2], c[3]);
        REforgetCurrentColor();
    }
}

// Projects a light's picture onto the scene: texture coordinates are generated from eye positions,
// and the texture matrix takes them into the light's view. It works on the active texture unit;
// setSpotLight selects the second one around the call.
void RE_OGLRender::setLightProjection(int on, RE_Light *light,
                                      int useShadowMap)
{
    RE_TextBatch::flushPending();
    if (!light)
        return;
    const int prevMode = getMatrixMode();
    if (!on)
    {
        bindTexture(0);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        setMatrixMode(3);
        glLoadIdentity();
        setMatrixMode(prevMode);
        return;
    }
    float s = 0;
    if (useShadowMap)
    {
        if (light->myShadowMap)
        {
            bindTexture(light->myShadowMap->getTextureId());
            // Half the aperture over the focal length is the tangent of half the view angle; times
            // the near distance 0.001 it gives the near plane's half-width. Aperture 40 and focal
            // length 50 give 0.0004.
            s = float(light->myAperture / light->myFocal * 0.001 * 0.5);
        }
    }
    else
    {
        // Bit 0 asks for a new cone picture. The old texture is deleted and its number set to -1,
        // which the test below takes as not made yet.
        if (light->myRebuild & 1)
        {
            if (light->myConeTexture > 0)
                deleteTextureIds(light->myConeTexture, 1);
            light->myConeTexture = -1;
            light->myRebuild &= ~1;
        }
        if ((light->myKind & RE_Light::SPOT) && light->myConeTexture < 0)
        {
            std::vector<unsigned char> &img = coneImage();
            REbuildConeImage(light->myConeAngle, light->myConeDelta,
                             light->myRolloff, img.data());
            const int id = genTextureId(1);
            bindTextureId(id, 1);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            const float border[4] = {0, 0, 0, 1};
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 256, 256, GL_RGBA,
                              GL_UNSIGNED_BYTE, img.data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
            if (!theTextureObjects)
                glEndList();
            light->myConeTexture = id;
        }
        if (light->myConeTexture > 0)
            bindTexture(light->myConeTexture);
        // Half the cone plus its fall-off band; the default cone (180
        // and 10) would reach past 90 degrees, where the tangent turns
        // negative and the projection flips, so the angle stays below.
        double half = light->myConeAngle * 0.5 + light->myConeDelta;
        if (half > 89.0)
            half = 89.0;
        // A cone of 40 degrees with a fall-off of 5 gives half = 25, and tan(25) * 0.001 =
        // 0.000466 as the near plane's half-width.
        s = float(tan(half * M_PI / 180.0) * 0.001);
    }

    // Eye-linear generation: the generated coordinates are eye coordinates.
    setMatrixMode(1);
    glPushMatrix();
    // GL transforms an eye plane by the inverse of the model-view matrix in force when the plane
    // is set. The identity leaves the unit planes unchanged, so S, T, R and Q become eye x, y, z
    // and w.
    glLoadIdentity();
    static const float planes[4][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    for (int i = 0; i < 4; i++)
    {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(coords[i], GL_EYE_PLANE, planes[i]);
    }
    glPopMatrix();

    // The light's matrix: the current model-view times its transform.
    glPushMatrix();
    // This product takes light space to eye space; its inverse, taken below, goes from the
    // generated eye coordinates back to light space.
    glMultMatrixf(light->myTransform);
    UT_Matrix4 lm;
    glGetFloatv(GL_MODELVIEW_MATRIX, lm.data());
    glPopMatrix();
    lm.invert();

    setMatrixMode(3);
    glLoadIdentity();
    // Read from the last call up: eye space to light space, then through the frustum, which gives
    // -1 to 1 across the picture, then halved and shifted by 0.5, so that -1 becomes texture
    // coordinate 0 and 1 stays 1.
    glTranslatef(0.5f, 0.5f, 0);
    glScalef(0.5f, 0.5f, 1);
    glFrustum(-s, s, -s, s, 0.001, 1000.0);
    glMultMatrixf(lm.data());
    setMatrixMode(prevMode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_TEXTURE_GEN_Q);
}

// Spotlight passes ------------------------------------------------------------

void RE_OGLRender::lockBlend(int on)
{
    RE_TextBatch::flushPending();
    // Switched whatever the cache says: a display list compiled since the
    // cache was read may have moved the cache without moving GL.
    if (haveContext())
    {
        if (on)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    myBlending = on ? 1 : 0;
    myBlendLocked = on ? 1 : 0;
}

void RE_OGLRender::setSpotLight(int on, RE_Light *light, int passArg)
{
    RE_TextBatch::flushPending();
    if (!light)
        return;
    // The projection goes on the second texture unit; the cache of the
    // first unit's texturing switch stands aside while it is set up.
    auto onSecondUnit = [this](auto &&work) {
        // setLightProjection switches texturing through myTexture2D, which describes the first
        // unit. mySpotProjected knows the same about the second unit, so it stands in during the
        // work and the saved value returns afterwards.
        const int saved = myTexture2D;
        myTexture2D = mySpotProjected ? 1 : 0;
        glActiveTexture(GL_TEXTURE1);
        work();
        glActiveTexture(GL_TEXTURE0);
        myTexture2D = saved;
    };
    if (!on)
    {
        if (mySpotProjected && haveContext())
            onSecondUnit([&] { setLightProjection(0, light, passArg); });
        mySpotProjected = 0;
        mySpotLight = nullptr;
        mySpotPassArg = 0;
        return;
    }
    mySpotLight = light;
    mySpotPassArg = passArg ? 1 : 0;
    mySpotProjected = 0;
    if (mySpotSuppressed || !haveContext())
        return;
    // A map that never loaded, or a pass of a kind the light does not
    // have, projects nothing: the pass is lit by the light alone.
    if (mySpotPassArg)
    {
        if (!light->myShadowMap || light->myShadowMap->getTextureId() <= 0)
            return;
    }
    else if (!(light->myKind & RE_Light::SPOT))
        return;
    onSecondUnit([&] {
        setLightProjection(1, light, mySpotPassArg);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        if (mySpotPassArg)
        {
            // Outside the map's frustum the light casts nothing.
            const float black[4] = {0, 0, 0, 1};
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, black);
        }
    });
    mySpotProjected = 1;
}

// Switches only the second unit's texturing; its texture, matrix and coordinate generation stay,
// so resuming needs no new setup. mySpotProjected stays 1, which lets a later setSpotLight(0)
// still undo the projection.
void RE_OGLRender::suspendSpotProjection(int suspend)
{
    RE_TextBatch::flushPending();
    if (!mySpotProjected || !haveContext())
        return;
    glActiveTexture(GL_TEXTURE1);
    if (suspend)
        glDisable(GL_TEXTURE_2D);
    else
        glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}
