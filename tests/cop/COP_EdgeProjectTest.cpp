// A project file whose COP network holds every edge, matte, emboss, cross
// and stamp type with hostile parameters (a syntax error, widths and
// weights far past any image, factors outside 0..1) loads as the real
// types and cooks, whole and in bands, to images or clear errors.
#include "tests/cop/CopEdgeFixture.h"

#include <chrono>
#include <fstream>

#include "cop/COP_Cross.h"
#include "cop/COP_Emboss.h"
#include "cop/COP_GlowEdge.h"
#include "cop/COP_InsideOver.h"
#include "cop/COP_SoftEdge.h"
#include "cop/COP_Stamp.h"
#include "op/OP_Director.h"

namespace copedgeprojecttest {

using copedgetest::EdgeFixture;

class COP_EdgeProjectTest : public EdgeFixture {};

TEST_F(COP_EdgeProjectTest, HostileProjectLoadsAndCooks)
{
    std::ifstream file(kvtest::sourceDir() +
                           "/fuzz/corpus/cop_project_load/edges.kvn",
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    std::string bytes((std::istreambuf_iterator<char>(file)),
                      std::istreambuf_iterator<char>());
    std::istringstream in(bytes);
    director->load(in, 0, 0, nullptr, 0);
    OP_Network *net = dynamic_cast<OP_Network *>(
        director->findNode("/comp/img1", 0));
    ASSERT_NE(net, nullptr);
    struct Case {
        const char *name;
        bool (*is)(OP_Node *);
    } cases[] = {
        {"soft", [](OP_Node *n) { return !!dynamic_cast<COP_SoftEdge *>(n); }},
        {"glow", [](OP_Node *n) { return !!dynamic_cast<COP_GlowEdge *>(n); }},
        {"io", [](OP_Node *n) { return !!dynamic_cast<COP_InsideOver *>(n); }},
        {"em", [](OP_Node *n) { return !!dynamic_cast<COP_Emboss *>(n); }},
        {"cr", [](OP_Node *n) { return !!dynamic_cast<COP_Cross *>(n); }},
        {"st", [](OP_Node *n) { return !!dynamic_cast<COP_Stamp *>(n); }},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        COP_Node *n = COPcast(net->findChild(c.name));
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(c.is(n));
        OP_Context full = request(1, 24, 16);
        n->cook(full);
        OP_Context band = request(1, 24, 6);
        COPsetBand(band, 5, 5);
        n->cook(band);
    }
    // The soft edge's syntax error and the glow's width are reported.
    EXPECT_NE(errorsOf(COPcast(net->findChild("soft"))).find("Syntax error"),
              std::string::npos);
    EXPECT_FALSE(errorsOf(COPcast(net->findChild("glow"))).empty());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                            start)
                  .count(),
              20.0);
}

} // namespace copedgeprojecttest
