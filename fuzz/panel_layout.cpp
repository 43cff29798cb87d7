// A control panel built from a tree of panel operators whose layout fields
// come from the input, as a synth's project may set them: sizes, margins,
// offsets, scales, placements, titles, per-row counts, component types and
// colour cycles (any float, NaN and infinities included), and the wiring.
// The panel is built in a host, re-laid out, resized and rebuilt. The UI
// manager, its queue and the project are made once per run.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "chop/CHOP_Parms.h"
#include "fuzz/FuzzProject.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_OperatorType.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Panel.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

namespace {

struct Reader
{
    const uint8_t *p;
    size_t left;
    uint8_t byte()
    {
        if (!left)
            return 0;
        left--;
        return *p++;
    }
    float number()
    {
        float f = 0;
        if (left >= 4)
        {
            std::memcpy(&f, p, 4);
            p += 4;
            left -= 4;
        }
        return f;
    }
};

class FuzzPanel : public CHOP_Panel
{
public:
    using CHOP_Panel::CHOP_Panel;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override
    {
        if (!CHOP_Panel::getGadgetInfo(info, time))
            return 0;
        auto *d = static_cast<GAD_Description *>(info);
        d->type = type;
        d->container = container;
        return 1;
    }
    int type = GAD_TYPE_CONTAINER;
    GAD_ContainerInfo container;
};

FuzzSession *theSession = nullptr;
UI_Queue *theQueue = nullptr;
UI_Manager *theManager = nullptr;

OP_Node *makeFuzzPanel(OP_Network *n, const char *name, OP_OperatorType *t)
{
    return new FuzzPanel(n, name, t);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    CHOPNET_Node::getChildTable()->addOperator(new OP_OperatorType(
        "fuzzpanel", "Fuzz Panel", makeFuzzPanel,
        CHOPbuildPanelTemplates({}, {}), 0, 9999, nullptr, 0));
    theQueue = new UI_Queue(256);
    theManager = new UI_Manager(theQueue, nullptr);
    theSession = new FuzzSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        Reader in{data, size};
        const int count = 1 + in.byte() % 24;
        std::vector<FuzzPanel *> nodes;
        for (int i = 0; i < count; i++)
        {
            auto *n = theSession->makeChop<FuzzPanel>(
                "fuzzpanel", ("p" + std::to_string(i)).c_str());
            if (!n)
                break;
            n->type = int(int8_t(in.byte())) % 14;
            n->container.overrideBackground = in.byte() & 1;
            for (float &c : n->container.color)
                c = in.number();
            n->container.colorStep = in.number();
            for (const char *parm : {"size", "scale", "offset", "margin"})
            {
                n->setFloat(parm, in.number(), 0, 0);
                n->setFloat(parm, in.number(), 1, 0);
            }
            n->setInt("gadperrow", int(int8_t(in.byte())), 0, 0);
            n->setInt("placementx", in.byte() % 5, 0, 0);
            n->setInt("placementy", in.byte() % 5, 0, 0);
            n->setInt("titlepos", in.byte() % 20, 0, 0);
            n->setInt("absoffset", in.byte() & 1, 0, 0);
            n->setInt("transparent", in.byte() & 1, 0, 0);
            if (in.byte() & 1)
                n->setString(UT_String("Title"), "title", 0, 0);
            // Wire to an earlier node: the tree stays acyclic.
            if (i > 0)
                nodes[in.byte() % nodes.size()]->setInput(in.byte() % 8, n);
            nodes.push_back(n);
        }
        if (!nodes.empty())
        {
            UI_Feel host(nullptr, 100 + in.byte(), 80 + in.byte());
            auto panel = GAD_Panel::openInHost(nodes[0], &host);
            theQueue->processEvents(0);
            host.setSize(1 + in.byte(), 1 + in.byte());
            panel->fitToHost();
            panel->setPanelOp(nodes[0]);
            panel->setOpen(0, -1, -1);
            // What the changes queued is delivered while the panel lives.
            theQueue->processEvents(0);
        }
    }
    theSession->clearChannels();
    return 0;
}
