// A panel operator for the control-panel tests: a real panel operator
// (common panel parameters, inputs as child panels) whose component type,
// container colour cycle and channel values the test sets, in a channel
// network of a wired project, with a private UI queue and manager.
#pragma once

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Install.h"
#include "panels/GAD_Panel.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace paneltest {

class TestPanel : public CHOP_Panel
{
public:
    TestPanel(OP_Network *p, const char *n, OP_OperatorType *t)
        : CHOP_Panel(p, n, t)
    {
    }
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override
    {
        if (!CHOP_Panel::getGadgetInfo(info, time))
            return 0;
        auto *d = static_cast<GAD_Description *>(info);
        d->type = type;
        d->container = container;
        d->channelCount = int(values.size());
        return 1;
    }
    float getChannelValue(int index) override
    {
        reads++;
        return index >= 0 && index < int(values.size()) ? values[size_t(index)]
                                                        : 0.0f;
    }
    int followsTime() override { return follows; }
    int cookMyChop(OP_Context &ctx) override
    {
        if (onCook)
        {
            // What a synth's command may do in a cook: the node may be
            // deleted by it, and nothing of it is read then.
            const int id = getUniqueId();
            onCook();
            if (!isStillNode(this, id))
                return 0;
        }
        return CHOP_Panel::cookMyChop(ctx);
    }
    int setChannelValue(int index, float value, int) override
    {
        sets++;
        if (index >= 0 && index < int(values.size()))
            values[size_t(index)] = clampTo >= 0 && value > clampTo
                                        ? clampTo
                                        : value;
        if (onSet)
            onSet();
        return answer;
    }
    const char *getChannelName(int index) override
    {
        return index >= 0 && index < int(names.size())
                   ? names[size_t(index)].c_str()
                   : nullptr;
    }

    // The hot-key label of every channel; none when empty.
    int getItemLabel(int, UT_String &out) override
    {
        if (hotKey.empty())
            return 0;
        out.assign(hotKey.c_str());
        return 1;
    }

    int type = GAD_TYPE_CONTAINER;
    GAD_ContainerInfo container;
    std::string hotKey;
    std::vector<float> values;
    std::vector<std::string> names;
    int answer = 1;
    float clampTo = -1;
    int sets = 0;
    int reads = 0;   // channel values read
    int follows = 0; // the followsTime answer
    std::function<void()> onSet;
    std::function<void()> onCook; // run at the start of each cook
};

inline OP_Node *makeTestPanel(OP_Network *n, const char *name,
                              OP_OperatorType *t)
{
    return new TestPanel(n, name, t);
}

class PanelFixture : public kvtest::WiredTree
{
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_OperatorTable *table = CHOPNET_Node::getChildTable();
        if (!table->getOperatorType("testpanel"))
            kvtest::addTestType(table, new OP_OperatorType(
                "testpanel", "Test Panel", makeTestPanel,
                CHOPbuildPanelTemplates({}, {}), 0, 9999, nullptr, 0));
        queue.reset(new UI_Queue(256));
        manager.reset(new UI_Manager(queue.get(), nullptr));
        manager->setOffscreenPixelsPerUnit(3);
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "panel"));
        ASSERT_NE(net, nullptr);
    }
    void TearDown() override
    {
        GADresetState();
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        UIresetFeelState();
        kvtest::WiredTree::TearDown();
    }
    // A panel of w x h pixels; gadperrow picks the layout mode.
    TestPanel *make(const char *name, float w, float h, int perRow = 10)
    {
        auto *p = dynamic_cast<TestPanel *>(net->createNode("testpanel", name));
        EXPECT_NE(p, nullptr);
        p->setFloat("size", w, 0, 0);
        p->setFloat("size", h, 1, 0);
        p->setInt("gadperrow", perRow, 0, 0);
        return p;
    }
    void title(TestPanel *p, const char *text, int pos)
    {
        p->setString(UT_String(text), "title", 0, 0);
        p->setInt("titlepos", pos, 0, 0);
    }
    void pump() { queue->processEvents(0); }

    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    OP_Network *net = nullptr;
};

} // namespace paneltest
