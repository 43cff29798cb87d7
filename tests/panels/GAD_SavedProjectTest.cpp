// A project in the form the save path writes, loaded into a fresh director
// as the player loads a synth, against the same networks built by
// commands: every node kind the synths of the gallery use (objects, a
// surface network, wave, export and math channel operators, every panel
// gadget, a composite network) with flags, exports, parameters, channels
// and panel settings. The two must agree node by node: the flags, every
// parameter at two times, what each node cooks, and the parameters that
// exports drive.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "gu/GU_Detail.h"
#include "img/IMG_Raster.h"
#include "math/UT_Matrix4.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Node.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_String.h"

namespace {

// One parameter setting, used twice: savedMembers() writes it into a .parm member and commands()
// turns it into an opparm line. The number of values decides how many components either form sets.
struct Parm {
    const char *token;
    std::vector<std::string> values; // one per component, as typed
};

// One node of the test project. Both the saved form and the command form are generated from the
// same row, so a node added here is covered on both sides without further code.
struct Row {
    // Member names are this path plus an extension, while commands and findNode() need the slash
    // put back in front.
    const char *path; // below the root, without the leading slash
    const char *type;
    std::vector<Parm> parms;
    std::vector<std::string> inputs; // siblings, by input index
    // The saved name must be a key of the letters table in commands(), because the lookup there
    // uses at() and throws for an unknown name.
    std::vector<std::pair<const char *, const char *>> flags; // saved name, on/off
    // The expression is put between double quotes in the .chn text and between single quotes in
    // the chkey line, with no escaping, so it can hold neither kind of quote.
    std::vector<std::pair<const char *, const char *>> channels; // name, expression
};

// The nodes of the gallery's synths and of the default synth.
const std::vector<Row> &gallery()
{
    // A parent must stand before its children, since commands() adds nodes in this order and
    // enters the parent network first. The top networks obj, ch and comp have no rows and must
    // already exist in the director. Inputs may name any sibling, because wiring happens in a
    // second pass.
    static const std::vector<Row> rows = {
        {"obj/geo1", "geo", {}, {}, {{"display", "on"}}, {}},
        {"obj/geo1/box1", "box", {{"size", {"1", "2", "3"}}}, {}, {}, {}},
        {"obj/geo1/xform1", "xform", {{"s", {"2", "1", "0.5"}}}, {"box1"},
         {{"display", "on"}, {"render", "on"}}, {{"ty", "$T * 2"}}},
        {"obj/cam1", "cam",
         {{"t", {"4.5", "2.2", "9.5"}}, {"r", {"-12.05", "22.83", "0"}}, {"res", {"640", "480"}}},
         {}, {{"display", "off"}}, {}},
        {"obj/light1", "light", {{"t", {"2", "4", "6"}}}, {}, {}, {{"rx", "$T * 30"}}},
        {"ch/panel", "ch", {}, {}, {{"display", "on"}, {"render", "on"}}, {}},
        {"ch/panel/wave1", "wave",
         {{"period", {"1.7"}}, {"amp", {"2"}}, {"offset", {"0.5"}}, {"channelname", {"tx"}}},
         {}, {}, {}},
        {"ch/panel/export1", "export", {}, {"wave1"}, {{"export", "on"}}, {}},
        {"ch/panel/math1", "math", {}, {"wave1"}, {{"audio", "on"}}, {}},
        {"ch/panel/s1", "slider",
         {{"title", {"Level"}}, {"size", {"400", "120"}}, {"absoffset", {"off"}},
          {"gadperrow", {"1"}}, {"dir", {"horizontal"}}},
         {}, {}, {}},
        {"ch/panel/b1", "button", {{"title", {""}}, {"size", {"110", "40"}}}, {}, {}, {}},
        {"ch/panel/k1", "knob", {{"size", {"400", "110"}}, {"gadperrow", {"4"}}}, {}, {}, {}},
        {"ch/panel/m1", "menu", {{"size", {"300", "40"}}, {"menuitems", {"red green blue"}}},
         {}, {}, {}},
        {"ch/panel/f1", "folder",
         {{"size", {"420", "160"}}, {"foldertxt", {"Sliders Buttons"}}}, {"s1", "b1"}, {}, {}},
        {"ch/panel/v1", "viewer", {{"size", {"200", "150"}}, {"camera", {"cam1"}}}, {}, {}, {}},
        {"ch/panel/root", "container",
         {{"gadperrow", {"4"}}, {"size", {"640", "350"}}, {"dobkcolor", {"on"}},
          {"bkcolor", {"0.8", "0.3", "0.3"}}},
         {"f1", "k1", "m1", "v1"}, {}, {}},
        {"comp/img", "comp", {}, {}, {{"display", "on"}, {"render", "on"}}, {}},
        {"comp/img/ramp1", "ramp", {}, {}, {{"display", "off"}, {"render", "off"}}, {}},
        {"comp/img/bright1", "bright", {{"bright", {"0.5"}}}, {"ramp1"},
         {{"display", "on"}, {"render", "on"}}, {}},
    };
    return rows;
}

// Decides whether a value is written bare or in quotes in the .parm text. The whole word must
// parse: "1.7" and "-12.05" are numbers, while "on" and "red green blue" are not.
bool isNumber(const std::string &w)
{
    // For an empty word strtod consumes nothing and leaves end on the terminator, so the test
    // below would take it for a number and write no value at all.
    if (w.empty())
        return false;
    char *end = nullptr;
    std::strtod(w.c_str(), &end);
    // end points at the first character strtod did not use, so anything but the terminator means
    // trailing text or no number.
    return end && *end == 0;
}

// "obj/geo1/box1" gives "obj/geo1", and "obj/geo1" gives "obj". Without a slash, rfind returns
// npos and the whole path comes back.
std::string parentOf(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

// "obj/geo1/box1" gives "box1". Without a slash, npos + 1 wraps to 0, so the whole path is the
// name.
std::string nameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

// The project's members as the save path writes them: for every node its
// type, its inputs and flags, its parameters and its channels.
std::vector<std::pair<std::string, std::string>> savedMembers()
{
    std::vector<std::pair<std::string, std::string>> m;
    for (const Row &r : gallery()) {
        const std::string p = r.path;
        m.push_back({p + ".init", std::string("type = ") + r.type + "\n"});
        // A row with neither inputs nor flags, such as box1, gets no .def member; the .parm and
        // .chn members are likewise left out when empty.
        if (!r.inputs.empty() || !r.flags.empty()) {
            std::string def;
            if (!r.inputs.empty()) {
                def += "inputs\n{\n";
                // Each line holds the input index, a tab and the sibling's name, so f1 gets "0 s1"
                // and "1 b1".
                for (size_t i = 0; i < r.inputs.size(); i++)
                    def += std::to_string(i) + "\t" + r.inputs[i] + "\n";
                def += "}\n";
            }
            if (!r.flags.empty()) {
                // All flags share one line as name and state pairs, for instance "flags = display
                // on render on".
                def += "flags =";
                for (const auto &f : r.flags)
                    def += std::string(" ") + f.first + " " + f.second;
                def += "\n";
            }
            m.push_back({p + ".def", def + "end\n"});
        }
        if (!r.parms.empty()) {
            std::string parm = "{\n";
            // One line per parameter with its components in parentheses: box1 gives size ( 1 2 3
            // ), and m1 gives menuitems ( "red green blue" ), where the quotes keep the three
            // words one value.
            for (const Parm &q : r.parms) {
                parm += std::string("    ") + q.token + "\t(";
                for (const std::string &v : q.values)
                    parm += " " + (isNumber(v) ? v : "\"" + v + "\"");
                parm += " )\n";
            }
            m.push_back({p + ".parm", parm + "}\n"});
        }
        if (!r.channels.empty()) {
            std::string chn = "{\n";
            // The expression sits on a single segment of length 0, the counterpart of the one key
            // that commands() sets at time 0.
            for (const auto &c : r.channels)
                chn += std::string("    channel ") + c.first +
                       "\n    {\n      segment { length = 0 expr = \"" + c.second +
                       "\" }\n    }\n";
            m.push_back({p + ".chn", chn + "}\n"});
        }
    }
    return m;
}

// The same networks as commands.
std::vector<std::string> commands()
{
    // Maps the saved flag names to the option letters of opset. They are the same letters
    // describe() reads back through getFlag(); note that export is 'o'.
    static const std::map<std::string, char> letters = {
        {"display", 'd'}, {"render", 'r'}, {"template", 't'},
        {"bypass", 'b'},  {"audio", 'a'},  {"export", 'o'}};
    std::vector<std::string> c;
    // All nodes are added before anything is wired or set, so that a later line can name any node
    // of the table.
    for (const Row &r : gallery())
        c.push_back("opcf /" + parentOf(r.path) + "; opadd " + r.type + " " + nameOf(r.path));
    for (const Row &r : gallery()) {
        const std::string p = std::string("/") + r.path;
        // For f1 this gives "opcf /ch/panel; opwire s1 -0 f1" and then the same with b1 and -1.
        // The opcf is needed because the names are relative to the parent network.
        for (size_t i = 0; i < r.inputs.size(); i++)
            c.push_back("opcf /" + parentOf(r.path) + "; opwire " + r.inputs[i] + " -" +
                        std::to_string(i) + " " + nameOf(r.path));
        for (const Parm &q : r.parms) {
            std::string line = "opparm " + p + " " + q.token;
            // Each component is quoted on its own, so a value with spaces stays one argument and a
            // vector remains several.
            for (const std::string &v : q.values)
                line += " '" + v + "'";
            c.push_back(line);
        }
        // The channel has to exist before a key can be put on it, so chadd comes first. xform1
        // ends with '$T * 2' keyed on /obj/geo1/xform1/ty.
        for (const auto &ch : r.channels) {
            c.push_back("chadd " + p + " " + ch.first);
            c.push_back(std::string("chkey -t 0 -F '") + ch.second + "' " + p + "/" + ch.first);
        }
        // Flags come last within a row, so export1 already has its wire from wave1 when its export
        // flag goes on.
        for (const auto &f : r.flags)
            c.push_back(std::string("opset -") + letters.at(f.first) + " " + f.second + " " + p);
    }
    return c;
}

// Two times are needed to tell a live expression from a constant: with $T * 2, ty is 0.5 at the
// first and 1.5 at the second.
const float theTimes[] = {0.25f, 0.75f};

// What a node shows of itself at the times above: its type, flags, every
// parameter and what it cooks.
std::vector<std::string> describe(OP_Director &d, OP_Node *n)
{
    std::vector<std::string> lines;
    char buf[64];
    // Six significant digits make the values comparable as text and hide differences in the last
    // bits. The shared buffer is safe to reuse because each call returns its own string.
    auto num = [&buf](double v) {
        std::snprintf(buf, sizeof buf, "%.6g", v);
        return std::string(buf);
    };
    lines.push_back(std::string("type ") + n->getOperator()->getName().buffer());
    std::string flags = "flags";
    for (char f : std::string("drtbao"))
        flags += std::string(" ") + f + std::to_string(n->getFlag(f));
    lines.push_back(flags);
    for (float t : theTimes) {
        // The time is set on the command manager as well as passed to each evaluation below, so
        // whatever reads the manager's time sees the same t. It stays at the last time on return.
        d.getCommandManager()->setEvaluateTime(t);
        const std::string at = " @" + num(t);
        if (PRM_ParmList *list = n->getParmList()) {
            for (int i = 0; i < list->getEntries(); i++) {
                PRM_Parm *p = list->getParmPtr(i);
                const PRM_Template *tp = p->getTemplate();
                // The type word is masked down to its class, which picks the evaluation call. A
                // parameter of any other class still gets a line, with its token and the time but
                // no values.
                const unsigned cls = tp->getType() & PRM_TYPE_CLASS_MASK;
                std::string line = std::string("parm ") + p->getToken() + at;
                for (int k = 0; k < tp->getVectorSize(); k++) {
                    if (cls == PRM_TYPE_STRING) {
                        UT_String s;
                        p->evalString(t, s, k, 1);
                        line += std::string(" '") + (s.buffer() ? s.buffer() : "") + "'";
                    } else if (cls == PRM_TYPE_FLOAT) {
                        float v = 0;
                        p->evalFloat(t, v, k);
                        line += " " + num(v);
                    } else if (cls == PRM_TYPE_ORDINAL) {
                        int v = 0;
                        p->evalInt(t, v, k);
                        line += " " + std::to_string(v);
                    }
                }
                lines.push_back(line);
            }
        }
        OP_Context ctx(t);
        // At most one of these branches runs. A node of none of the four kinds is described by its
        // type, flags and parameters alone.
        if (auto *chop = dynamic_cast<CHOP_Node *>(n)) {
            const CL_Clip *clip = chop->getCookedClip(&ctx);
            std::string line = "clip" + at;
            // Without a clip the line is still pushed, so a node that cooks on one side only shows
            // up as differing text instead of a differing line count.
            if (clip) {
                line += " rate " + num(clip->getRate()) + " start " + num(clip->getStart()) +
                        " length " + std::to_string(clip->getTrackLength());
                for (int k = 0; k < clip->getNumTracks(); k++) {
                    const CL_Track *tr = clip->getTrack(k);
                    line += std::string(" ") + tr->getName() + ":";
                    // Takes at most eight samples spread over the track: a length of 100 gives a
                    // step of 13 and samples 0 to 91. The added 1 keeps the step from being 0 on
                    // tracks shorter than eight.
                    for (int s = 0; s < tr->getLength(); s += 1 + tr->getLength() / 8)
                        line += " " + num(tr->getData()[s]);
                }
            }
            lines.push_back(line);
        } else if (auto *sop = dynamic_cast<SOP_Node *>(n)) {
            const GU_Detail *g = sop->getCookedGeo(ctx);
            std::string line = "geometry" + at;
            if (g) {
                // The sum of all positions stands in for the points themselves. It reacts to
                // scaling and moving, but not to the order of the points.
                double sum[3] = {0, 0, 0};
                for (unsigned i = 0; i < g->numPoints(); i++)
                    for (int k = 0; k < 3; k++)
                        sum[k] += g->point(i)->getPos()(k);
                line += " points " + std::to_string(g->numPoints()) + " primitives " +
                        std::to_string(g->numPrimitives()) + " sum " + num(sum[0]) + " " +
                        num(sum[1]) + " " + num(sum[2]);
            }
            lines.push_back(line);
        } else if (auto *obj = dynamic_cast<OBJ_Node *>(n)) {
            const UT_DMatrix4 &m = obj->getWorldTransform(ctx);
            std::string line = "world" + at;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    line += " " + num(m(r, c));
            lines.push_back(line);
        } else if (auto *cop = dynamic_cast<COP_Node *>(n)) {
            // Images need a request of their own with a data type and a size; 16 by 8 keeps the
            // cook small. The same context must go to cook() and findCachedData(), so that the
            // raster found is the one just cooked.
            OP_Context image(t);
            image.type = OP_DATA_IMAGE;
            image.xres = 16;
            image.yres = 8;
            std::string line = "image" + at;
            if (cop->cook(image)) {
                if (auto *r = static_cast<IMG_Raster *>(cop->findCachedData(image))) {
                    line += " " + std::to_string(r->getXres()) + "x" +
                            std::to_string(r->getYres());
                    // On a 16 by 8 raster this reads rows 0, 3 and 6 at columns 0, 5, 10 and 15,
                    // twelve pixels in all.
                    for (int y = 0; y < r->getYres(); y += 3)
                        for (int x = 0; x < r->getXres(); x += 5) {
                            const UT_RGBA *p = r->getPixel(short(x), short(y));
                            if (p)
                                line += " " + std::to_string(p->r) + "," + std::to_string(p->g) +
                                        "," + std::to_string(p->b) + "," + std::to_string(p->a);
                        }
                }
            }
            lines.push_back(line);
        }
    }
    return lines;
}

class GAD_SavedProjectTest : public kvtest::WiredTree {
protected:
    using Shown = std::map<std::string, std::vector<std::string>>;

    // Keyed by row path and filled for every row, so the at() lookups in the test cannot fail.
    Shown describeAll()
    {
        Shown shown;
        for (const Row &r : gallery()) {
            OP_Node *n = director->findNode((std::string("/") + r.path).c_str());
            // A found node yields at least its type and flags lines, so a node missing on one side
            // only fails the size check.
            shown[r.path] = n ? describe(*director, n) : std::vector<std::string>{"missing"};
        }
        return shown;
    }
    // The value the export of wave1's "tx" gives /obj/geo1's translate x.
    float exported(float t)
    {
        director->getCommandManager()->setEvaluateTime(t);
        OP_Node *geo = director->findNode("/obj/geo1");
        // Without the node both times return the same -1e9, which makes the test's check for a
        // changing value fail.
        return geo ? geo->evalFloat("t", 0, t) : -1e9f;
    }
    // Starts again with a new director, as the player does for a synth.
    void freshDirector()
    {
        // Pointers taken from the old director, including its command manager, must not be used
        // after this call. The test keeps only strings and floats across it.
        WiredTree::TearDown();
        WiredTree::SetUp();
    }
};

TEST_F(GAD_SavedProjectTest, LoadedProjectBehavesAsTheOneBuiltByCommands)
{
    // The lines run as a synth's, like the project that is loaded: its
    // parameters read the install's variables as they are written.
    CMD_Manager *cmd = director->getCommandManager();
    Shown built;
    {
        CMD_TrustScope synth(*cmd, CMD_SYNTH);
        for (const std::string &line : commands()) {
            // Fresh streams for each line tie any error text to the command that caused it, and
            // the assert stops there because later lines build on earlier ones.
            std::ostringstream out, err;
            cmd->execute(line.c_str(), 0, &out, &err, 1);
            ASSERT_EQ(err.str(), "") << line;
        }
        built = describeAll();
    }
    // Has to be read before freshDirector() replaces the network these values come from.
    const float builtExport[2] = {exported(0.25f), exported(0.75f)};
    // The command path's export moves the target off its stored 0, with time.
    EXPECT_NE(builtExport[0], builtExport[1]);

    freshDirector();
    std::istringstream archive(optest::writeArchive(savedMembers()));
    const int severity = director->load(archive, 0, 0, nullptr, 0);
    // The messages are collected before the assert so that a failed load reports its reason.
    // Severities below 2 are let through.
    UT_String messages;
    director->getErrorManager().getErrorMessages(messages);
    ASSERT_LT(severity, 2) << (messages.buffer() ? messages.buffer() : "");
    const Shown loaded = describeAll();

    for (const Row &r : gallery()) {
        SCOPED_TRACE(r.path);
        const std::vector<std::string> &a = built.at(r.path), &b = loaded.at(r.path);
        // Equal sizes are asserted first because the loop indexes both lists by the length of a.
        // The single lines use EXPECT, so every differing one is reported.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_EQ(b[i], a[i]);
    }
    // The stored export flag drives its target as the command does.
    EXPECT_FLOAT_EQ(exported(0.25f), builtExport[0]);
    // Compared as floats to within a few units in the last place, which is stricter than the six
    // digits of the text lines.
    EXPECT_FLOAT_EQ(exported(0.75f), builtExport[1]);
}

} // namespace
