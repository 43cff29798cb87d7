// Materials, the material stack, lighting and lights, checked against GL's
// own state and a few read-back pixels.
#include "render/RE_Light.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLTexture.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Color.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace {

class RE_OGLMaterialTest : public kvtest::RenderContextTest
{
};

std::vector<float> glMaterial(GLenum what)
{
    std::vector<float> v(4, -1);
    glGetMaterialfv(GL_FRONT, what, v.data());
    return v;
}

std::vector<float> glFloats(GLenum what, int n)
{
    std::vector<float> v(16, -1);
    glGetFloatv(what, v.data());
    v.resize(size_t(n));
    return v;
}

int depthMask()
{
    GLboolean m = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &m);
    return m ? 1 : 0;
}

// Captures what goes to the error stream while it lives.
class CerrCapture
{
public:
    CerrCapture() : myOld(std::cerr.rdbuf(myText.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(myOld); }
    std::string text() const { return myText.str(); }

private:
    std::ostringstream myText;
    std::streambuf *myOld;
};

TEST(RE_OGLMaterial, ShininessStaysWithinTheGLRange)
{
    RE_OGLMaterial m("m");
    EXPECT_FLOAT_EQ(m.getShininess(), 20);
    struct Case
    {
        int roughness;
        float value, stored;
    };
    const Case cases[] = {
        {0, 200, 128}, {0, -3, 0},        {0, 64, 64},
        {1, 0.005f, 128}, {1, 0.5f, 2},   {1, 0.0078125f, 128},
        {1, 0.25f, 4},  {1, -1, 128},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.roughness ? "roughness "
                                                          : "shininess ")
                                          << c.value);
        if (c.roughness)
            m.setRoughness(c.value);
        else
            m.setShininess(c.value);
        EXPECT_FLOAT_EQ(m.getShininess(), c.stored);
    }
}

TEST(RE_OGLMaterial, RecordsAndClonesCopyTheColourBlock)
{
    RE_MaterialRecord rec;
    rec.name = "brick";
    rec.ambient[0] = 0.1f;
    rec.diffuse[1] = 0.2f;
    rec.specular[2] = 0.3f;
    rec.emission[0] = 0.4f;
    rec.alpha = 0.5f;
    rec.shininess = 300;
    std::unique_ptr<RE_OGLMaterial> m(RE_OGLMaterial::createFromRecord(rec));
    EXPECT_STREQ(m->getName(), "brick");
    EXPECT_FLOAT_EQ(m->getAmbient()[0], 0.1f);
    EXPECT_FLOAT_EQ(m->getDiffuse()[1], 0.2f);
    EXPECT_FLOAT_EQ(m->getSpecular()[2], 0.3f);
    EXPECT_FLOAT_EQ(m->getEmission()[0], 0.4f);
    for (const float *c : {m->getAmbient(), m->getDiffuse(), m->getSpecular(),
                           m->getEmission()})
        EXPECT_FLOAT_EQ(c[3], 0.5f);
    EXPECT_FLOAT_EQ(m->getShininess(), 128);
    EXPECT_EQ(m->getBlendSrc(), 3);
    EXPECT_EQ(m->getBlendDst(), 4);
    EXPECT_EQ(m->getDepthWrite(), -1);
    EXPECT_TRUE(m->isLit());

    m->setTexture(new RE_OGLTexture(nullptr, nullptr));
    std::unique_ptr<RE_OGLMaterial> c(m->cloneWithoutTextures());
    EXPECT_STREQ(c->getName(), "brick");
    EXPECT_EQ(c->getTexture(), nullptr);
    EXPECT_FLOAT_EQ(c->getEmission()[0], 0.4f);
    EXPECT_FLOAT_EQ(c->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(c->getShininess(), 128);
    // setTexture leaves the texture the caller's.
    RE_OGLTexture *t = m->getTexture();
    m->setTexture(nullptr);
    delete t;
}

namespace {
RE_OGLTexture *theFactoryTexture = nullptr;
int theFactoryArgs[2] = {0, 0};
RE_OGLTexture *factoryTexture(int a, int b)
{
    theFactoryArgs[0] = a;
    theFactoryArgs[1] = b;
    return theFactoryTexture;
}
} // namespace

// Who deletes a material's texture after it was applied.
TEST_F(RE_OGLMaterialTest, AppliedTexturesKeepTheirOwners)
{
    // A material without a texture takes its factory's, which stays the
    // factory owner's: destroying the material leaves it alive.
    theFactoryTexture = new RE_OGLTexture(nullptr, nullptr);
    bool factoryKept = false;
    {
        RE_OGLMaterial m("factory");
        m.setTextureFactory(factoryTexture, 7, 9);
        theRender->applyMaterial(&m);
        EXPECT_EQ(m.getTexture(), theFactoryTexture);
        EXPECT_EQ(theFactoryArgs[0], 7);
        EXPECT_EQ(theFactoryArgs[1], 9);
        factoryKept = !m.ownsTexture();
        EXPECT_TRUE(factoryKept);
        theRender->releaseAppliedMaterials();
    }
    if (factoryKept)  // else the material deleted it
        delete theFactoryTexture;
    theFactoryTexture = nullptr;

    // Kept apart from the rule that applying clears the owned flag: a
    // texture the material made through setTextureMap would then have no
    // owner at all and leak, so it stays the material's.
    {
        RE_OGLMaterial m("own");
        m.setTextureMap(nullptr, 1, 0, 1);
        ASSERT_NE(m.getTexture(), nullptr);
        EXPECT_TRUE(m.ownsTexture());
        theRender->applyMaterial(&m);
        EXPECT_TRUE(m.ownsTexture());
        theRender->releaseAppliedMaterials();
    }

    // Kept apart from the rule that setTextureMap marks the texture owned:
    // a texture the caller handed over with setTexture stays the caller's,
    // or the material would delete it under its owner.
    RE_OGLTexture *callers = new RE_OGLTexture(nullptr, nullptr);
    bool callerKeeps = false;
    {
        RE_OGLMaterial m("caller");
        m.setTexture(callers);
        m.setTextureMap(nullptr, 0, 0, 0);
        EXPECT_EQ(m.getTexture(), callers);
        callerKeeps = !m.ownsTexture();
        EXPECT_TRUE(callerKeeps);
    }
    if (callerKeeps)  // else the material deleted it
        delete callers;

    // Clearing lets go of a caller's texture without touching it: it keeps
    // its GL texture (a viewer's snapshot stays whole for the viewer), and
    // a texture its owner has freed since is never written to.
    {
        RE_OGLTexture snapshot(nullptr, nullptr);
        const unsigned char rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
        snapshot.loadPixels(rgb, 2, 2, 0, RE_OGLTexture::LAYOUT_RGB);
        const int id = snapshot.getTextureId();
        ASSERT_GT(id, 0);
        RE_OGLMaterial m("snapshot");
        m.setTexture(&snapshot);
        m.clearTexture();
        EXPECT_EQ(m.getTexture(), nullptr);
        EXPECT_FALSE(m.ownsTexture());
        EXPECT_EQ(snapshot.getTextureId(), id);
    }
}

TEST_F(RE_OGLMaterialTest, DefaultPushAndPopRestoreTheDepthMask)
{
    glDepthMask(GL_FALSE);
    theRender->pushMaterial(nullptr);
    EXPECT_EQ(RE_OGLRender::getMaterialDepth(), 1);
    EXPECT_FLOAT_EQ(glMaterial(GL_DIFFUSE)[0], 0.8f);
    EXPECT_FLOAT_EQ(glMaterial(GL_SHININESS)[0], 20);
    EXPECT_FLOAT_EQ(glMaterial(GL_AMBIENT)[0], 1);

    RE_OGLMaterial m("writer");
    m.setDepthWrite(1);
    m.setDiffuse(0.1f, 0.2f, 0.3f);
    m.setAlpha(0.25f);
    theRender->pushMaterial(&m);
    EXPECT_EQ(depthMask(), 1);
    EXPECT_FLOAT_EQ(glMaterial(GL_DIFFUSE)[1], 0.2f);
    EXPECT_FLOAT_EQ(theRender->getMaterialAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(theRender->getMaterialDiffuse()[2], 0.3f);
    EXPECT_EQ(m.getRefCount(), 2); // one held by the applied list

    theRender->popMaterial();
    EXPECT_EQ(depthMask(), 0);
    EXPECT_FLOAT_EQ(glMaterial(GL_DIFFUSE)[1], 0.8f);
    theRender->popMaterial();
    EXPECT_EQ(RE_OGLRender::getMaterialDepth(), 0);
    EXPECT_FLOAT_EQ(theRender->getMaterialAlpha(), 1);
    EXPECT_FLOAT_EQ(theRender->getMaterialDiffuse()[0], 1);

    theRender->releaseAppliedMaterials();
    EXPECT_EQ(m.getRefCount(), 1);
    EXPECT_FALSE(m.isApplied());
    glDepthMask(GL_TRUE);
}

TEST_F(RE_OGLMaterialTest, PoppingTooFarIsReportedAndLeavesLightingOff)
{
    theRender->setLighting(1);
    CerrCapture err;
    theRender->popMaterial();
    EXPECT_NE(err.text().find("RE_OGLMaterial:: ERROR! POPPED TOO FAR!"),
              std::string::npos);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(RE_OGLMaterialTest, FullStackKeepsOnlyTheDepthWriteValue)
{
    RE_OGLMaterial m("m");
    for (int i = 0; i < 256; i++)
        theRender->pushMaterial(&m);
    EXPECT_EQ(RE_OGLRender::getMaterialDepth(), 256);
    RE_OGLMaterial top("top");
    top.setDiffuse(0.5f, 0.5f, 0.5f);
    theRender->pushMaterial(&top);
    EXPECT_EQ(RE_OGLRender::getMaterialDepth(), 256);
    EXPECT_FLOAT_EQ(theRender->getMaterialDiffuse()[0], 0.8f);
    EXPECT_EQ(top.getRefCount(), 1);
    for (int i = 0; i < 257; i++)
        theRender->popMaterial();
    EXPECT_EQ(RE_OGLRender::getMaterialDepth(), 0);
}

TEST_F(RE_OGLMaterialTest, MaterialGoneWhileAppliedLeavesTheList)
{
    RE_OGLMaterial *kept = new RE_OGLMaterial("kept");
    theRender->applyMaterial(kept);
    {
        RE_OGLMaterial local("local");
        theRender->applyMaterial(&local);
        EXPECT_TRUE(local.isApplied());
        EXPECT_EQ(local.getRefCount(), 2);
    }
    // Each lit application holds a reference of its own until the release.
    theRender->applyMaterial(kept);
    EXPECT_EQ(kept->getRefCount(), 3);
    // The release reaches only the material that is still there.
    theRender->releaseAppliedMaterials();
    EXPECT_FALSE(kept->isApplied());
    EXPECT_EQ(kept->getRefCount(), 1);
    kept->dereference();
}

TEST_F(RE_OGLMaterialTest, UnlitMaterialsSuspendLighting)
{
    theRender->setLighting(1);
    ASSERT_EQ(theRender->getLightingWord(), 1);
    RE_OGLMaterial flat("flat");
    flat.setLit(0);
    flat.setEmission(1, 0, 0);
    flat.setAlpha(0.5f);
    theRender->applyMaterial(&flat);
    EXPECT_EQ(theRender->getLightingWord(), 2);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    std::vector<float> c = glFloats(GL_CURRENT_COLOR, 4);
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 0);
    EXPECT_NEAR(c[3], 0.5f, 1e-6);
    RE_OGLMaterial lit("lit");
    theRender->applyMaterial(&lit);
    EXPECT_EQ(theRender->getLightingWord(), 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    theRender->releaseAppliedMaterials();

    // Suspending with an empty colour stack takes white; with a pushed
    // colour it takes that one.
    glColor4f(0, 0, 0, 0);
    theRender->allowLighting(0);
    EXPECT_EQ(glFloats(GL_CURRENT_COLOR, 4),
              (std::vector<float>{1, 1, 1, 1}));
    theRender->allowLighting(1);
    theRender->pushColor();
    theRender->setColorRGB(0, 1, 0);
    theRender->allowLighting(0);
    EXPECT_EQ(glFloats(GL_CURRENT_COLOR, 4),
              (std::vector<float>{0, 1, 0, 1}));
    theRender->popColor();
    // Without lighting nothing happens.
    theRender->setLighting(0);
    theRender->allowLighting(1);
    EXPECT_EQ(theRender->getLightingWord(), 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(RE_OGLMaterialTest, AmbientLightsSumIntoTheLightModel)
{
    RE_Light a("a"), b("b");
    a.setKind(RE_Light::AMBIENT);
    b.setKind(RE_Light::AMBIENT);
    a.setColor(0.2f, 0.2f, 0.2f);
    b.setColor(0.1f, 0.3f, 0);
    // Ambient lights take no place in the list (which keeps the holes an
    // earlier test of the render left).
    const int listed = theRender->getNumLights();
    EXPECT_EQ(theRender->addLight(&a), -1);
    EXPECT_EQ(theRender->addLight(&b), -1);
    EXPECT_EQ(theRender->getNumLights(), listed);
    theRender->setLighting(1);
    std::vector<float> amb = glFloats(GL_LIGHT_MODEL_AMBIENT, 4);
    EXPECT_NEAR(amb[0], 0.3f, 1e-6);
    EXPECT_NEAR(amb[1], 0.5f, 1e-6);
    EXPECT_NEAR(amb[2], 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(amb[3], 1);
    GLint twoSide = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
    EXPECT_EQ(twoSide, 1);

    // A lit quad: emission plus the material's ambient times the light
    // model's ambient (no GL light is on), per channel:
    // r 0.1 + 0.5 x 0.3, g 0 + 1 x 0.5, b 0.2 + 0.4 x 0.2.
    RE_OGLMaterial m("m");
    m.setAmbient(0.5f, 1, 0.4f);
    m.setEmission(0.1f, 0, 0.2f);
    theRender->pushMaterial(&m);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex2f(10, 10);
    glVertex2f(60, 10);
    glVertex2f(60, 60);
    glVertex2f(10, 60);
    glEnd();
    theRender->popMaterial();
    std::vector<unsigned char> px = pixel(30, 30);
    const float want[3] = {0.25f, 0.5f, 0.28f};
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(px[size_t(i)], want[i] * 255, 1.01) << "channel " << i;
    EXPECT_EQ(pixel(80, 80)[0], 0);
}

TEST_F(RE_OGLMaterialTest, LightListReusesHoles)
{
    RE_Light a("a"), b("b"), c("c"), d("d");
    EXPECT_EQ(theRender->addLight(&a), 0);
    EXPECT_EQ(theRender->addLight(&b), 1);
    EXPECT_EQ(theRender->addLight(&c), 2);
    EXPECT_EQ(theRender->getNumLights(), 3);
    theRender->removeLight(1);
    EXPECT_EQ(b.getIndex(), -1);
    EXPECT_EQ(theRender->getLight(1), nullptr);
    EXPECT_EQ(theRender->getNumLights(), 3);
    theRender->removeLight(1); // a hole: nothing
    theRender->removeLight(7); // out of range: nothing
    EXPECT_EQ(theRender->addLight(&d), 1);
    EXPECT_EQ(theRender->getLight(1), &d);
    EXPECT_EQ(theRender->getNumLights(), 3);
    theRender->removeAllLights();
    EXPECT_EQ(theRender->getNumLights(), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(theRender->getLight(i), nullptr);
    EXPECT_EQ(a.getIndex(), -1);
    EXPECT_EQ(d.getIndex(), -1);
}

TEST_F(RE_OGLMaterialTest, ReleasedListedLightLivesUntilRemoved)
{
    RE_Light *light = new RE_Light("spot");
    const int index = theRender->addLight(light);
    light->release();
    EXPECT_TRUE(light->isDeletePending());
    EXPECT_EQ(theRender->getLight(index), light);
    EXPECT_STREQ(theRender->getLight(index)->getName(), "spot");
    // Removal deletes it (the sanitizer build sees a use after free or a
    // leak otherwise).
    theRender->removeLight(index);
    EXPECT_EQ(theRender->getLight(index), nullptr);
}

// Cone values a synth's light may hold that are no numbers (or too large)
// give a disc that is bright at its centre and black at the corners, with
// the fall-off ring held to black where its power is not a number.
// The shadow-map texture is made on first use, even by a null name; the
// name only sets or clears the light's shadow-map bit, and later calls keep
// the same texture.
TEST_F(RE_OGLMaterialTest, ShadowMapTextureIsMadeOnFirstUse)
{
    RE_Light light("l");
    ASSERT_EQ(light.getShadowMap(), nullptr);
    light.setShadowMap(nullptr);
    RE_OGLTexture *made = light.getShadowMap();
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(light.getKind() & RE_Light::SHADOW_MAP, 0);
    light.setShadowMap("no_such_map.pic");
    EXPECT_EQ(light.getShadowMap(), made);
    EXPECT_NE(light.getKind() & RE_Light::SHADOW_MAP, 0);
    light.setShadowMap(nullptr);
    EXPECT_EQ(light.getShadowMap(), made);
    EXPECT_EQ(light.getKind() & RE_Light::SHADOW_MAP, 0);
}

TEST(RE_Light, ConeImageOfValuesThatAreNoNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float angle, delta, rolloff;
        int ring;  // the pixel halfway out along the centre row
    } const cases[] = {
        // The ring's power is no number: black.
        {40, 5, nan, 0},
        // A width that is no number is a sharp disc of radius 127.
        {nan, 5, 1, 255},
        {40, nan, 1, 255},
        {-inf, inf, 2, 255},
        // An endless angle has no disc: the ring starts at the centre,
        // (cos(120 / 128 pi) + 1) / 2 x 255 = 2.4 there.
        {inf, 5, 1, 2},
        // Powers that overflow are full, powers that vanish black.
        {40, 5, -inf, 255},
        {40, 5, -1e30f, 255},
        {40, 5, inf, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.angle << " " << c.delta << " "
                                          << c.rolloff);
        std::vector<unsigned char> img(256 * 256 * 4, 7);
        REbuildConeImage(c.angle, c.delta, c.rolloff, img.data());
        auto at = [&](int x, int y) { return int(img[(size_t(y) * 256 + size_t(x)) * 4]); };
        EXPECT_EQ(at(0, 0), 0);
        EXPECT_EQ(at(128, 128), 255);
        EXPECT_EQ(at(128 + 120, 128), c.ring);
    }
}

TEST(RE_Light, ConeImageMatchesAnIndependentModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case
    {
        float angle, delta, rolloff;
    };
    const Case cases[] = {{180, 10, 1}, {40, 5, 2.5f}, {90, 30, 0.5f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.angle << " " << c.delta << " "
                                          << c.rolloff);
        std::vector<unsigned char> img(256 * 256 * 4);
        REbuildConeImage(c.angle, c.delta, c.rolloff, img.data());
        kvtest::ScratchDir dir;
        std::ostringstream cmd;
        cmd << "/usr/bin/python3 '" << kvtest::sourceDir()
            << "/tests/render/cone_ref.py' " << c.angle << " " << c.delta << " "
            << c.rolloff << " '" << dir.file("cone.bin") << "'";
        ASSERT_EQ(kvtest::runCommand(cmd.str()), 0);
        std::string ref;
        ASSERT_TRUE(kvtest::readFile(dir.file("cone.bin"), ref));
        ASSERT_EQ(ref.size(), img.size());
        int worst = 0;
        for (size_t i = 0; i < img.size(); i++)
            worst = std::max(worst, std::abs(int(img[i]) -
                                              int((unsigned char)ref[i])));
        // Truncation of values a rounding apart may differ by one.
        EXPECT_LE(worst, 1);
        if (c.angle == 180)
        {
            // r0 = 127 x 180 / 200 = 114.3: bright inside, black from 127.
            auto at = [&](int x, int y) {
                return int(img[(size_t(y) * 256 + size_t(x)) * 4]);
            };
            EXPECT_EQ(at(128 + 114, 128), 255);
            EXPECT_LT(at(128 + 115, 128), 255);
            EXPECT_EQ(at(128 + 127, 128), 0);
            EXPECT_EQ(at(0, 0), 0);
            EXPECT_EQ(at(255, 255), 0);
            EXPECT_EQ(img[3], 255);
        }
    }
}

TEST_F(RE_OGLMaterialTest, SpotProjectionSetsAndClearsTextureGeneration)
{
    RE_Light spot("spot");
    spot.setKind(RE_Light::SPOT);
    theRender->setMatrixMode(1);
    theRender->setLightProjection(1, &spot, 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_Q));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(theRender->getMatrixMode(), 1);
    std::vector<float> tm = glFloats(GL_TEXTURE_MATRIX, 16);
    // The default cone's half angle plus delta (100 degrees) is held below
    // 90 (a positive x scale): past 90 the tangent turns negative, the
    // frustum turns inside out and shrinks again (100 degrees would light
    // an 80-degree cone, 180 none at all), so a wider cone would light less.
    EXPECT_GT(tm[0], 0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    int w = 0, h = 0;
    boundSize(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    // The same cone reuses its texture; a changed cone builds a new one.
    theRender->setLightProjection(1, &spot, 0);
    GLint again = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &again);
    EXPECT_EQ(again, bound);

    theRender->setLightProjection(0, &spot, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    tm = glFloats(GL_TEXTURE_MATRIX, 16);
    EXPECT_FLOAT_EQ(tm[0], 1);
    EXPECT_FLOAT_EQ(tm[12], 0);
    EXPECT_EQ(theRender->getMatrixMode(), 1);
}


// The projection's texture matrix against the GL definitions of translate,
// scale and frustum and numpy's inverse (tests/render/light_projection_ref.py):
// identity, translate (0.5, 0.5, 0), scale (0.5, 0.5, 1), frustum (-s, s,
// -s, s, 0.001, 1000) and the inverse of model-view times the light's
// transform. s is tan(cone angle / 2 + delta) x 0.001 for a spot and
// aperture / focal x 0.001 x 0.5 with a shadow map; the default cone is
// held at 89 degrees (see above why).
TEST_F(RE_OGLMaterialTest, LightProjectionMatrixMatchesTheReference)
{
    const float lightAt[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    struct Case
    {
        const char *what;
        float angle, delta;
        int shadow;
        float rotateZ; // the model-view: a turn about z
        float want[16];
    } cases[] = {
        {"spot 40 5", 40, 5, 0, 90,
         {6.56565884e-17f, -1.07225346f, 0, 0, 1.07225346f, 6.56565884e-17f, 0, 0, -0.5f,
          -0.5f, -1.000002f, -1, 0.42774654f, -0.644506921f, 2.998006f, 3}},
        {"spot 180 10 held", 180, 10, 0, 0,
         {0.00872753246f, 0, 0, 0, 0, 0.00872753246f, 0, 0, -0.5f, -0.5f, -1.000002f, -1,
          1.49127247f, 1.48254494f, 2.998006f, 3}},
        {"shadow 41.24 50", 180, 10, 1, 90,
         {7.42390155e-17f, -1.21241513f, 0, 0, 1.21241513f, 7.42390155e-17f, 0, 0, -0.5f,
          -0.5f, -1.000002f, -1, 0.287584869f, -0.924830262f, 2.998006f, 3}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        RE_Light light("l");
        light.setKind(c.shadow ? 0 : RE_Light::SPOT);
        light.setCone(c.angle, c.delta, 1);
        light.setTransform(lightAt);
        if (c.shadow)
        {
            light.setShadowLens(41.24f, 50);
            light.setShadowMap("no_such_map.pic");
            ASSERT_NE(light.getShadowMap(), nullptr);
        }
        theRender->setMatrixMode(1);
        glLoadIdentity();
        glRotatef(c.rotateZ, 0, 0, 1);
        theRender->setLightProjection(1, &light, c.shadow);
        EXPECT_EQ(theRender->getMatrixMode(), 1);
        const std::vector<float> tm = glFloats(GL_TEXTURE_MATRIX, 16);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(tm[size_t(i)], c.want[i], 1e-4 * (1 + std::fabs(c.want[i]))) << i;
        // The model-view is left as it was.
        const std::vector<float> mv = glFloats(GL_MODELVIEW_MATRIX, 16);
        EXPECT_NEAR(mv[1], c.rotateZ == 90 ? 1.0f : 0.0f, 1e-6);
        theRender->setLightProjection(0, &light, c.shadow);
        glLoadIdentity();
    }
}

} // namespace
