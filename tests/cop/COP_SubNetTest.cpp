// The sub-network operator: its image is its render child's; moving the
// render flag or removing the child makes downstream nodes cook again; an
// empty or failing sub-network reports OP 22 or OP 23; time dependence
// passes up; the output name is the node's own copy.
#include "tests/cop/CopGenFixture.h"

#include <cstring>
#include <string>

#include "cop/COP_SubNet.h"

namespace {

using coptest::CopGenFixture;

class COP_SubNetTest : public CopGenFixture {
protected:
    void SetUp() override
    {
        CopGenFixture::SetUp();
        run("opadd subnet sub; opadd testunary down; opwire sub -0 down");
    }
    void inside(const std::string &lines)
    {
        run("opcf /comp/img1/sub\n" + lines);
    }
    static int red(IMG_Raster *img)
    {
        return img ? img->getPixel(0, 0)->r : -1;
    }
};

TEST_F(COP_SubNetTest, Layout)
{
    coptest::expectCopLayout("subnet", {4},
        {{"label1", 0x3, 1, "Sub-Network Input #1", nullptr},
         {"label2", 0x3, 1, "Sub-Network Input #2", nullptr},
         {"label3", 0x3, 1, "Sub-Network Input #3", nullptr},
         {"label4", 0x3, 1, "Sub-Network Input #4", nullptr}});
}

TEST_F(COP_SubNetTest, EmptySubNetworkCannotCook)
{
    EXPECT_EQ(resolution("sub"), std::make_pair(640, 486));
    OP_Context ctx = request(1, 4, 4);
    EXPECT_FALSE(node("sub")->cook(ctx));
    EXPECT_NE(errors("sub").find(
                  "This sub-network has no contents and cannot cook"),
              std::string::npos);
}

TEST_F(COP_SubNetTest, ShowsTheRenderChildAndFollowsItsFlag)
{
    inside("opadd color a; opparm a size 5 4 color 1 0 0 1\n"
           "opadd color b; opparm b size 5 4 color 0.5 0 0 1\n"
           "opset -r on a");
    EXPECT_EQ(resolution("sub"), std::make_pair(5, 4));
    EXPECT_EQ(red(cook("sub", 1, 5, 4)), 255) << errors("sub");
    EXPECT_EQ(red(cook("down", 1, 5, 4)), 255) << errors("down");
    // A change inside reaches the nodes below.
    inside("opparm a color 0.25 0 0 1");
    EXPECT_EQ(red(cook("down", 1, 5, 4)), 64) << errors("down");
    inside("opparm a color 1 0 0 1");
    // The flag moves to b: the sub-network and the node below it cook b.
    inside("opset -r on b");
    EXPECT_EQ(red(cook("down", 1, 5, 4)), 128) << errors("down");
    // The render child goes: the next render child is shown.
    inside("oprm b");
    EXPECT_EQ(red(cook("down", 1, 5, 4)), 255) << errors("down");
    inside("oprm a");
    OP_Context empty = request(1, 5, 4);
    EXPECT_FALSE(node("down")->cook(empty));
}

TEST_F(COP_SubNetTest, FailingChildIsReportedWithItsPathAndMessages)
{
    inside("opadd fetch bad; opset -r on bad");
    OP_Context ctx = request(1, 4, 4);
    EXPECT_FALSE(node("sub")->cook(ctx));
    const std::string text = errors("sub");
    EXPECT_NE(text.find("The sub-network output operator failed to cook: "
                        "/comp/img1/sub/bad\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Missing or invalid Composite network name"),
              std::string::npos)
        << text;
}

TEST_F(COP_SubNetTest, TimeDependentChildMakesItTimeDependent)
{
    inside("opadd color c; opparm c size 4 4");
    ASSERT_NE(cook("sub", 1, 4, 4), nullptr) << errors("sub");
    EXPECT_FALSE(node("sub")->flags().timeDependent);
    inside("opparm c noiselevel 0.2 noisetype noisev");
    ASSERT_NE(cook("sub", 2, 4, 4), nullptr) << errors("sub");
    EXPECT_TRUE(node("sub")->flags().timeDependent);
}

// The output name is set and read through the network's own operations:
// the sub-network keeps it, any other network ignores it. The sub-network
// keeps a copy of the text where the description has it refer to the
// caller's: a reference would dangle once the caller's buffer is reused.
TEST_F(COP_SubNetTest, KeepsItsOwnCopyOfTheOutputName)
{
    OP_Network *sub = dynamic_cast<OP_Network *>(node("sub"));
    ASSERT_NE(sub, nullptr);
    char name[16];
    std::strcpy(name, "first");
    sub->setModified(0);
    sub->setOutputName(name);
    EXPECT_TRUE(sub->isModified());
    sub->setModified(0);
    sub->setOutputName("first");
    EXPECT_FALSE(sub->isModified()); // the same name changes nothing
    std::strcpy(name, "gone");
    EXPECT_STREQ(sub->getOutputName(), "first");
    sub->setOutputName(nullptr);
    EXPECT_STREQ(sub->getOutputName(), "");

    OP_Network *parent = sub->getParent();
    ASSERT_NE(parent, nullptr);
    parent->setOutputName("ignored");
    EXPECT_STREQ(parent->getOutputName(), "");
}

} // namespace
