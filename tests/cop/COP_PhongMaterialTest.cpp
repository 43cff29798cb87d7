// The phong material COP: its colours and blends, the texture name it
// gives its input's image by frame and W value, its 2 x 2 cleared
// placeholder image, and the shared movie texture cache.
#include "tests/cop/CopTestFixture.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cop/COP_Material.h"
#include "cop/COP_PhongMaterial.h"
#include "img/IMG_TextureCache.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLTexture.h"
#include "util/UT_Env.h"

namespace {

using coptest::CopFixture;
using coptest::TestGen;

class COP_PhongMaterialTest : public CopFixture {
protected:
    COP_PhongMaterial *phong(const char *name = "phong1")
    {
        return add<COP_PhongMaterial>("phong", name);
    }
    // The name of the texture map after a material fill with an explicit
    // frame (W value) or none.
    static std::string textureName(COP_PhongMaterial *m, int *frame)
    {
        m->getRenderMaterial(0.0f, 0, frame != nullptr, frame, 0);
        COP_MaterialRecord *rec = m->getMaterialData(0.0f, 0);
        if (!rec->textureMap || !rec->textureMap->getMapName())
            return "";
        return rec->textureMap->getMapName();
    }
};

// The parameters in their folders: the colours of every material, then the
// texture and frame parameters in their order, with their labels, defaults
// and menu items; the "Frame" folder holds the node's three base
// parameters that follow in the chain.
TEST(COP_PhongMaterialLayoutTest, ParametersInTheirFolders)
{
    const OP_TemplateChain *chain = COP_PhongMaterial::getTemplateChain();
    ASSERT_NE(chain, nullptr);
    const PRM_Template *t = chain->templates;
    ASSERT_NE(t, nullptr);
    ASSERT_STREQ(t[0].getNamePtr()->getToken(), "stdswitcher");
    ASSERT_EQ(t[0].getVectorSize(), 3);
    const struct {
        int count;
        const char *label;
    } folders[] = {{9, "Color"}, {7, "Texture"}, {3, "Frame"}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(folders[i].label);
        EXPECT_EQ(t[0].getDefault(i)->getFloat(), float(folders[i].count));
        EXPECT_STREQ(t[0].getDefault(i)->getString(), folders[i].label);
    }
    struct Case {
        const char *token, *label; // label null: another type's, not checked
        float def;                 // -1: not checked
        std::vector<std::pair<std::string, std::string>> items;
    };
    const std::vector<Case> cases = {
        {"ambdiff", nullptr, -1, {}},
        {"diff", nullptr, -1, {}},
        {"amb", nullptr, -1, {}},
        {"spec", nullptr, -1, {}},
        {"emit", nullptr, -1, {}},
        {"alpha", nullptr, -1, {}},
        {"roughness", nullptr, -1, {}},
        {"sblend", nullptr, -1, {}},
        {"dblend", nullptr, -1, {}},
        {"copframe", "COP Frame", 1, {}},
        {"frameoffset", "Frame Offset", 0,
         {{"Ignore", "Ignore W Values"},
          {"Add", "Add W Values"},
          {"Replace", "Replace with W Values"}}},
        {"exist", "Alpha Exists", 0, {}},
        {"extendu", "Extend U", 0, {{"repeat", "Repeat"}, {"clamp", "Clamp"}}},
        {"extendv", "Extend V", 0, {{"repeat", "Repeat"}, {"clamp", "Clamp"}}},
        {"mipmap", "Mipmap", 1, {}},
        {"alphazbuffer", "Alpha writes ZBuffer", 0, {}},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        const PRM_Template &p = t[i + 1];
        SCOPED_TRACE(c.token);
        ASSERT_NE(p.getNamePtr(), nullptr);
        EXPECT_STREQ(p.getNamePtr()->getToken(), c.token);
        if (c.label) {
            EXPECT_STREQ(p.getNamePtr()->getLabel(), c.label);
        }
        if (c.def >= 0) {
            EXPECT_EQ(p.getDefault(0)->getFloat(), c.def);
        }
        const PRM_ChoiceList *menu = p.getChoiceListPtr();
        if (c.label) {
            EXPECT_EQ(menu != nullptr, !c.items.empty());
        }
        if (!menu || c.items.empty())
            continue;
        const PRM_Name *items = menu->getItems();
        ASSERT_NE(items, nullptr);
        size_t n = 0;
        for (; items[n].getToken(); n++) {
            ASSERT_LT(n, c.items.size());
            EXPECT_EQ(items[n].getToken(), c.items[n].first);
            EXPECT_EQ(items[n].getLabel(), c.items[n].second);
        }
        EXPECT_EQ(n, c.items.size());
    }
    EXPECT_EQ(t[cases.size() + 1].getType(), 0u) << "nothing after alphazbuffer";
    // The base parameters that fill the "Frame" folder.
    ASSERT_NE(chain->next, nullptr);
    int base = 0;
    for (const PRM_Template *b = chain->next->templates; b && b->getType() != 0; b++)
        base++;
    EXPECT_EQ(base, 3);
}

TEST_F(COP_PhongMaterialTest, FreshMaterialHasTheDefaultColoursAndBlends)
{
    COP_PhongMaterial *m = phong();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isMaterial());
    RE_OGLMaterial *rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, -1);
    ASSERT_NE(rm, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(rm->getDiffuse()[i], 0.8f);
        EXPECT_FLOAT_EQ(rm->getAmbient()[i], 0.8f);
        EXPECT_FLOAT_EQ(rm->getSpecular()[i], 0.8f);
        EXPECT_FLOAT_EQ(rm->getEmission()[i], 0.0f);
    }
    EXPECT_FLOAT_EQ(rm->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(rm->getShininess(), 20.0f);
    EXPECT_EQ(rm->getBlendSrc(), 3); // source alpha
    EXPECT_EQ(rm->getBlendDst(), 4); // one minus source alpha
    EXPECT_EQ(rm->getTexture(), nullptr);
    EXPECT_FALSE(m->isTransparent());
    EXPECT_FALSE(m->hasTexture());

    // Ambient follows amb once ambdiff is off; the other parameters reach
    // the render material too.
    m->setInt("ambdiff", 0, 0, 0.0f);
    m->setFloat("diff", 0.25f, 1, 0.0f);
    m->setFloat("emit", 0.5f, 2, 0.0f);
    m->setFloat("alpha", 0.5f, 0, 0.0f);
    m->setFloat("roughness", 0.005f, 0, 0.0f);
    m->setInt("sblend", 8, 0, 0.0f);
    m->setInt("dblend", 1, 0, 0.0f);
    rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(rm->getAmbient()[i], 1.0f);
    EXPECT_FLOAT_EQ(rm->getDiffuse()[1], 0.25f);
    EXPECT_FLOAT_EQ(rm->getEmission()[2], 0.5f);
    EXPECT_FLOAT_EQ(rm->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(rm->getShininess(), 128.0f);
    EXPECT_EQ(rm->getBlendSrc(), 8);
    EXPECT_EQ(rm->getBlendDst(), 1);
    EXPECT_TRUE(m->isTransparent());
    // Alpha is a restricted 0..1 value.
    m->setFloat("alpha", 3.0f, 0, 0.0f);
    EXPECT_FLOAT_EQ(m->evalFloat("alpha", 0, 0.0f), 1.0f);
}

TEST_F(COP_PhongMaterialTest, TextureFrameFollowsCopFrameAndWValue)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    COP_PhongMaterial *m = phong();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->setInput(0, gen), 0);
    struct Case {
        float copframe;
        int offset; // Ignore, Add, Replace
        bool hasW;
        int w;
        const char *suffix;
    } cases[] = {
        {2.6f, 0, false, 0, "[3]"}, {2.6f, 0, true, 9, "[3]"},
        {1.0f, 1, true, 4, "[5]"},  {1.0f, 1, false, 0, "[1]"},
        {2.4f, 1, true, 2, "[4]"},  {1.0f, 2, false, 0, "[0]"},
        {1.0f, 2, true, 7, "[7]"},  {-3.0f, 0, false, 0, "[-3]"},
        // Halves round upwards: floor(f + 0.5).
        {2.5f, 0, false, 0, "[3]"}, {-2.5f, 0, false, 0, "[-2]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        m->setFloat("copframe", c.copframe, 0, 0.0f);
        m->setInt("frameoffset", c.offset, 0, 0.0f);
        int w = c.w;
        EXPECT_EQ(textureName(m, c.hasW ? &w : nullptr),
                  std::string("op:/comp/img1/gen1") + c.suffix);
    }
}

TEST_F(COP_PhongMaterialTest, TextureMapFetchesTheInputAtItsFrame)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->width = 4;
    gen->height = 2;
    gen->setFrameRange(1, 20);
    COP_PhongMaterial *m = phong();
    ASSERT_EQ(m->setInput(0, gen), 0);
    m->setInt("frameoffset", 1, 0, 0.0f);
    m->setFloat("copframe", 2.0f, 0, 0.0f);
    m->setInt("extendu", 1, 0, 0.0f);
    m->setInt("mipmap", 0, 0, 0.0f);
    m->setInt("alphazbuffer", 1, 0, 0.0f);
    int w = 4;
    m->getRenderMaterial(0.0f, 0, 1, &w, 0);
    COP_MaterialRecord *rec = m->getMaterialData(0.0f, 0);
    ASSERT_NE(rec->textureMap, nullptr);
    EXPECT_EQ(rec->textureFlagA, 1);
    EXPECT_EQ(rec->textureFlagB, 0);
    EXPECT_EQ(rec->textureFlagC, 0);
    EXPECT_EQ(rec->alphaWritesDepth, 1);
    EXPECT_EQ(rec->externalTexture, nullptr);
    IMG_Raster *image = rec->textureMap->getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getXres(), 4);
    EXPECT_EQ(image->getPixel(0, 0)->b, 6); // copframe 2 + W 4
    // The texture is sampled unfiltered: between pixel centres a lookup
    // gives one pixel's value (green is the column, 0 to 3), never a blend.
    for (float s : {0.3f, 0.45f, 0.55f, 0.7f}) {
        SCOPED_TRACE(s);
        float rgba[4] = {-1, -1, -1, -1};
        rec->textureMap->lookup(rec->textureMap, rec->textureMap->getEntry(), s, 0.25f, rgba);
        const float g = rgba[1] * 255.0f;
        EXPECT_NEAR(g, std::round(g), 1e-3);
        EXPECT_NEAR(g, std::floor(s * 4), 1e-3);
    }
    // The material is not transparent until exist says the texture has
    // alpha, whatever the alpha parameter.
    EXPECT_FALSE(m->isTransparent());
    m->setInt("exist", 1, 0, 0.0f);
    m->getRenderMaterial(0.0f, 0, 1, &w, 0);
    EXPECT_TRUE(m->isTransparent());
    EXPECT_EQ(m->getMaterialData(0.0f, 0)->hasAlpha, 1);
    // A material without input (the generator is none) is still one.
    EXPECT_FALSE(gen->isMaterial());
    EXPECT_FALSE(m->isMaterial());
    m->setInput(0, nullptr);
    EXPECT_TRUE(m->isMaterial());
    m->getRenderMaterial(0.0f, 0, 0, nullptr, 0);
    rec = m->getMaterialData(0.0f, 0);
    EXPECT_EQ(rec->textureMap, nullptr);
    EXPECT_EQ(rec->hasAlpha, 0);
    EXPECT_FALSE(m->isTransparent());
}

TEST_F(COP_PhongMaterialTest, AnyRequestGivesAClearedTwoByTwo)
{
    COP_PhongMaterial *m = phong();
    OP_Context sized = request(1, 640, 480);
    m->getResolution(sized);
    EXPECT_EQ(sized.xres, 2);
    EXPECT_EQ(sized.yres, 2);
    for (int deep : {0, 1}) {
        SCOPED_TRACE(deep);
        OP_Context ctx = request(1, 0, 0, deep);
        IMG_Raster *image = cookImage(m, ctx);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getXres(), 2);
        EXPECT_EQ(image->getYres(), 2);
        EXPECT_EQ(image->getDepth(), deep);
        const unsigned char *p =
            static_cast<const unsigned char *>(image->getPixels());
        for (int i = 0; i < 4 * image->getBytesPerPixel(); i++)
            ASSERT_EQ(p[i], 0) << i;
    }
    // A destination raster full of old pixels is sized and cleared.
    IMG_Raster dest(3, 3, 0);
    dest.getPixel(1, 1)->r = 200;
    OP_Context into = request(1, 5, 4);
    into.data = &dest;
    ASSERT_TRUE(m->cook(into));
    EXPECT_EQ(dest.getXres(), 5);
    EXPECT_EQ(dest.getYres(), 4);
    EXPECT_EQ(dest.getPixel(1, 1)->r, 0);
}

TEST_F(COP_PhongMaterialTest, MovieTextureCacheEvictsTheLeastRecentlyUsed)
{
    UTsetEnv("KELVO_TEXTURE_CACHE", "2");
    COPresetMaterialTextureCache();
    COP_MaterialTextureCache *cache = COPgetMaterialTextureCache();
    EXPECT_EQ(cache->capacity(), 2);
    int isNew = -1;
    RE_OGLTexture *a = cache->findTexture("a", isNew);
    EXPECT_EQ(isNew, 1);
    RE_OGLTexture *b = cache->findTexture("b", isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache->findTexture("a", isNew), a);
    EXPECT_EQ(isNew, 0);
    // "b" is the least recently used: its texture goes to "c". The full
    // cache evicts before the spare is taken, so the evicted texture serves
    // the new key at once (a third key of a cache of two reuses the first
    // evicted texture, not a fourth); taking the spare first would make a
    // new texture for "c" and keep "b"'s as the spare for the next key.
    EXPECT_EQ(cache->findTexture("c", isNew), b);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(cache->getSpare(), nullptr);
    EXPECT_EQ(cache->findTexture("a", isNew), a);
    EXPECT_EQ(isNew, 0);
    // Now "c" is the oldest: "b" is new again and gets its texture.
    EXPECT_EQ(cache->findTexture("b", isNew), b);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(cache->entries(), 2);
    // An empty key is never kept: its texture is the caller's.
    RE_OGLTexture *loose = cache->findTexture("", isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_NE(loose, a);
    EXPECT_NE(loose, b);
    EXPECT_EQ(cache->entries(), 2);
    delete loose;

    // A cache of no capacity keeps nothing and hands its spare out again.
    UTsetEnv("KELVO_TEXTURE_CACHE", "0");
    COPresetMaterialTextureCache();
    cache = COPgetMaterialTextureCache();
    RE_OGLTexture *first = cache->findTexture("x", isNew);
    EXPECT_EQ(cache->findTexture("x", isNew), first);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(cache->entries(), 0);

    // The variable is read once; no variable or a negative one gives 128.
    UTsetEnv("KELVO_TEXTURE_CACHE", "5");
    EXPECT_EQ(COPgetMaterialTextureCache()->capacity(), 0);
    for (const char *value : {"-4", static_cast<const char *>(nullptr)}) {
        if (value)
            UTsetEnv("KELVO_TEXTURE_CACHE", value);
        else
            UTunsetEnv("KELVO_TEXTURE_CACHE");
        COPresetMaterialTextureCache();
        EXPECT_EQ(COPgetMaterialTextureCache()->capacity(), 128);
    }
}

} // namespace
