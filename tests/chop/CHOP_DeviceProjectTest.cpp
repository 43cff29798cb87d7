// The device operators in a project as a synth brings them: a .kvn whose
// script adds, sets and wires a Mouse, a Keyboard, a Joystick and a Tablet
// loads through the director, every node cooks, and the mouse drives
// /obj/geo1's translation through its exported channels.
#include <fstream>
#include <sstream>
#include <string>

#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_Joystick.h"
#include "input/UT_Tablet.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/op/OpProjectWriter.h"

namespace {

class CHOP_DeviceProjectTest : public kvtest::ChopOpFixture {
protected:
    void TearDown() override
    {
        UTgetInputEvents()->setScreenSize(1, 1);
        ChopOpFixture::TearDown();
    }
};

TEST_F(CHOP_DeviceProjectTest, ProjectLoadsCooksAndExports)
{
    // No devices on the test machine: the null backends.
    UTsetJoystickBackend(UTmakeNullJoystickBackend());
    UTsetTabletBackend(UTmakeNullTabletBackend());
    const std::string path = dir.file("devices.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << optest::writeArchive(
            {{"obj/geo1.init", "type = geo\n"},
             {".start", "opcf /ch/ch1\n"
                        "opadd mouse mouse1\n"
                        "opparm mouse1 posxname geo1:tx posyname geo1:ty lbuttonname lb\n"
                        "opadd keyboard keyboard1\n"
                        "opparm keyboard1 number 3 channeltype toggle\n"
                        "opadd joystick joystick1\n"
                        "opadd tablet tablet1\n"
                        "opparm tablet1 pressure pr\n"
                        "opadd merge merge1\n"
                        "opwire keyboard1 -0 merge1\n"
                        "opwire tablet1 -1 merge1\n"
                        "opset -o on mouse1\n"}});
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread -M " + path).c_str(), 0, &out, &err, 1);
    OP_Node *geo = director->findNode("/obj/geo1");
    ASSERT_NE(geo, nullptr) << err.str() << out.str();
    for (const char *name : {"mouse1", "keyboard1", "joystick1", "tablet1", "merge1"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(node(name), nullptr) << err.str();
        EXPECT_NE(cook(name), nullptr) << errors(name);
    }
    EXPECT_EQ(names(cook("merge1")),
              (std::vector<std::string>{"k1", "k2", "k3", "tx", "ty", "pr"}));
    EXPECT_NE(errors("joystick1").find("No joysticks were found"), std::string::npos);

    // The pointer moves: the exported channels drive the object.
    UTgetInputEvents()->setScreenSize(1600, 1200);
    UI_HubRecord r = {};
    r.x = 1200;
    r.y = 200;
    UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
    UTgetInputEvents()->dispatch(&r, UT_INPUT_POINTER);
    cook("mouse1", 0);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 0.5f);
    // A key toggles its channel.
    r = {};
    r.kind = 2;
    r.flags = UT_INPUT_KEY_DOWN;
    UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
    EXPECT_EQ(samples(cook("merge1"), "k1"), std::vector<float>{1.0f});
}

} // namespace
