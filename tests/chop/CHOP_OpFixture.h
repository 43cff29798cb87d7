// The fixture of operator tests that build their networks through the
// command language of a loaded project: File operators read clip files
// written here (so inputs hold exactly the samples a test wants), "opadd",
// "opparm" and "opwire" build the network, and nodes are cooked as the
// player cooks them. Also a layout check of a type's own parameters
// (tokens, labels, types, defaults, menu items, ranges).
#pragma once

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "input/UT_PlayState.h"
#include "op/OP_Node.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace kvtest {

class ChopNetTest : public WiredTree {
protected:
    void SetUp() override
    {
        WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
    }
    // Runs command lines in the network; the error text.
    std::string run(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in(lines);
        std::string line;
        CMD_Manager *m = director->getCommandManager();
        m->execute("opcf /ch/ch1", 0, &out, &err, 1);
        while (std::getline(in, line))
            m->execute(line.c_str(), 0, &out, &err, 1);
        return err.str();
    }
    // A File operator called name reading a clip of the given tracks (each
    // one row of samples) at rate from start.
    void source(const std::string &name, const std::vector<std::string> &tracks,
                const std::vector<std::vector<float>> &data, float rate = 30,
                float start = 0)
    {
        const std::string path = dir.file(name + ".clip");
        std::ofstream out(path);
        out.precision(9);
        out << "{ rate = " << rate << " start = " << start
            << " tracklength = " << (data.empty() ? 0 : data[0].size())
            << " tracks = " << tracks.size() << "\n";
        for (size_t k = 0; k < tracks.size(); k++) {
            out << "{ name = " << tracks[k] << " data =";
            for (float v : data[k])
                out << " " << v;
            out << " }\n";
        }
        out << "}\n";
        out.close();
        EXPECT_EQ(run("opadd file " + name + "\nopparm " + name + " file '" +
                      path + "'"),
                  "");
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
        OP_Context ctx(t);
        return n->getCookedClip(&ctx);
    }
    static std::vector<float> samples(const CL_Clip *clip, int track)
    {
        std::vector<float> v;
        const CL_Track *t = clip ? clip->getTrack(track) : nullptr;
        for (int i = 0; t && i < t->getLength(); i++)
            v.push_back((*t)(i));
        return v;
    }
    // The text of a node's errors and warnings.
    std::string errors(const std::string &name)
    {
        UT_String text;
        if (CHOP_Node *n = node(name))
            n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }

    // Cooks name time-sliced at 30 frames a second over frames 1 .. frames
    // and gathers what the slices gave of track into one run of samples
    // from sample 0.
    std::vector<float> sliced(const std::string &name, int frames, int track = 0)
    {
        CH_Manager *m = OPgetRootManager();
        m->setFramesPerSecond(30);
        m->setRange(0, frames / 30.0f + 1);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        std::vector<float> all;
        for (int f = 1; f <= frames; f++) {
            const float t = (f - 1) / 30.0f;
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            const CL_Clip *clip = cook(name, t);
            const CL_Track *tr = clip ? clip->getTrack(track) : nullptr;
            if (!tr)
                continue;
            for (int k = 0; k < tr->getLength(); k++) {
                const int at = (int)std::lround(clip->getStart()) + k;
                if (at < 0)
                    continue;
                if ((int)all.size() <= at)
                    all.resize((size_t)at + 1, 0.0f);
                all[(size_t)at] = (*tr)(k);
            }
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        return all;
    }

    ScratchDir dir;
    OP_Network *net = nullptr;
};

// One parameter of a layout: menu holds the item tokens and labels as
// "token:Label|token:Label" (null when not a menu); lo/hi the range with
// hard flags (null range: none given).
struct ChopLayoutRow {
    const char *token;
    const char *label;
    unsigned type;
    float value;
    const char *text;
    const char *menu;
};

inline void checkChopLayout(const PRM_Template *t,
                            const std::vector<ChopLayoutRow> &rows,
                            const std::vector<std::pair<std::string, int>> &pages)
{
    ASSERT_EQ(t[0].getType(), (unsigned)PRM_WORD_SWITCHER);
    // The switcher's pages: each label and count, then "Common" 9.
    for (size_t p = 0; p <= pages.size(); p++) {
        const PRM_Default *d = t[0].getDefault((int)p);
        ASSERT_NE(d, nullptr);
        const std::string label = p < pages.size() ? pages[p].first : "Common";
        const int count = p < pages.size() ? pages[p].second : 9;
        EXPECT_STREQ(d->getString(), label.c_str());
        EXPECT_FLOAT_EQ(d->getFloat(), (float)count);
    }
    for (size_t i = 0; i < rows.size(); i++) {
        const ChopLayoutRow &r = rows[i];
        const PRM_Template &p = t[1 + i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_STREQ(p.getLabel(), r.label);
        EXPECT_EQ(p.getType(), r.type);
        const PRM_Default *d = p.getDefault(0);
        if (r.text) {
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->getString(), r.text);
        } else {
            EXPECT_FLOAT_EQ(d ? d->getFloat() : 0.0f, r.value);
        }
        if (r.menu) {
            ASSERT_NE(p.getChoiceListPtr(), nullptr);
            std::string got;
            for (const PRM_Name *n = p.getChoiceListPtr()->getItems();
                 n && n->getToken(); n++)
                got += std::string(got.empty() ? "" : "|") + n->getToken() +
                       ":" + n->getLabel();
            EXPECT_EQ(got, r.menu);
        }
    }
    const int common = 1 + (int)rows.size();
    EXPECT_STREQ(t[common].getToken(), "scope");
    EXPECT_EQ(t[common + 9].getType(), 0u);
}

// Cases for tests/chop/chop_timing_ref.py: each a JSON object of the
// inputs and parameters, and what the operator gave.
class ChopRefCases {
public:
    static std::string list(const std::vector<float> &v)
    {
        std::ostringstream o;
        o.precision(9);
        o << "[";
        for (size_t i = 0; i < v.size(); i++)
            o << (i ? "," : "") << v[i];
        o << "]";
        return o.str();
    }
    // fields: the JSON members besides kind, what and got.
    void add(const std::string &kind, const std::string &what, const std::string &fields,
             const std::string &got)
    {
        myCases.push_back("{\"kind\":\"" + kind + "\",\"what\":\"" + what + "\"," + fields +
                          ",\"got\":" + got + "}");
    }
    void add(const std::string &kind, const std::string &what, const std::string &fields,
             const std::vector<float> &got)
    {
        add(kind, what, fields, list(got));
    }
    // Runs the reference over the cases; true when every one matches.
    bool check(ScratchDir &dir)
    {
        if (!haveProgram("/usr/bin/python3"))
            return true;
        const std::string path = dir.file("cases.json");
        std::ofstream out(path);
        out << "[";
        for (size_t i = 0; i < myCases.size(); i++)
            out << (i ? ",\n" : "") << myCases[i];
        out << "]\n";
        out.close();
        return runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/chop/chop_timing_ref.py' '" +
                          path + "'") == 0;
    }

private:
    std::vector<std::string> myCases;
};

} // namespace kvtest
