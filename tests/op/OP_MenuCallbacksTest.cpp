/*
 * Checks that picking an entry of the resolution menu writes its width and height into the node's
 * two res values, and that an index without a resolution returns 0 and changes nothing.
 */
#include "op/OP_MenuCallbacks.h"

#include "prm/PRM_Name.h"
#include "prm/PRM_StandardMenus.h"
#include "tests/op/OpTestFamily.h"

using namespace optest;

namespace {

PRM_Template *resTemplates()
{
    // Static, because the returned template points at res and def after this function ends.
    static PRM_Name res("res", "Resolution");
    // Neither default appears in the menu file, so the first case cannot pass on untouched values.
    static PRM_Default def[] = {PRM_Default(320), PRM_Default(243)};
    static PRM_Template t[] = {
        PRM_Template(PRM_TYPE_ORDINAL, 2, &res, def), PRM_Template()};
    return t;
}

class OP_MenuCallbacksTest : public OpFixture {};

} // namespace

TEST_F(OP_MenuCallbacksTest, ResolutionButtonSetsRes)
{
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("FBres"),
                                  "640 480 1 NTSC\n- - -\n800 600 1.5 SVGA\n"));
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    PRMresetStandardMenus();
    PRM_Name items[8];
    PRMresolutionMenu(nullptr, items, 8);  // the list is filled by a build

    static OP_OperatorType type("camres", "Camera", makeTestNode,
                                resTemplates(), 0, 0);
    TestNode node(net, "cam", &type);
    // The cases share one node and run in order: a refused index expects the previous pick's
    // values, so 3, one past the last line, still reads 800 by 600.
    struct Case { int index, ok, x, y; } cases[] = {
        {0, 1, 640, 480},
        {1, 0, 640, 480},  // the separator
        {2, 1, 800, 600},
        {3, 0, 800, 600},
        {-1, 0, 800, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(OPresolutionMenuCallback(&node, c.index, 0.0f), c.ok);
        EXPECT_EQ(node.evalInt("res", 0, 0.0f), c.x);
        EXPECT_EQ(node.evalInt("res", 1, 0.0f), c.y);
    }
    PRMresetStandardMenus();
}
