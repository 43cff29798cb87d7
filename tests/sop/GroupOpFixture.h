// A geometry object "/obj/geo1" in a director's project for the group,
// delete and material operator tests: commands build the network (opadd,
// opwire, opparm) in it, and a test source can cook any geometry.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "cmd/CMD_Manager.h"
#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/sop/SopTestFixture.h"

namespace groupoptest {

class GroupOpFixture : public soppacktest::ProjectFixture {
public:
    void SetUp() override
    {
        soppacktest::ProjectFixture::SetUp();
        soptest::addTestTypes();
        make("geo", "geo1");
        run("opcf /obj/geo1");
    }
    // Runs command lines; their error text.
    std::string run(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line))
            director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        return err.str();
    }
    SOP_Node *node(const char *name)
    {
        return dynamic_cast<SOP_Node *>(director->findNode(("/obj/geo1/" + std::string(name)).c_str()));
    }
    GU_Detail *cookNode(const char *name, float t = 0.0f)
    {
        SOP_Node *n = node(name);
        if (!n)
            return nullptr;
        OP_Context ctx(t);
        return n->getCookedGeo(ctx);
    }
    // The severity of a cook of name, which need not succeed.
    int cookSeverity(const char *name, float t = 0.0f)
    {
        SOP_Node *n = node(name);
        if (!n)
            return -1;
        OP_Context ctx(t);
        n->getCookedGeo(ctx);
        return n->getErrorManager().getSeverity();
    }
    // A test source named name whose cook runs fill on its cleared detail.
    soptest::TestGeo *source(const char *name, std::function<void(GU_Detail &)> fill)
    {
        run(std::string("opadd testgeo ") + name);
        auto *g = dynamic_cast<soptest::TestGeo *>(node(name));
        if (g)
            g->onCook = [fill](soptest::TestGeo &n) {
                GU_Detail *d = n.getOutputDetail();
                d->clear();
                fill(*d);
            };
        return g;
    }
};

} // namespace groupoptest
