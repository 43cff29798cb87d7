// What the material COPs share: the descriptions of their common
// parameters (token, label, type, defaults, range and menu items) and the
// generated menu of movie gadgets found in the channel network.
#include "tests/cop/CopTestFixture.h"

#include <string>
#include <vector>

#include "cop/COP_Material.h"
#include "op/OP_MovieSource.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "util/UT_Env.h"

namespace {

std::string materialMenuItems(const PRM_ChoiceList *menu, bool labels)
{
    std::string out;
    if (!menu || !menu->getItems())
        return out;
    for (const PRM_Name *n = menu->getItems(); n->getToken(); n++) {
        out += out.empty() ? "" : ";";
        out += labels ? (n->getLabel() ? n->getLabel() : "") : n->getToken();
    }
    return out;
}

// The table of shared parameters, row by row. A colour is three floats; the
// restricted rows clamp to 0 .. 1.
TEST(COP_MaterialTest, SharedParameterDescriptions)
{
    struct Row {
        COP_MaterialParm which;
        const char *token, *label;
        unsigned type;
        int size;
        float def[3];
        const char *text; // a text default, or null
        bool restricted;
        const char *tokens, *labels; // static menu items, or null
    };
    const Row rows[] = {
        {COP_MAT_AMBDIFF, "ambdiff", "Ambient uses Diffuse", PRM_WORD_TOGGLE, 1, {1}, nullptr, false, nullptr, nullptr},
        {COP_MAT_DIFF, "diff", "Diffuse", PRM_WORD_RGB, 3, {0.8f, 0.8f, 0.8f}, nullptr, false, nullptr, nullptr},
        {COP_MAT_AMB, "amb", "Ambient", PRM_WORD_RGB, 3, {1, 1, 1}, nullptr, false, nullptr, nullptr},
        {COP_MAT_SPEC, "spec", "Specular", PRM_WORD_RGB, 3, {0.8f, 0.8f, 0.8f}, nullptr, false, nullptr, nullptr},
        {COP_MAT_EMIT, "emit", "Emit", PRM_WORD_RGB, 3, {0, 0, 0}, nullptr, false, nullptr, nullptr},
        {COP_MAT_ALPHA, "alpha", "Alpha", PRM_WORD_FLOAT, 1, {1}, nullptr, true, nullptr, nullptr},
        {COP_MAT_ROUGHNESS, "roughness", "Roughness", PRM_WORD_FLOAT, 1, {0.05f}, nullptr, true, nullptr, nullptr},
        {COP_MAT_SBLEND, "sblend", "Source Blend", PRM_WORD_MENU, 1, {3}, nullptr, false,
         "zero;dcol;omdcol;sa;omsa;da;omda;sas;one",
         "Zero;Dest Color;One Minus Dest Color;Source Alpha;One Minus Source Alpha;Dest Alpha;"
         "One Minus Dest Alpha;Source Alpha Saturate;One"},
        {COP_MAT_DBLEND, "dblend", "Dest Blend", PRM_WORD_MENU, 1, {4}, nullptr, false,
         "one;scol;omscol;sa;omsa;da;omda;zero",
         "One;Src Color;One Minus Src Color;Source Alpha;One Minus Source Alpha;Dest Alpha;"
         "One Minus Dest Alpha;Zero"},
        {COP_MAT_SRC, "src", "Source", PRM_WORD_MENU, 1, {0}, nullptr, false, "off;gadget;file",
         "Off;Gadget;File"},
        {COP_MAT_GADGET, "gadget", "Movie Gadget", PRM_WORD_STRING, 1, {0}, "", false, nullptr, nullptr},
        {COP_MAT_AGADGET, "agadget", "Movie Alpha Gadget", PRM_WORD_STRING, 1, {0}, "", false, nullptr, nullptr},
        {COP_MAT_FILE, "file", "Movie File", PRM_WORD_FILE, 1, {0}, "", false, nullptr, nullptr},
        {COP_MAT_ACCESS, "access", "Movie Access", PRM_WORD_MENU, 1, {0}, nullptr, false,
         "sequential;randomaccess", "Sequential;Random Access"},
        {COP_MAT_RESET, "reset", "Movie Reset", PRM_WORD_INT, 1, {0}, nullptr, true, nullptr, nullptr},
        {COP_MAT_UNITS, "units", "Movie Units", PRM_WORD_MENU, 1, {1}, nullptr, false,
         "frames;seconds;percent", "Frames;Seconds;Percent"},
        {COP_MAT_TIME, "time", "Movie Time", PRM_WORD_FLOAT, 1, {0}, "$T", false, nullptr, nullptr},
        {COP_MAT_FRAMEOFFSET, "frameoffset", "Frame Offset", PRM_WORD_MENU, 1, {0}, nullptr, false,
         "Ignore;Add;Replace", "Ignore W Values;Add W Values;Replace with W Values"},
        {COP_MAT_EXTENDU, "extendu", "Extend U", PRM_WORD_MENU, 1, {0}, nullptr, false, "repeat;clamp",
         "Repeat;Clamp"},
        {COP_MAT_EXTENDV, "extendv", "Extend V", PRM_WORD_MENU, 1, {0}, nullptr, false, "repeat;clamp",
         "Repeat;Clamp"},
        // The movie material's extends default to clamp.
        {COP_MAT_EXTENDU_CLAMPED, "extendu", "Extend U", PRM_WORD_MENU, 1, {1}, nullptr, false,
         "repeat;clamp", "Repeat;Clamp"},
        {COP_MAT_EXTENDV_CLAMPED, "extendv", "Extend V", PRM_WORD_MENU, 1, {1}, nullptr, false,
         "repeat;clamp", "Repeat;Clamp"},
        {COP_MAT_MIPMAP, "mipmap", "Mipmap", PRM_WORD_TOGGLE, 1, {1}, nullptr, false, nullptr, nullptr},
        {COP_MAT_ALPHAZBUFFER, "alphazbuffer", "Alpha writes ZBuffer", PRM_WORD_TOGGLE, 1, {0}, nullptr,
         false, nullptr, nullptr},
        {COP_MAT_SIZE, "size", "Width and height", PRM_WORD_INT, 2, {128, 128}, nullptr, false, nullptr,
         nullptr},
        {COP_MAT_STARTFRAME, "startframe", "Start frame", PRM_WORD_INT, 1, {1}, nullptr, false, nullptr,
         nullptr},
        {COP_MAT_LENGTH, "length", "Length", PRM_WORD_INT, 1, {1}, nullptr, false, nullptr, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.token);
        const PRM_Template t = COPmaterialTemplate(r.which);
        EXPECT_STREQ(t.getToken(), r.token);
        EXPECT_STREQ(t.getLabel(), r.label);
        EXPECT_EQ(t.getType(), r.type);
        ASSERT_EQ(t.getVectorSize(), r.size);
        for (int i = 0; i < r.size; i++) {
            ASSERT_NE(t.getDefault(i), nullptr);
            EXPECT_FLOAT_EQ(t.getDefault(i)->getFloat(), r.def[i]) << i;
        }
        if (r.text) {
            ASSERT_NE(t.getDefault(0)->getString(), nullptr);
            EXPECT_STREQ(t.getDefault(0)->getString(), r.text);
        }
        const PRM_Range *range = t.getRangePtr();
        if (r.restricted) {
            ASSERT_NE(range, nullptr);
            EXPECT_TRUE(range->isMinRestricted());
            EXPECT_TRUE(range->isMaxRestricted());
            EXPECT_EQ(range->getMinValue(), 0.0f);
            EXPECT_EQ(range->getMaxValue(), 1.0f);
        } else if (range) {
            EXPECT_FALSE(range->isMinRestricted() && range->isMaxRestricted());
        }
        if (r.tokens) {
            EXPECT_EQ(materialMenuItems(t.getChoiceListPtr(), false), r.tokens);
            EXPECT_EQ(materialMenuItems(t.getChoiceListPtr(), true), r.labels);
        }
    }
    // Both gadget parameters share the one generated menu.
    const PRM_Template g = COPmaterialTemplate(COP_MAT_GADGET);
    const PRM_Template a = COPmaterialTemplate(COP_MAT_AGADGET);
    ASSERT_NE(g.getChoiceListPtr(), nullptr);
    EXPECT_NE(g.getChoiceListPtr()->getGenerator(), nullptr);
    EXPECT_EQ(a.getChoiceListPtr(), g.getChoiceListPtr());
}

// A node that offers a movie when asked with no record, as a movie gadget
// of the control panels does; plain ones offer none.
class MaterialMenuGadget : public coptest::TestGen {
public:
    using TestGen::TestGen;
    int getMovieInfo(OP_MovieSource *, int) override { return offers; }
    int offers = 1;
};

class COP_MaterialMenuTest : public coptest::CopFixture {
protected:
    OP_Node *gadget(OP_Network *net, const char *name, int offers = 1)
    {
        auto *g = dynamic_cast<MaterialMenuGadget *>(net->createNode("testmovgadget", name));
        if (g)
            g->offers = offers;
        return g;
    }
    static std::string menu(void (*gen)(void *, PRM_Name *, int, int, int), int max,
                            bool labels)
    {
        std::vector<PRM_Name> buf(size_t(max) + 1);
        gen(nullptr, buf.data(), max, 0, 0);
        std::string out;
        for (int i = 0; i < max && buf[size_t(i)].getToken(); i++) {
            if (!*buf[size_t(i)].getToken() && i > 0)
                break;
            out += i ? ";" : "";
            const char *text = labels ? buf[size_t(i)].getLabel() : buf[size_t(i)].getToken();
            out += text ? text : "";
        }
        return out;
    }
};

// "None" first, then every node of "/ch" that offers a movie: the network
// first, then depth first, the children of each node from the last to the
// first; the label is the path without its first four characters, and at
// most the capacity less two nodes are listed.
TEST_F(COP_MaterialMenuTest, GadgetMenuListsTheChannelNetworksMovieGadgets)
{
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    ASSERT_NE(ch, nullptr);
    auto type = [] {
        return new OP_OperatorType(
            "testmovgadget", "testmovgadget",
            [](OP_Network *n, const char *name, OP_OperatorType *t) -> OP_Node * {
                return new MaterialMenuGadget(n, name, t);
            },
            COP_Node::getBaseTemplateChain(), 0, 0, COP_Node::getBaseVariableChain(), 0);
    };
    ASSERT_NE(kvtest::addTestType(ch->getChildOperatorTable(), type()), nullptr);
    auto *net = dynamic_cast<OP_Network *>(ch->createNode("ch", "net1"));
    ASSERT_NE(net, nullptr);
    ASSERT_NE(kvtest::addTestType(net->getChildOperatorTable(), type()), nullptr);
    ASSERT_NE(gadget(ch, "a"), nullptr);
    ASSERT_NE(gadget(net, "inner1"), nullptr);
    ASSERT_NE(gadget(net, "quiet", 0), nullptr);
    ASSERT_NE(gadget(net, "inner2"), nullptr);
    ASSERT_NE(gadget(ch, "b"), nullptr);
    // Children of /ch: net1, a, b (creation order); of net1: inner1, quiet,
    // inner2.
    ASSERT_EQ(ch->nChildren(), 3);
    ASSERT_EQ(ch->getChild(0), net);
    auto gen = COPmaterialTemplate(COP_MAT_GADGET).getChoiceListPtr()->getGenerator();
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(menu(gen, 64, false), ";/ch/b;/ch/a;/ch/net1/inner2;/ch/net1/inner1");
    EXPECT_EQ(menu(gen, 64, true), "None;b;a;net1/inner2;net1/inner1");
    // A menu of capacity 4 has room for "None", two gadgets and the end.
    EXPECT_EQ(menu(gen, 4, false), ";/ch/b;/ch/a");
    EXPECT_EQ(menu(gen, 5, false), ";/ch/b;/ch/a;/ch/net1/inner2");
}

} // namespace

namespace {

// The cache's capacity is the decimal value of KELVO_TEXTURE_CACHE, read
// when the cache is first made; no variable or a negative number gives 128.
// A large count is a count like any other (it bounds entries, not memory
// set aside), up to the largest int.
TEST(COP_MaterialTest, TextureCacheCapacityFromTheEnvironment)
{
    struct Case {
        const char *value;
        int capacity;
    } cases[] = {
        {nullptr, 128},       {"-1", 128},         {"-4000", 128}, {"0", 0},
        {"7", 7},             {"5000000", 5000000}, {"99999999999", 2147483647},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        if (c.value)
            UTsetEnv("KELVO_TEXTURE_CACHE", c.value);
        else
            UTunsetEnv("KELVO_TEXTURE_CACHE");
        COPresetMaterialTextureCache();
        EXPECT_EQ(COPgetMaterialTextureCache()->capacity(), c.capacity);
    }
    UTunsetEnv("KELVO_TEXTURE_CACHE");
    COPresetMaterialTextureCache();
}

} // namespace
