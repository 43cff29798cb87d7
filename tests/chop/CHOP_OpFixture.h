// The fixture of channel operator tests that build their networks as a
// synth does: nodes added, set and wired by commands in /ch/ch1 ("opadd",
// "opparm", "opwire"), inputs read by File operators from clip files
// written into a scratch folder (so inputs hold exactly the samples a test
// wants), expression channels, and cooks pulled at a time, whole or slice
// by slice as the player cooks them. Also a check of a type's parameter
// layout against a table, and the runs of the Python references.
#pragma once

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "input/UT_PlayState.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"

namespace kvtest {

// Runs the reference script tests/chop/<script> on a file of text written
// into dir; its exit status (0 when every check held) and what it printed.
inline int runChopReference(ScratchDir &dir, const std::string &script,
                            const std::string &text, std::string *report = nullptr)
{
    const std::string path = dir.file(script + ".in");
    if (!writeFile(path, text))
        return -1;
    return runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/chop/" + script + "' '" +
                          path + "'",
                      report);
}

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
    // Runs command lines in the network, one at a time; the error text.
    std::string runErrors(const std::string &lines)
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
    // Runs command lines; each must say nothing on the error stream.
    void run(const std::string &lines) { EXPECT_EQ(runErrors(lines), "") << lines; }
    // A File node called name reading a text clip of the given tracks
    // (each one row of samples, all the same length) at rate from sample
    // start; triples lists rotation triples (x, y, z track indices, order
    // xyz).
    void source(const std::string &name, const std::vector<std::string> &tracks,
                const std::vector<std::vector<float>> &data, float rate = 30,
                float start = 0, const std::vector<std::array<int, 3>> &triples = {})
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
        if (!triples.empty()) {
            out << "quaternions = xyz " << triples.size();
            for (const auto &t : triples)
                out << " " << t[0] << " " << t[1] << " " << t[2];
            out << "\n";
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
    // Adds count nodes, named prefix0, prefix1 ..., by the command lines
    // add(name) gives, and cooks each with extra bytes of the memory budget
    // left. A node that cooks is shown to kept (what it keeps between
    // cooks) and cooked once more, which must take nothing more. Answers
    // how many cooked; what they hold stays within the limit.
    int cookWithinBudget(int64_t extra, int count, const std::string &prefix,
                         const std::function<std::string(const std::string &)> &add,
                         const std::function<void(CHOP_Node *)> &kept)
    {
        const int64_t saved = UT_MemoryBudget::getLimit();
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + extra);
        int cooked = 0;
        for (int i = 0; i < count; i++) {
            const std::string name = prefix + std::to_string(i);
            run(add(name));
            if (!cook(name))
                continue;
            cooked++;
            kept(node(name));
            node(name)->forceCook();
            EXPECT_NE(cook(name), nullptr) << errors(name);
        }
        EXPECT_LE(UT_MemoryBudget::getHeld(), UT_MemoryBudget::getLimit());
        UT_MemoryBudget::setLimit(saved);
        return cooked;
    }
    static std::vector<float> samples(const CL_Track *t)
    {
        return t ? std::vector<float>(t->getData(), t->getData() + t->getLength())
                 : std::vector<float>();
    }
    static std::vector<float> samples(const CL_Clip *clip, int track)
    {
        return samples(clip ? clip->getTrack(track) : nullptr);
    }
    static std::vector<float> samples(const CL_Clip *clip, const char *track)
    {
        return samples(clip ? clip->getTrack(track) : nullptr);
    }
    static std::vector<std::string> names(const CL_Clip *clip)
    {
        std::vector<std::string> v;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            v.push_back(clip->getTrack(i)->getName());
        return v;
    }
    // Cooks name time-sliced at 30 frames a second, one frame after another
    // from frame 1 to frames, while playing; each track's samples (in track
    // order) by absolute index from sample 0, the slices put together, and
    // fill where no slice gave a sample.
    std::vector<std::pair<std::string, std::vector<float>>>
    cookSlicedTracks(const std::string &name, int frames, float fill)
    {
        std::vector<std::pair<std::string, std::vector<float>>> got;
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, frames / 30.0f + 1);
        m->setFramesPerSecond(30);
        run("opparm " + name + " timeslice 1");
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f = 1; f <= frames; f++) {
            const float t = (f - 1) / 30.0f;
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            const CL_Clip *clip = cook(name, t);
            if (!clip)
                break;
            // Playing one frame at a time, each cook holds one slice.
            EXPECT_LE(clip->getTrackLength(), 2) << "frame " << f;
            for (int i = 0; i < clip->getNumTracks(); i++) {
                const CL_Track *tr = clip->getTrack(i);
                if ((int)got.size() <= i)
                    got.emplace_back(tr->getName(), std::vector<float>());
                std::vector<float> &v = got[(size_t)i].second;
                for (int k = 0; k < tr->getLength(); k++) {
                    const int at = (int)std::lround(clip->getStart()) + k;
                    if (at < 0)
                        continue;
                    if ((int)v.size() <= at)
                        v.resize((size_t)at + 1, fill);
                    v[(size_t)at] = (*tr)(k);
                }
            }
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        run("opparm " + name + " timeslice 0");
        return got;
    }
    // The sliced cook's tracks by name; samples no slice gave are NaN.
    std::map<std::string, std::vector<float>> cookSliced(const std::string &name, int frames)
    {
        std::map<std::string, std::vector<float>> got;
        for (auto &t : cookSlicedTracks(name, frames, NAN))
            got[t.first] = std::move(t.second);
        return got;
    }
    // The sliced cook's track by index; samples no slice gave are 0.
    std::vector<float> sliced(const std::string &name, int frames, int track = 0)
    {
        auto got = cookSlicedTracks(name, frames, 0.0f);
        return track < (int)got.size() ? got[(size_t)track].second : std::vector<float>();
    }
    // Cooks name (already time-sliced) at 30 frames a second, frames 1 to
    // frames while playing, each frame under the cook budget's limit of
    // evaluations; true when some frame's cook was refused. No frame may
    // count more than the limit; the budget's own limits are put back after.
    bool slicedCookRefused(const std::string &name, int frames, int64_t evaluations)
    {
        UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
        const int64_t savedEvaluations = frame.getEvaluationLimit();
        const double savedSeconds = frame.getSecondsLimit();
        frame.setLimits(evaluations, 0.0);
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, frames / 30.0f + 1);
        m->setFramesPerSecond(30);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        bool refused = false;
        for (int f = 1; f <= frames; f++) {
            const float t = (f - 1) / 30.0f;
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame(float(f));
            frame.start(t);
            refused = !cook(name, t) || refused;
            EXPECT_LE(frame.getEvaluations(), evaluations) << "frame " << f;
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        frame.setLimits(savedEvaluations, savedSeconds);
        frame.start(0.0);
        return refused;
    }
    // The text of a node's errors and warnings.
    std::string errors(const std::string &name)
    {
        UT_String text;
        if (CHOP_Node *n = node(name))
            n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    // One line of a reference script's input: head, then the input and
    // the output samples, separated by '|'.
    static std::string referenceLine(const std::string &head, const std::vector<float> &in,
                                     const std::vector<float> &out)
    {
        std::ostringstream os;
        os.precision(9);
        os << head << "|";
        for (float v : in)
            os << v << " ";
        os << "|";
        for (float v : out)
            os << v << " ";
        return os.str() + "\n";
    }
    // Runs a reference script of tests/chop on a file of lines.
    int reference(const std::string &script, const std::string &lines, std::string *report)
    {
        return runChopReference(dir, script, lines, report);
    }

    ScratchDir dir;
    OP_Network *net = nullptr;
};

// One parameter of a layout table, as a saved synth stores it: token, type
// word, components (0: not checked), defaults of the first components
// (numbers or text, separated by ','), menu item tokens separated by ';'
// (empty without a static menu; null: not checked). Labels are left to the
// type's table: they are not part of the stored form.
struct ChopParmRow {
    const char *token;
    unsigned type;
    int size;
    const char *defaults;
    const char *menu;
};

inline std::string chopMenuItems(const PRM_Template &t)
{
    std::string got;
    if (PRM_ChoiceList *m = t.getChoiceListPtr())
        if (const PRM_Name *items = m->getItems())
            for (int i = 0; items[i].getToken(); i++)
                got += std::string(i ? ";" : "") + items[i].getToken();
    return got;
}

// The parameters of t and its pages against pages (parameters on each) and
// rows; the common page of nine must follow them.
inline void expectChopLayout(const PRM_Template *t, const std::vector<int> &pages,
                             const std::vector<ChopParmRow> &rows)
{
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t[0].getType(), (unsigned)PRM_WORD_SWITCHER);
    std::vector<int> gotPages;
    for (int i = 0; i < t[0].getVectorSize(); i++) {
        const PRM_Default *d = t[0].getDefault(i);
        gotPages.push_back(d ? (int)d->getFloat() : 0);
    }
    std::vector<int> wantPages = pages;
    wantPages.push_back(9);
    EXPECT_EQ(gotPages, wantPages);
    for (size_t i = 0; i < rows.size(); i++) {
        const ChopParmRow &r = rows[i];
        const PRM_Template &p = t[i + 1];
        SCOPED_TRACE(r.token);
        ASSERT_NE(p.getType(), 0u) << "missing " << r.token;
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_EQ(p.getType(), r.type);
        if (r.size > 0) {
            EXPECT_EQ(p.getVectorSize(), r.size);
        }
        // Each listed default: text for text parameters and words, a
        // number otherwise.
        const bool isText = p.getValueClass() == (PRM_WORD_STRING & PRM_TYPE_CLASS_MASK);
        std::istringstream items(r.defaults ? r.defaults : "");
        std::string item;
        for (int k = 0; std::getline(items, item, ','); k++) {
            const PRM_Default *d = p.getDefault(k);
            char *end = nullptr;
            const float want = std::strtof(item.c_str(), &end);
            if (!isText && !item.empty() && end && *end == '\0') {
                EXPECT_FLOAT_EQ(d ? d->getFloat() : 0.0f, want) << "default " << k;
            } else {
                EXPECT_EQ(d && d->getString() ? d->getString() : "", item) << "default " << k;
            }
        }
        if (r.menu) {
            EXPECT_EQ(chopMenuItems(p), r.menu);
        }
    }
    const size_t common = rows.size() + 1;
    EXPECT_STREQ(t[common].getToken(), "scope");
    EXPECT_EQ(t[common + 9].getType(), 0u);
}

// The same for the registered channel operator type called type.
inline void expectChopLayout(const char *type, const std::vector<int> &pages,
                             const std::vector<ChopParmRow> &rows)
{
    SCOPED_TRACE(type);
    OP_OperatorType *op = CHOPNET_Node::getChildTable()->getOperatorType(type);
    ASSERT_NE(op, nullptr);
    expectChopLayout(op->getTemplates(), pages, rows);
}

// Cases for a JSON reference script of tests/chop (chop_timing_ref.py
// unless check names another): each a JSON object of the inputs and
// parameters, and what the operator gave.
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
    // A JSON list of texts (names without quotes or backslashes).
    static std::string list(const std::vector<std::string> &v)
    {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); i++)
            s += (i ? ",\"" : "\"") + v[i] + "\"";
        return s + "]";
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
    bool check(ScratchDir &dir, const std::string &script = "chop_timing_ref.py",
               std::string *report = nullptr)
    {
        if (!haveProgram("/usr/bin/python3"))
            return true;
        std::string text = "[";
        for (size_t i = 0; i < myCases.size(); i++)
            text += (i ? ",\n" : "") + myCases[i];
        text += "]\n";
        return runChopReference(dir, script, text, report) == 0;
    }

private:
    std::vector<std::string> myCases;
};

} // namespace kvtest
