// The ambient light and the light: the render light records they fill
// (colour and dimmer, cone and spot, aim, changed bit, projection flags)
// and the projector map.
#include "tests/obj/ObjTestFixture.h"

#include "obj/OBJ_Light.h"

class OBJ_LightTest : public ObjFixture {
public:
    OBJ_Ambient *light(const char *type, const char *name)
    {
        return dynamic_cast<OBJ_Ambient *>(make(type, name));
    }
    static void expectVec(const float *v, double x, double y, double z,
                          double tol = 1e-6)
    {
        EXPECT_NEAR(v[0], x, tol);
        EXPECT_NEAR(v[1], y, tol);
        EXPECT_NEAR(v[2], z, tol);
    }
};

TEST_F(OBJ_LightTest, ColourIsScaledByTheDimmer)
{
    struct Case {
        const char *type;
        float c, dimmer, expected;
    } cases[] = {
        {"ambient", 0.5f, 2, 1},      {"ambient", 0.5f, 0.001f, 0},
        {"ambient", 0.5f, 0.0011f, 0.00055f},
        {"light", 0.5f, 2, 1},        {"light", 0.5f, 0.001f, 0},
        {"light", 0.25f, -3, 0},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.type) + " dimmer " +
                     std::to_string(k.dimmer));
        OBJ_Ambient *l = light(k.type, ("l" + std::to_string(n++)).c_str());
        ASSERT_NE(l, nullptr);
        setVec(l, "c", k.c, k.c, k.c);
        l->setFloat("dimmer", k.dimmer, 0, 0);
        l->updateRenderLight(0);
        expectVec(l->getRenderLight()->getColor(), k.expected, k.expected,
                  k.expected);
        EXPECT_STREQ(l->getRenderLight()->getName(), l->getName().buffer());
    }
}

TEST_F(OBJ_LightTest, TypesAndRecords)
{
    OBJ_Ambient *amb = light("ambient", "amb1");
    OBJ_Ambient *lit = light("light", "light1");
    ASSERT_TRUE(amb && lit);
    EXPECT_EQ(amb->getObjectType(), 8);
    EXPECT_EQ(lit->getObjectType(), 12);
    EXPECT_EQ(amb->isAmbient(), 1);
    EXPECT_EQ(lit->isAmbient(), 0);
    // The light hands out its own record, not the ambient one.
    EXPECT_NE(lit->getRenderLight(), amb->getRenderLight());
    EXPECT_EQ(lit->getRenderLight()->getKind() & RE_Light::AMBIENT, 0);
    // Orthographic projection marks the light, never the ambient light.
    for (OBJ_Ambient *l : {amb, lit})
        l->setInt("projection", 1, 0, 0);
    amb->updateRenderLight(0);
    lit->updateRenderLight(0);
    EXPECT_EQ(amb->getRenderLight()->getKind(), RE_Light::AMBIENT);
    EXPECT_EQ(lit->getRenderLight()->getKind(), RE_Light::INFINITE);
    expectVec(amb->getRenderLight()->getPosition(), 0, 0, 0);
}

TEST_F(OBJ_LightTest, ConeAndAim)
{
    OBJ_Ambient *lit = light("light", "light1");
    OBJ_Node *target = make("null", "target");
    ASSERT_TRUE(lit && target);
    setVec(lit, "t", 0, 5, 0);
    setVec(target, "t", 3, 5, 4);
    struct Case {
        const char *what;
        int cone;
        float angle;
        const char *lookat;
        int spot;
        double dir[3];
    } cases[] = {
        {"no cone", 0, 90, "", 0, {0, 0, -1}},
        {"spot along -z", 1, 90, "", 1, {0, 0, -1}},
        {"too wide for a spot", 1, 120, "", 0, {0, 0, -1}},
        {"aimed at a target", 1, 45, "target", 1, {0.6, 0, 0.8}},
        {"an unknown target is the origin", 1, 45, "nothing", 1, {0, -1, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        lit->setInt("conelight", k.cone, 0, 0);
        lit->setFloat("coneangle", k.angle, 0, 0);
        lit->setString(UT_String(k.lookat), "lookat", 0, 0);
        lit->updateRenderLight(0);
        const RE_Light *r = lit->getRenderLight();
        EXPECT_EQ((r->getKind() & RE_Light::SPOT) != 0, k.spot != 0);
        expectVec(r->getPosition(), 0, 5, 0);
        if (k.cone) {
            expectVec(r->getDirection(), k.dir[0], k.dir[1], k.dir[2]);
            EXPECT_FLOAT_EQ(r->getConeAngle(), k.angle);
        }
    }
}

TEST_F(OBJ_LightTest, ChangedBitOnlyForVisibleConeChanges)
{
    OBJ_Ambient *lit = light("light", "light1");
    ASSERT_NE(lit, nullptr);
    RE_Light *r = lit->getRenderLight();
    lit->setInt("conelight", 1, 0, 0);
    lit->updateRenderLight(0);
    EXPECT_TRUE(r->isConeChanged());
    struct Step {
        const char *what;
        const char *parm;
        float delta;
        int conelight;
        bool changed;
    } steps[] = {
        {"nothing moved", "coneroll", 0, 1, false},
        {"rolloff by 1e-6", "coneroll", 1e-6f, 1, false},
        {"rolloff by 0.1", "coneroll", 0.1f, 1, true},
        {"delta by 2", "conedelta", 2, 1, true},
        {"angle by 1e-6", "coneangle", 1e-6f, 1, false},
        {"cone switched off", "coneroll", 0, 0, true},
        {"off and rolloff moved", "coneroll", 0.5f, 0, false},
    };
    for (const Step &k : steps) {
        SCOPED_TRACE(k.what);
        r->clearConeChanged();
        lit->setFloat(k.parm, lit->evalFloat(k.parm, 0, 0) + k.delta, 0, 0);
        lit->setInt("conelight", k.conelight, 0, 0);
        lit->updateRenderLight(0);
        EXPECT_EQ(r->isConeChanged() != 0, k.changed);
        // The record holds the cone as the parameters give it, even when
        // the change is too small to rebuild the fall-off texture.
        if (k.conelight) {
            EXPECT_EQ(r->getRolloff(), lit->evalFloat("coneroll", 0, 0));
            EXPECT_EQ(r->getConeDelta(), lit->evalFloat("conedelta", 0, 0));
            EXPECT_EQ(r->getConeAngle(), lit->evalFloat("coneangle", 0, 0));
        }
    }
}

TEST_F(OBJ_LightTest, BlackLightKeepsTheRestOfItsRecord)
{
    OBJ_Ambient *lit = light("light", "light1");
    ASSERT_NE(lit, nullptr);
    setVec(lit, "t", 1, 2, 3);
    lit->setInt("conelight", 1, 0, 0);
    lit->setFloat("coneangle", 30, 0, 0);
    lit->updateRenderLight(0);
    const RE_Light *r = lit->getRenderLight();
    const int kind = r->getKind();
    lit->setFloat("dimmer", 0.0005f, 0, 0);
    lit->setFloat("coneangle", 60, 0, 0);
    lit->updateRenderLight(0);
    expectVec(r->getColor(), 0, 0, 0);
    expectVec(r->getPosition(), 0, 0, 0);
    expectVec(r->getDirection(), 0, 0, 0);
    EXPECT_EQ(r->getKind(), kind);
    EXPECT_FLOAT_EQ(r->getConeAngle(), 30);
}

// A held map is handed on every update; clearing projmap drops it once,
// and later empty updates hand nothing. The first name is taken while no
// map is held (second step): the held name is the last non-empty projmap,
// and a light that only replaced a name it already held could never be
// given a projector map at all.
TEST_F(OBJ_LightTest, ProjectorMapIsHandedWhileHeldAndClearedOnce)
{
    OBJ_Light *lit = dynamic_cast<OBJ_Light *>(light("light", "light1"));
    ASSERT_NE(lit, nullptr);
    RE_Light *r = lit->getRenderLight();
    struct Step {
        const char *map;
        bool clearRecord;  // the record's map bit cleared before the update
        bool bit;
        const char *held;
    } steps[] = {
        {"", false, false, ""},
        {"slide.tif", false, true, "slide.tif"},
        {"slide.tif", true, true, "slide.tif"},
        {"other.tif", false, true, "other.tif"},
        {"", false, false, ""},
        {"", false, false, ""},
    };
    for (const Step &k : steps) {
        SCOPED_TRACE(k.map);
        if (k.clearRecord)
            r->setShadowMap(nullptr);
        lit->setString(UT_String(k.map), "projmap", 0, 0);
        lit->updateRenderLight(0);
        EXPECT_EQ((r->getKind() & RE_Light::SHADOW_MAP) != 0, k.bit);
        EXPECT_EQ(lit->getProjectionMapName(), k.held);
    }
}

// The record's transform is the light's world transform (row vectors, so
// the translation is in the last row: GL order), and the projector lens
// is the light's own aperture and focal length. Worked by hand: a turn of
// 90 degrees about z takes the x axis to +y.
TEST_F(OBJ_LightTest, RecordTakesTheWorldTransformAndTheLens)
{
    OBJ_Ambient *lit = light("light", "light1");
    ASSERT_NE(lit, nullptr);
    setVec(lit, "t", 1, 2, 3);
    setVec(lit, "r", 0, 0, 90);
    lit->setFloat("focal", 35, 0, 0);
    lit->setFloat("aperture", 20, 0, 0);
    lit->updateRenderLight(0);
    const RE_Light *r = lit->getRenderLight();
    const float expect[16] = {0, 1, 0, 0, -1, 0, 0, 0,
                              0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r->getTransform()[i], expect[i], 1e-6);
    }
    expectVec(r->getPosition(), 1, 2, 3);
    EXPECT_FLOAT_EQ(r->getFocal(), 35);
    EXPECT_FLOAT_EQ(r->getAperture(), 20);
}
