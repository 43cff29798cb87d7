// The fixture of the channel operator tests that build their networks as a
// synth does: nodes added, set and wired by commands in /ch/ch1, inputs
// read from clip files written into a scratch folder, and cooks pulled at
// a time. Also a check of a type's parameter layout against a table.
#pragma once

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "input/UT_PlayState.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace kvtest {

class ChopOpFixture : public WiredTree {
protected:
    void SetUp() override
    {
        WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        run("opcf /ch/ch1");
    }
    // Runs command lines; each must say nothing on the error stream.
    void run(const std::string &lines)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(lines.c_str(), 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << lines;
    }
    // A File node called name reading a text clip of the given tracks
    // (each the same length) at rate from sample start.
    void source(const std::string &name, const std::vector<std::string> &tracks,
                const std::vector<std::vector<float>> &data, float rate = 30,
                int start = 0)
    {
        const std::string path = dir.file(name + ".clip");
        std::ofstream out(path);
        out.precision(9);
        out << "{ rate = " << rate << " start = " << start
            << " tracklength = " << (data.empty() ? 0 : data[0].size())
            << " tracks = " << tracks.size() << "\n";
        for (size_t i = 0; i < tracks.size(); i++) {
            out << "{ name = " << tracks[i] << " data =";
            for (float v : data[i])
                out << " " << v;
            out << " }\n";
        }
        out << "}\n";
        out.close();
        if (!node(name))
            run("opadd file " + name);
        run("opparm " + name + " file '" + path + "'");
    }
    // Gives parm of node the expression text (a channel keyed at time 0).
    void expression(const std::string &name, const std::string &parm,
                    const std::string &text)
    {
        run("chadd /ch/ch1/" + name + " " + parm);
        run("chkey -t 0 -F '" + text + "' /ch/ch1/" + name + "/" + parm);
    }
    CHOP_Node *node(const std::string &name)
    {
        return dynamic_cast<CHOP_Node *>(net->findChild(name.c_str()));
    }
    CL_Clip *cook(const std::string &name, float t = 0)
    {
        CHOP_Node *n = node(name);
        if (!n)
            return nullptr;
        director->getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        return n->getCookedClip(&ctx);
    }
    static std::vector<float> samples(const CL_Clip *clip, const char *track)
    {
        const CL_Track *t = clip ? clip->getTrack(track) : nullptr;
        return t ? std::vector<float>(t->getData(), t->getData() + t->getLength())
                 : std::vector<float>();
    }
    static std::vector<std::string> names(const CL_Clip *clip)
    {
        std::vector<std::string> v;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            v.push_back(clip->getTrack(i)->getName());
        return v;
    }
    // Cooks name time-sliced at 30 frames a second, one frame after another
    // from frame 1 to frames, while playing; each track's samples by
    // absolute index (the slices put together).
    std::map<std::string, std::vector<float>> cookSliced(const std::string &name,
                                                         int frames)
    {
        std::map<std::string, std::vector<float>> got;
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, frames / 30.0f);
        m->setFramesPerSecond(30);
        run("opparm " + name + " timeslice 1");
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f = 1; f <= frames; f++) {
            const CL_Clip *clip = cook(name, (f - 1) / 30.0f);
            if (!clip)
                break;
            // Playing one frame at a time, each cook holds one slice.
            EXPECT_LE(clip->getTrackLength(), 2) << "frame " << f;
            for (int i = 0; i < clip->getNumTracks(); i++) {
                const CL_Track *t = clip->getTrack(i);
                std::vector<float> &v = got[t->getName()];
                for (int k = 0; k < t->getLength(); k++) {
                    const int at = (int)clip->getStart() + k;
                    if (at < 0)
                        continue;
                    if ((int)v.size() <= at)
                        v.resize((size_t)at + 1, NAN);
                    v[(size_t)at] = (*t)(k);
                }
            }
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        run("opparm " + name + " timeslice 0");
        return got;
    }
    std::string errors(const std::string &name)
    {
        UT_String text;
        if (CHOP_Node *n = node(name))
            n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    // Runs a reference script of tests/chop on a file of lines; its exit
    // status (0 when every check held) and what it printed.
    int reference(const std::string &script, const std::string &lines,
                  std::string *report)
    {
        const std::string path = dir.file(script + ".txt");
        if (!writeFile(path, lines))
            return -1;
        return runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/chop/" +
                              script + "' '" + path + "'",
                          report);
    }

    ScratchDir dir;
    OP_Network *net = nullptr;
};

// One parameter of a layout table: token, label, type word, components,
// defaults (numbers or text, separated by ','), menu items as
// "token:Label" separated by ';' (empty without a static menu).
struct ChopParmRow {
    const char *token;
    const char *label;
    unsigned type;
    int size;
    const char *defaults;
    const char *menu;
};

inline std::string describeTemplate(const PRM_Template &t)
{
    std::ostringstream os;
    os << (t.getToken() ? t.getToken() : "") << " | "
       << (t.getLabel() ? t.getLabel() : "") << " | 0x" << std::hex
       << t.getType() << std::dec << " | " << t.getVectorSize() << " | ";
    for (int i = 0; i < t.getVectorSize(); i++) {
        const PRM_Default *d = t.getDefault(i);
        if (i)
            os << ",";
        if (!d)
            os << "";
        else if (t.getValueClass() == (PRM_WORD_STRING & PRM_TYPE_CLASS_MASK))
            os << (d->getString() ? d->getString() : "");
        else
            os << d->getFloat();
    }
    os << " | ";
    if (PRM_ChoiceList *m = t.getChoiceListPtr())
        if (const PRM_Name *items = m->getItems())
            for (int i = 0; items[i].getToken(); i++)
                os << (i ? ";" : "") << items[i].getToken() << ":"
                   << (items[i].getLabel() ? items[i].getLabel() : "");
    return os.str();
}

// The type's own parameters and pages against rows and pages (label,
// count); the common page must follow them.
inline void expectChopLayout(const char *type,
                             const std::vector<std::pair<std::string, int>> &pages,
                             const std::vector<ChopParmRow> &rows)
{
    SCOPED_TRACE(type);
    OP_OperatorType *op = CHOPNET_Node::getChildTable()->getOperatorType(type);
    ASSERT_NE(op, nullptr);
    const PRM_Template *t = op->getTemplates();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t[0].getType(), (unsigned)PRM_WORD_SWITCHER);
    std::vector<std::pair<std::string, int>> gotPages;
    for (int i = 0; i < t[0].getVectorSize(); i++) {
        const PRM_Default *d = t[0].getDefault(i);
        gotPages.emplace_back(d && d->getString() ? d->getString() : "",
                              d ? (int)d->getFloat() : 0);
    }
    std::vector<std::pair<std::string, int>> wantPages = pages;
    wantPages.emplace_back("Common", 9);
    EXPECT_EQ(gotPages, wantPages);
    for (size_t i = 0; i < rows.size(); i++) {
        const ChopParmRow &r = rows[i];
        std::ostringstream os;
        os << r.token << " | " << r.label << " | 0x" << std::hex << r.type
           << std::dec << " | " << r.size << " | " << r.defaults << " | "
           << r.menu;
        ASSERT_NE(t[i + 1].getType(), 0u) << "missing " << r.token;
        EXPECT_EQ(describeTemplate(t[i + 1]), os.str());
    }
    EXPECT_STREQ(t[rows.size() + 1].getToken(), "scope");
}

} // namespace kvtest
