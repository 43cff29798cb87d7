// Every channel operator under a synth's extreme finite numbers: each
// numeric parameter, one component at a time, at plus and minus 1e9 and
// 1e38, and each menu at item numbers past its items, over two short waves
// as inputs. A cook either gives finite samples
// or fails with an error; it never turns finite numbers into NaN or
// infinity. The devices, the sound and MIDI ports and the network pipes
// are left out: their numbers open what the machine has, not arithmetic.
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_Table.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "op/OP_Director.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvParmSweep.h"

namespace {


const std::set<std::string> &leftOut()
{
    static const std::set<std::string> names = {
        "audioin", "fglove",   "keyboard", "midiin", "midiinmap", "midiout", "minibird",
        "mouse",   "pipein",   "pipeout",  "puppet", "tablet",    "voicesync", "winamp",
        "joystick", "record"};
    return names;
}

// Every type of the family and the player's pack, each parameter
// component that slotsOf gives set to each of values by set, one case at a
// time, over the two waves: each case that gives no finite samples and no
// error is named in the report.
class CHOP_FiniteParmsTest : public kvtest::ChopOpFixture {
protected:
    template <typename Value, typename SlotsOf, typename Set>
    void sweepOperators(SlotsOf slotsOf, const std::vector<Value> &values, Set set)
    {
        kvtest::SweepBudgets budgets;

        CHOP_Node *inputs[2];
        for (int i = 0; i < 2; i++) {
            inputs[i] = dynamic_cast<CHOP_Node *>(
                net->createNode("wave", ("in" + std::to_string(i)).c_str()));
            ASSERT_NE(inputs[i], nullptr);
            inputs[i]->setFloat("rate", 100, 0, 0);
            inputs[i]->setFloat("end", 1 + i, 0, 0);
        }
        std::vector<std::string> bad;
        int cases = 0;
        // The family's rows and the player's pack, less the pack's Viewer
        // Panel, which the control panels make.
        std::vector<const CHOP_TypeRow *> swept;
        for (const CHOP_TypeRow *r = CHOPgetTypeRows(); r->name; r++)
            swept.push_back(r);
        const std::vector<CHOP_TypeRow> pack = CHOPgetPlayerTypeRows();
        for (const CHOP_TypeRow &r : pack)
            if (std::string(r.name) != "viewer")
                swept.push_back(&r);
        for (const CHOP_TypeRow *r : swept) {
            if (leftOut().count(r->name))
                continue;
            // The parameters of the type, read from a node of it.
            CHOP_Node *probe = dynamic_cast<CHOP_Node *>(net->createNode(r->name, "probe"));
            ASSERT_NE(probe, nullptr) << r->name;
            const std::vector<kvtest::ParmSlot> slots = slotsOf(probe->getParmList());
            net->destroyNode(probe);
            for (const kvtest::ParmSlot &s : slots)
                for (Value v : values) {
                    cases++;
                    CHOP_Node *node = dynamic_cast<CHOP_Node *>(net->createNode(r->name, "n"));
                    ASSERT_NE(node, nullptr);
                    const int wired = r->maxInputs < 0 ? 2 : std::min(r->maxInputs, 2);
                    for (int i = 0; i < wired; i++)
                        node->setInput(i, inputs[i]);
                    set(*node, s, v);
                    budgets.frame.start(0.0);
                    OP_Context ctx(0);
                    const CL_Clip *clip = node->getCookedClip(&ctx);
                    std::ostringstream what;
                    what << r->name << " " << s.token << "[" << s.component << "] = " << v;
                    if (clip) {
                        bool finite = true;
                        for (int t = 0; t < clip->getNumTracks() && finite; t++)
                            for (int i = 0; i < clip->getTrackLength() && finite; i++)
                                finite = std::isfinite(clip->getTrack(t)->getData()[i]);
                        if (!finite)
                            bad.push_back(what.str() + ": a sample is not finite");
                    } else if (errors("n").empty()) {
                        bad.push_back(what.str() + ": no clip and no error");
                    }
                    net->destroyNode(node);
                }
        }
        kvtest::expectNoBadCases(cases, bad);
    }
};

} // namespace

TEST_F(CHOP_FiniteParmsTest, ExtremeFiniteParametersGiveFiniteSamplesOrAnError)
{
    sweepOperators(kvtest::numericSlots, kvtest::extremeFiniteValues(),
                   [](CHOP_Node &n, const kvtest::ParmSlot &s, float v) {
                       n.setFloat(s.token.c_str(), v, s.component, 0);
                   });
}

// A synth stores any item number for a menu or toggle: one outside the
// menu's items is read as the operator reads a value it does not know, never
// as an index past a table.
TEST_F(CHOP_FiniteParmsTest, MenuItemsPastTheMenuGiveFiniteSamplesOrAnError)
{
    sweepOperators(kvtest::ordinalSlots, kvtest::hostileOrdinalValues(),
                   [](CHOP_Node &n, const kvtest::ParmSlot &s, int v) {
                       n.setInt(s.token.c_str(), v, s.component, 0);
                   });
}
