// When the surface operators read their parameters: a parameter that
// follows the frame is read either at the cook's time (so frame 3 sees its
// frame-3 value) or at time 0 (so frame 3 still sees its frame-1 value, and
// animating it has no effect). Each operator reads each parameter at one
// fixed time; the cases below take parameters of both kinds.
#include <gtest/gtest.h>

#include <string>

#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "tests/sop/GroupOpFixture.h"
#include "tests/sop/SopDescribe.h"
#include "tests/sop/SopGenRef.h"

namespace {

class SOP_ReadTimeTest : public groupoptest::GroupOpFixture {
};

// The frame-3 output of an operator whose parameter text holds $F equals
// the output of the same operator whose text has the frame it reads put in
// for $F: 1 for a read at time 0, 3 for a read at the cook time. The two
// frames must give different outputs, or the case would show nothing.
// Menus and toggles hold no channel, so only numbers and strings can
// follow the frame; the strings read at time 0 are the ones that show it.
TEST_F(SOP_ReadTimeTest, AnimatedParametersAreReadAtTheirTimes)
{
    const float fps = OPgetRootManager()->getFramesPerSecond();
    ASSERT_GT(fps, 0.0f);
    const float frame3 = 2.0f / fps;
    enum When { COOK, ZERO };
    const char *const grid = "opadd grid src\nopparm src type poly rows 4 cols 4";
    // Four meshes one above the other, primitives 0 to 3.
    const char *const meshes = "opadd merge src\nopadd grid g0\nopadd grid g1\nopadd grid g2\n"
                               "opadd grid g3\nopparm g1 t 0 0 1\nopparm g2 t 0 0 2\n"
                               "opparm g3 t 0 0 3\nopwire g0 -0 src\nopwire g1 -1 src\n"
                               "opwire g2 -2 src\nopwire g3 -3 src";
    // Two objects whose display operators differ, for the operators that
    // read other objects by name.
    run("opcf /obj\nopadd geo m1\nopcf /obj/m1\nopadd grid g\n"
        "opcf /obj\nopadd geo m3\nopcf /obj/m3\nopadd line l");
    const struct Case {
        const char *type;
        // Commands that build the input network (nodes named src, src2).
        const char *inputs;
        const char *parms; // constant settings of the operator
        const char *parm;
        int component; // -1: a string parameter
        const char *text; // holds $F
        When when;
    } cases[] = {
        {"grid", "", "", "rows", 0, "$F+2", COOK},
        {"grid", "", "", "size", 1, "$F", COOK},
        {"iso", "", "", "divs", 0, "$F+3", COOK},
        {"line", "", "", "points", 0, "$F+1", COOK},
        {"metaball", "", "", "t", 0, "$F", COOK},
        {"fractal", grid, "", "divs", 0, "($F+1)/2", COOK},
        {"fractal", grid, "divs 2", "group", -1, "$F", COOK},
        {"force", "opadd metaball src", "doradial on", "radial", 0, "$F", COOK},
        {"magnet", "opadd grid src\nopadd metaball src2", "", "s", 0, "$F", COOK},
        {"magnet", "opadd grid src\nopadd metaball src2", "s 2 2 2", "deformGrp", -1, "$F",
         COOK},
        {"polyspline", grid, "", "edgedivs", 0, "$F+2", COOK},
        {"polyspline", grid, "", "group", -1, "$F", ZERO},
        {"polypatch", grid, "", "divisions", 0, "($F+3)/2", COOK},
        {"polypatch", meshes, "", "group", -1, "$F", ZERO},
        {"polyloft", grid, "creategroup on", "polygroup", -1, "loft$F", ZERO},
        {"linethick", "opadd line src", "", "divisions", 0, "$F+1", COOK},
        {"lsystem", "", "picfile ''", "generations", 0, "$F+1", COOK},
        {"polyreduce", grid, "", "percentage", 0, "110-$F*20", COOK},
        {"object_merge", "", "", "obj1", -1, "m$F", ZERO},
        {"instance", "", "", "obj1", -1, "m$F", ZERO},
    };
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.parm);
        // A fresh network per case: nothing cooked before carries over.
        const std::string net = "/obj/t" + std::to_string(made);
        run("opcf /obj\nopadd geo t" + std::to_string(made++) + "\nopcf " + net);
        const bool wired = *c.inputs != 0;
        if (wired)
            run(c.inputs);
        std::string out[3];
        for (int k = 0; k < 3; k++) {
            std::string text = c.text;
            if (k > 0)
                text.replace(text.find("$F"), 2, k == 1 ? "1" : "3");
            const std::string name = "n" + std::to_string(k);
            ASSERT_EQ(run(std::string("opadd ") + c.type + " " + name), "");
            if (wired)
                run("opwire src -0 " + name);
            if (std::string(c.inputs).find("src2") != std::string::npos)
                run("opwire src2 -1 " + name);
            if (*c.parms)
                run("opparm " + name + " " + c.parms);
            auto *n = dynamic_cast<SOP_Node *>(director->findNode((net + "/" + name).c_str()));
            ASSERT_NE(n, nullptr);
            if (c.component < 0)
                ASSERT_EQ(run("opparm " + name + " " + c.parm + " '" + text + "'"), "");
            else
                ASSERT_TRUE(sopgentest::setExpression(n, c.parm, c.component, text.c_str()));
            OP_Context ctx(frame3);
            GU_Detail *d = n->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errorsOf(n);
            out[k] = soptest::describe(*d);
        }
        ASSERT_NE(out[1], out[2]) << "the parameter changes nothing here";
        EXPECT_EQ(out[0], out[c.when == ZERO ? 1 : 2])
            << (c.when == ZERO ? "read at the cook time, not at time 0"
                               : "read at time 0, not at the cook time");
    }
}

} // namespace
