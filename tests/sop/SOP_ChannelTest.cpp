// The channel operator: its parameter layout, static and animated writes
// from Wave CHOPs of a "/ch" network against numpy (channel_ref.py), the
// attribute scope's targets and messages, groups, and a loaded project.
#include "sop/SOP_Channel.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_AttribDict.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace {

// Points along x with a float "org" and an integer "iorg" attribute and
// the point group "even".
class ChanGeo : public SOP_Node {
public:
    using SOP_Node::SOP_Node;
    // Builds the same points on each cook from count and orgValue. Attributes and groups come
    // first, because the loop below writes through their offsets and fills the groups while
    // appending.
    int cookGeometry(OP_Context &) override
    {
        // The output detail is the node's own: emptied, not replaced (a new
        // one is made only for a borrowed output).
        gdp->clear();
        // One float serves as the default of both attributes: the bits of 0.0f are all zero, so
        // the integer attribute also starts at 0.
        const float zero = 0;
        gdp->pointAttribs().addAttribute("org", 4, GB_ATTRIB_FLOAT, &zero);
        gdp->pointAttribs().addAttribute("iorg", 4, GB_ATTRIB_INT, &zero);
        // An offset locates the attribute inside a point's data block. Both are read once, after
        // the two attributes exist, then used for all the points.
        const int org = gdp->pointAttribs().offsetOf(gdp->pointAttribs().find("org", GB_ATTRIB_FLOAT));
        const int iorg = gdp->pointAttribs().offsetOf(gdp->pointAttribs().find("iorg", GB_ATTRIB_INT));
        // With ten points "even" holds points 0, 2, 4, 6 and 8, and "first" holds point 0 alone,
        // so "first" is a subset of "even".
        GB_PointGroup *even = gdp->pointGroups().newGroup("even", 0);
        GB_PointGroup *first = gdp->pointGroups().newGroup("first", 0);
        for (int i = 0; i < count; i++) {
            GEO_Point *p = gdp->appendPoint();
            // x differs from point to point while y and z are constants that the test channels do
            // not produce at these points, so a component left alone can be told from a written
            // one.
            p->getPos() = UT_Vector4(float(i), -1, -2, 1);
            *p->getData().floatAt(org) = orgValue;
            *p->getData().intAt(iorg) = 3;
            if (i % 2 == 0)
                even->add(p);
            if (i == 0)
                first->add(p);
        }
        return 0;
    }
    // Marks the node changed, so that the next request cooks it again.
    void touch() { opChanged(OP_PARM_CHANGED, 0); }
    // Changing this, or orgValue, does not mark the node by itself: call touch() afterwards, or
    // the next request may return the geometry of the last cook.
    int count = 10;
    // The fraction matters: as an organizing value 3.6 must select channel 4, so the operator has
    // to round it. Truncation would give 3, the channel that "iorg" selects.
    float orgValue = 3.6f;
};

// The tokens of menu items up to the end item.
std::vector<std::string> SopListed(const PRM_Name *items)
{
    // A null item array gives an empty list. Otherwise the walk ends at the first item with a null
    // token, so the array must have such an end item.
    std::vector<std::string> out;
    for (int i = 0; items && items[i].getToken(); i++)
        out.push_back(items[i].getToken());
    return out;
}

// Joins the node's current messages into one string, empty when there are none. They come from the
// last cook, so ask for the geometry first.
std::string errors(OP_Node *n)
{
    UT_String s;
    n->getErrorManager().getErrorMessages(s);
    return s.buffer() ? s.buffer() : "";
}

// Fixture with three Wave CHOPs in /ch/ch1 and a ChanGeo node in /obj/geo1. Tests make operators
// with channel(), cook them, and compare against clip(), which holds the raw samples, or
// reference(), which passes those samples to the Python script.
class SOP_ChannelTest : public kvtest::WiredTree {
protected:
    // Registers the "changeo" type, which SetUp() needs for its points node. If the table already
    // holds the type, it returns early, so that it is not added twice.
    void addTestFamilies() override
    {
        OP_OperatorTable *t = SOPgetOperatorTable();
        if (t->getOperatorType("changeo"))
            return;
        // The factory lambda captures nothing and builds a ChanGeo. The null template and variable
        // pointers mean that the type brings no parameters or local variables of its own.
        kvtest::addTestType(t, new OP_OperatorType(
            "changeo", "Channel test geometry",
            [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
                return new ChanGeo(net, name, type);
            },
            static_cast<PRM_Template *>(nullptr), 0, 0,
            static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
    }
    // The order matters: the base class provides director and objects, ch1 must exist before
    // wave() changes into it, and geo1 must exist before the points node is created inside it.
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        ASSERT_NE(ch->createNode("ch", "ch1"), nullptr);
        // tx, ty, tz: 100 samples of 100 c + i; ty0 .. ty9: 10 c + i; v:
        // 2.7 then -2.7.
        wave("xyz", "t[xyz]", "$C * 100 + $I", 99);
        // Ten channels, with C running from 0 to 9. For example, ty7 at sample 15 is 7 * 10 + 15 =
        // 85.
        wave("per", "ty[0-9]", "$C * 10 + $I", 99);
        // Two samples, I = 0 and I = 1: 2.7, then 2.7 - 5.4 = -2.7. The two signs show how integer
        // conversion treats negative values.
        wave("ints", "v", "2.7 - 5.4 * $I", 1);
        geo1 = static_cast<OP_Network *>(objects->createNode("geo", "geo1"));
        ASSERT_NE(geo1, nullptr);
        // The cast gives null both when creation fails and when the node is of another class, so
        // the one assertion below covers both.
        input = dynamic_cast<ChanGeo *>(geo1->createNode("changeo", "points"));
        ASSERT_NE(input, nullptr);
    }
    // Executes one command line and returns what it wrote to the error stream. Its normal output
    // is dropped.
    std::string run(const std::string &line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        return err.str();
    }
    // Builds a wave CHOP by script commands. The node must exist before its parameters are set,
    // and the "exprs" channel before it gets a key. The end sample is included, so start 0 and end
    // 99 give 100 samples.
    void wave(const std::string &name, const std::string &channels, const std::string &expr,
              int end)
    {
        run("opcf /ch/ch1");
        run("opadd wave " + name);
        run("opparm " + name + " units samples wavetype expr channelname '" + channels +
            "' start 0 end " + std::to_string(end) + " rate 30");
        run("chadd /ch/ch1/" + name + " exprs");
        run("chkey -t 0 -F '" + expr + "' /ch/ch1/" + name + "/exprs");
    }
    // Makes a new operator on each call, wired to the shared points node. Parameters not named in
    // strings keep their defaults, so with no strings the scopes are "t[xyz]" and "P". Operators
    // made earlier in a test stay in geo1.
    SOP_Node *channel(const std::string &chop,
                      const std::vector<std::pair<const char *, const char *>> &strings = {},
                      int method = SOP_CHANNEL_STATIC, int mapping = SOP_CHANNEL_ONE_TO_ONE)
    {
        auto *c = static_cast<SOP_Node *>(geo1->createNode("channel"));
        c->setInput(0, input);
        c->setString(UT_String("ch1"), "netmenu", 0, 0.0f);
        c->setString(UT_String(chop.c_str()), "chnmenu", 0, 0.0f);
        for (const auto &s : strings)
            c->setString(UT_String(s.second), s.first, 0, 0.0f);
        c->setInt("method", method, 0, 0.0f);
        c->setInt("mapping", mapping, 0, 0.0f);
        return c;
    }
    // Cooks the CHOP at time t and returns its clip, or null if no node has that name. The clip
    // belongs to the node, so callers must not delete it.
    const CL_Clip *clip(const char *chop, float t = 0.0f)
    {
        OP_Context c(t);
        OP_Node *n = director->findNode((std::string("/ch/ch1/") + chop).c_str());
        return n ? static_cast<const CL_Clip *>(n->getCookedData(c)) : nullptr;
    }
    // channel_ref.py's answers for requests over the clip of chop.
    std::vector<std::vector<double>> reference(const char *chop,
                                               const std::vector<std::string> &requests)
    {
        // The script's input is text: a "clip" line with start and rate, one "track" line per
        // channel with all its samples, then the requests. It answers with one row of numbers per
        // request, in the same order. Failures on the way return an empty list, so callers check
        // the size before indexing.
        std::ostringstream in;
        const CL_Clip *c = clip(chop);
        if (!c)
            return {};
        // Nine significant digits are enough to carry a float through text and back unchanged, so
        // the script works on the same samples as the operator.
        in.precision(9);
        in << "clip " << c->getStart() << " " << c->getRate() << "\n";
        for (int i = 0; i < c->getNumTracks(); i++) {
            const CL_Track *t = c->getTrack(i);
            in << "track " << t->getName();
            for (int k = 0; k < t->getLength(); k++)
                in << " " << (*t)(k);
            in << "\n";
        }
        for (const std::string &r : requests)
            in << r << "\n";
        // The directory object must outlive the script run, since the script reads the clip file
        // from it.
        kvtest::ScratchDir dir;
        std::vector<std::vector<double>> out;
        if (!kvtest::writeFile(dir.file("clip.txt"), in.str()))
            return out;
        std::string text;
        if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                   "/tests/sop/channel_ref.py' '" + dir.file("clip.txt") + "'",
                               &text) != 0)
            return out;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // Reading stops at the first word that is not a number, so a line of plain text gives
            // an empty row but still counts as an answer.
            std::istringstream vs(line);
            std::vector<double> row;
            double v;
            while (vs >> v)
                row.push_back(v);
            out.push_back(row);
        }
        return out;
    }
    // Reads component c of a float point attribute. A missing attribute gives -999, a value no
    // test expects, so the comparison fails rather than reading at a bad offset. The component
    // index is not checked.
    static float floatAttr(const GU_Detail *d, unsigned pt, const char *name, int c)
    {
        const GB_Attribute *a = d->pointAttribs().find(name, GB_ATTRIB_FLOAT);
        return a ? d->point(pt)->getData().floatAt(d->pointAttribs().offsetOf(a))[c] : -999.0f;
    }

    OP_Network *geo1 = nullptr;
    ChanGeo *input = nullptr;
    OP_Context ctx{0.0f};
};

TEST_F(SOP_ChannelTest, ParameterLayout)
{
    // Row order is part of the test: row i is compared with template i, so moving or inserting a
    // parameter makes the rows after it fail.
    struct Row {
        const char *token;
        unsigned type;
        const char *def;
        int menuType;  // 0: none
    } rows[] = {
        {"group", 0x3, "", 2},
        {"netmenu", 0x3, "", 0x1001},
        {"chnmenu", 0x3, "", 0x1001},
        {"method", 0x1, "0", 0x1001},
        {"chanscope", 0x3, "t[xyz]", 2},
        {"attscope", 0x3, "P", 2},
        {"organize", 0x3, "", 0},
        {"mapping", 0x1, "0", 0x1001},
    };
    const PRM_Template *t = SOPgetChannelTemplates();
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        const PRM_Default *d = t[i].getDefault(0);
        ASSERT_NE(d, nullptr);
        // String defaults are compared as text, with null counted as empty. Numeric ones are cut
        // to int and turned into text, so that one def column serves both.
        if (r.type == 0x3)
            EXPECT_STREQ(d->getString() ? d->getString() : "", r.def);
        else
            EXPECT_EQ(std::to_string(int(d->getFloat())), r.def);
        const PRM_ChoiceList *menu = t[i].getChoiceListPtr();
        if (r.menuType) {
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->getType(), r.menuType);
        } else {
            EXPECT_EQ(menu, nullptr);
        }
    }
    // The entry after the eight rows must be the end marker with type 0, so a parameter added at
    // the end fails here.
    EXPECT_EQ(t[8].getType(), 0u);
    // Compares addresses: the group parameter must use the shared point group menu itself, not a
    // copy with equal items.
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPpointGroupMenu());
    EXPECT_STREQ(static_cast<const char *>(t[2].getSpareData()), "/ch");
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(t[i].getExtendedType(), i == 2 ? 6 : 0) << i;
    EXPECT_EQ(SopListed(t[3].getChoiceListPtr()->getItems()),
              (std::vector<std::string>{"static", "animated"}));
    EXPECT_EQ(SopListed(t[7].getChoiceListPtr()->getItems()), (std::vector<std::string>{"onetoone",
                                        "scale"}));
    const std::vector<std::string> att = SopListed(t[5].getChoiceListPtr()->getItems());
    ASSERT_EQ(att.size(), 18u);
    EXPECT_EQ(att[0], "P");
    EXPECT_EQ(att[4], "Pw");
    EXPECT_EQ(att[9], "Alpha");
    EXPECT_EQ(att[17], "uv(2)");

    // The generated menus list the networks, the CHOPs and the tracks.
    SOP_Node *c = channel("xyz");
    // Room for sixteen items, end item included, which is more than the menus below need. Each
    // generator call refills the same array from the start.
    PRM_Name items[16];
    // The generators read the node they are given: the CHOP menu depends on its "netmenu" and the
    // channel menu on its "chnmenu", so c must already name ch1 and xyz.
    t[1].getChoiceListPtr()->getGenerator()(c, items, 16, 0, 0);
    EXPECT_EQ(SopListed(items), (std::vector<std::string>{"ch1"}));
    t[2].getChoiceListPtr()->getGenerator()(c, items, 16, 0, 0);
    EXPECT_EQ(SopListed(items), (std::vector<std::string>{"xyz", "per", "ints"}));
    t[4].getChoiceListPtr()->getGenerator()(c, items, 16, 0, 0);
    EXPECT_EQ(SopListed(items), (std::vector<std::string>{"tx", "ty", "tz"}));
    // A menu stops at its capacity, keeping its end item.
    c->setString(UT_String("per"), "chnmenu", 0, 0.0f);
    // Capacity 4 leaves room for three names and the end item, although "per" has ten tracks.
    t[4].getChoiceListPtr()->getGenerator()(c, items, 4, 0, 0);
    EXPECT_EQ(SopListed(items).size(), 3u);
}

TEST_F(SOP_ChannelTest, StaticWritesMatchNumpy)
{
    // The first three requests follow the components of P, so refs[a] is the answer for component
    // a; the fourth is for the scaled mapping. The 10 in each must match the input's point count.
    const auto refs = reference("xyz", {"static tx 10 onetoone", "static ty 10 onetoone",
                                        "static tz 10 onetoone", "static tx 10 scale"});
    ASSERT_EQ(refs.size(), 4u);
    // Defaults: tx, ty, tz into P, one sample per point.
    SOP_Node *c = channel("xyz");
    GU_Detail *d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    ASSERT_EQ(d->numPoints(), 10u);
    // For example, point 3 gets x = 3, y = 103 and z = 203, sample 3 of each channel.
    for (unsigned j = 0; j < 10; j++)
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(d->point(j)->getPos()[a], refs[size_t(a)][j], 1e-4) << j << " " << a;
    // Resampled: 100 samples onto 10 points read samples 0, 10, ..., 90.
    c->setInt("mapping", SOP_CHANNEL_SCALE, 0, 0.0f);
    // The same node is asked again after the parameter change, so this also shows that the change
    // leads to a new cook.
    d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    for (unsigned j = 0; j < 10; j++) {
        EXPECT_NEAR(d->point(j)->getPos().x(), refs[3][j], 1e-4) << j;
        // Checks the reference itself against a closed form: the step is 100 / 10 = 10 samples, so
        // point 3 reads sample 30 of tx, which is 30.
        EXPECT_NEAR(refs[3][j], 10.0 * j, 1e-9);
    }
}

TEST_F(SOP_ChannelTest, AttributeScopes)
{
    // Channels and target components are paired in order, and the surplus decides the warning.
    // "P(1) Cd" offers 1 + 3 = 4 targets for three channels, so an attribute is left over; "P(2)"
    // offers one, so two channels are.
    struct Case {
        const char *what, *chanscope, *attscope;
        int severity;
        const char *message;
    } cases[] = {
        {"P(1) Cd takes four targets", "t[xyz]", "P(1) Cd", UT_SEVERITY_WARNING,
         "Ignoring some attributes."},
        {"more channels than targets", "t[xyz]", "P(2)", UT_SEVERITY_WARNING,
         "Ignoring some channels."},
        {"index past the components", "t[xyz]", "Cd(3)", UT_SEVERITY_ERROR,
         "Invalid index specified for attribute Cd."},
        {"index beyond int", "t[xyz]", "P(99999999999)", UT_SEVERITY_ERROR,
         "Invalid index specified for attribute P."},
        {"bracket not closed", "t[xyz]", "Cd(1", UT_SEVERITY_ERROR,
         "Missing right bracket in Cd."},
        {"channel missing", "tx nosuch", "P(0) P(1)", UT_SEVERITY_ERROR,
         "Channel nosuch not found."},
        // Words split as command arguments: quotes group and are dropped.
        {"quoted words", "t[xyz]", "\"P(1)\" 'Cd(0)'", UT_SEVERITY_WARNING,
         "Ignoring some channels."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SOP_Node *c = channel("xyz", {{"chanscope", k.chanscope}, {"attscope", k.attscope}});
        // Cook first: the severity and the messages checked below are results of this request.
        GU_Detail *d = c->getCookedGeo(ctx);
        EXPECT_EQ(c->getErrorManager().getSeverity(), k.severity) << errors(c);
        EXPECT_NE(errors(c).find(k.message), std::string::npos) << errors(c);
        // An error must yield no geometry. A warning does not stop the cook, as the "P(1) Cd" case
        // after this loop shows.
        if (k.severity >= UT_SEVERITY_ERROR) {
            EXPECT_EQ(d, nullptr);
        }
    }
    // P(1) Cd with three channels: P.y, red and green written, blue left.
    SOP_Node *c = channel("xyz", {{"attscope", "P(1) Cd"}});
    GU_Detail *d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    const CL_Clip *x = clip("xyz");
    ASSERT_NE(x, nullptr);
    // For point 4 this means P.y = 4 from tx, red = 104 from ty and green = 204 from tz.
    // One-to-one copies samples without resampling, so the comparison can be this tight.
    for (unsigned j = 0; j < 10; j++) {
        EXPECT_FLOAT_EQ(d->point(j)->getPos().x(), float(j));  // untouched
        EXPECT_FLOAT_EQ(d->point(j)->getPos().y(), (*x->getTrack("tx"))(int(j)));
        EXPECT_FLOAT_EQ(floatAttr(d, j, "Cd", 0), (*x->getTrack("ty"))(int(j)));
        EXPECT_FLOAT_EQ(floatAttr(d, j, "Cd", 1), (*x->getTrack("tz"))(int(j)));
        EXPECT_FLOAT_EQ(floatAttr(d, j, "Cd", 2), 0.0f);
    }
    // A missing name is made: one float, three for N.
    c = channel("xyz", {{"chanscope", "tx ty tz tx"}, {"attscope", "weight N"}});
    d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    // Sizes are in bytes: 4 is one float and 12 is three.
    EXPECT_EQ(d->pointAttribs().find("weight", GB_ATTRIB_FLOAT)->getSize(), 4);
    EXPECT_EQ(d->pointAttribs().find("N", GB_ATTRIB_FLOAT)->getSize(), 12);
    // "weight" uses up the first channel, so N receives ty, tz and tx: at point 3 that is 103, 203
    // and 3.
    EXPECT_FLOAT_EQ(floatAttr(d, 3, "weight", 0), 3.0f);
    EXPECT_FLOAT_EQ(floatAttr(d, 3, "N", 2), 3.0f);  // tx again
    EXPECT_FLOAT_EQ(floatAttr(d, 3, "N", 0), 103.0f);
    // Pw is the position's weight alone: one target, x, y and z kept.
    c = channel("xyz", {{"chanscope", "tz"}, {"attscope", "Pw"}});
    d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    // One channel for one target leaves nothing over, so not even a warning may appear. Had "Pw"
    // counted as more targets, the surplus would be reported.
    EXPECT_EQ(c->getErrorManager().getSeverity(), UT_SEVERITY_NONE) << errors(c);
    for (unsigned j = 0; j < 10; j++) {
        EXPECT_FLOAT_EQ(d->point(j)->getPos().w(), (*x->getTrack("tz"))(int(j)));
        EXPECT_FLOAT_EQ(d->point(j)->getPos().x(), float(j));
        EXPECT_FLOAT_EQ(d->point(j)->getPos().z(), -2.0f);
    }
    // Integers truncate toward zero.
    c = channel("ints", {{"chanscope", "v"}, {"attscope", "iorg"}});
    d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    // The offset is taken from the cooked detail, whose points are read here, not from the input's
    // detail.
    const int off = d->pointAttribs().offsetOf(d->pointAttribs().find("iorg", GB_ATTRIB_INT));
    EXPECT_EQ(*d->point(0)->getData().intAt(off), 2);
    // Truncating -2.7 gives -2, where rounding down or to the nearest would give -3.
    EXPECT_EQ(*d->point(1)->getData().intAt(off), -2);
}

TEST_F(SOP_ChannelTest, AnimatedPointsReadTheirOwnChannels)
{
    const float t = 0.5f;
    // At 30 samples a second, time 0.5 falls on sample 15, so the answers are 85, 55, 45 and 15
    // for ty7, ty4, ty3 and ty0. The ref numbers in the cases below index this order.
    const auto refs = reference("per", {"animated ty7 0.5", "animated ty4 0.5",
                                        "animated ty3 0.5", "animated ty0 0.5"});
    ASSERT_EQ(refs.size(), 4u);
    OP_Context at(t);
    SOP_Node *c = channel("per", {{"chanscope", "ty"}, {"attscope", "P(1)"}},
                          SOP_CHANNEL_ANIMATED);
    GU_Detail *d = c->getCookedGeo(at);
    ASSERT_NE(d, nullptr) << errors(c);
    // With no organizing attribute the point number completes the channel name: point 7 reads "ty"
    // plus 7.
    EXPECT_NEAR(d->point(7)->getPos().y(), refs[0][0], 1e-4);
    // The result changes with the cook time, so the node must carry this flag for a request at
    // another time to cook it again.
    EXPECT_TRUE(c->flags().timeDependent);
    struct Case {
        const char *organize;
        size_t ref;
    } cases[] = {{"org", 1}, {"iorg", 2}, {"madeup", 3}};
    // Point 7 is read each time, so a new value can come only from the organizing attribute: 3.6
    // rounds to ty4, the integer 3 gives ty3, and a name the input lacks counts as 0 and gives
    // ty0.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.organize);
        c->setString(UT_String(k.organize), "organize", 0, 0.0f);
        d = c->getCookedGeo(at);
        ASSERT_NE(d, nullptr) << errors(c);
        EXPECT_NEAR(d->point(7)->getPos().y(), refs[k.ref][0], 1e-4);
    }
    // An organizing word is parsed as an attribute scope word is: one that
    // does not parse (no closing bracket, an index past the components)
    // reports that word's error, as it would in the attribute scope.
    struct Bad {
        const char *organize, *error;
    } bad[] = {{"Cd(", "Missing right bracket in Cd."},
               {"P(7)", "Invalid index specified for attribute P."}};
    for (const Bad &k : bad) {
        SCOPED_TRACE(k.organize);
        c->setString(UT_String(k.organize), "organize", 0, 0.0f);
        EXPECT_EQ(c->getCookedGeo(at), nullptr);
        EXPECT_EQ(c->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
        EXPECT_NE(errors(c).find(k.error), std::string::npos) << errors(c);
    }
    // A point whose channel is missing: the error names it, and that
    // pair's later points keep their values.
    input->count = 12;
    // The points are now 0 to 11 but the channels end at ty9, so point 10 is the first without
    // one.
    input->touch();
    // A new operator is used because the last one still has the unparsable organizing word, whose
    // error would come up instead.
    c = channel("per", {{"chanscope", "ty"}, {"attscope", "P(1)"}}, SOP_CHANNEL_ANIMATED);
    d = c->getCookedGeo(at);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(errors(c).find("Channel ty10 not found."), std::string::npos) << errors(c);
}

TEST_F(SOP_ChannelTest, GroupsAndMissingSources)
{
    SOP_Node *c = channel("xyz", {{"group", "even"}});
    GU_Detail *d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    // Group order: the group's points take samples 0, 1, 2, ...
    EXPECT_FLOAT_EQ(d->point(0)->getPos().x(), 0.0f);
    // Point 2 is the second member of "even", so it takes sample 1: x = 1 and y = 100 + 1 = 101.
    EXPECT_FLOAT_EQ(d->point(2)->getPos().x(), 1.0f);
    EXPECT_FLOAT_EQ(d->point(2)->getPos().y(), 101.0f);
    EXPECT_FLOAT_EQ(d->point(1)->getPos().y(), -1.0f);  // outside the group
    // A smaller group: the points that left get the input's values back.
    c->setString(UT_String("first"), "group", 0, 0.0f);
    d = c->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(c);
    // Point 2 was at (1, 101) after the previous cook. Reading (2, -1) shows that this cook
    // started from the input again and not from its own last result.
    EXPECT_FLOAT_EQ(d->point(2)->getPos().x(), 2.0f);
    EXPECT_FLOAT_EQ(d->point(2)->getPos().y(), -1.0f);
    EXPECT_FLOAT_EQ(d->point(0)->getPos().y(), 100.0f);

    struct Case {
        const char *what, *group, *chop;
        int code;
    } cases[] = {
        {"group naming nothing", "nosuch", "xyz", SOP_ERR_BAD_GROUP},
        {"no such CHOP", "", "nothing", SOP_ERR_INVALID_CHOP},
        {"a network, not a CHOP", "", "", SOP_ERR_INVALID_CHOP},
    };
    // Failures are matched by error code, not by text. A findError() result of 0 or more means
    // that the code was reported.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SOP_Node *bad = channel(k.chop, {{"group", k.group}});
        EXPECT_EQ(bad->getCookedGeo(ctx), nullptr);
        EXPECT_GE(bad->getErrorManager().findError("SOP", k.code), 0) << errors(bad);
    }
}

// A project: a Wave CHOP in "/ch" and a channel operator whose points
// each follow their own channel, cooked at two frames.
class SOP_ChannelProjectTest : public kvtest::WiredTree {
protected:
    // A member, so the project file stays on disk until the test object is destroyed.
    kvtest::ScratchDir dir;
};

TEST_F(SOP_ChannelProjectTest, AnimatedChannelsCookAtTwoFrames)
{
    const std::string project = dir.file("channel.kvn");
    {
        // The inner block closes the stream, which flushes the archive to disk before kvnread
        // opens it.
        std::ofstream f(project, std::ios::binary);
        // The archive sets up the wave of the "per" CHOP above by files instead of commands. The
        // channel1.def entry wires box1 into input 0 and turns on the display flag, which the
        // getDisplayGeometry() check relies on; method 1 is the animated one.
        f << optest::writeArchive({
            {"ch/ch1.init", "type = ch\n"},
            {"ch/ch1/wave1.init", "type = wave\n"},
            {"ch/ch1/wave1.parm",
             "{\n    units\t( 1 )\n    wavetype\t( 7 )\n    channelname\t( "
             "\"ty[0-9]\" )\n    start\t( 0 )\n    end\t( 99 )\n    rate\t( 30 )\n}\n"},
            {"ch/ch1/wave1.chn",
             "{\n    channel exprs\n    {\n      segment { length = 0 expr = \"$C * 10 + $I\" "
             "}\n    }\n}\n"},
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm", "{\n    consolidatepts\t( 1 )\n}\n"},
            {"obj/geo1/channel1.init", "type = channel\n"},
            {"obj/geo1/channel1.parm",
             "{\n    netmenu\t( ch1 )\n    chnmenu\t( wave1 )\n    method\t( 1 )\n"
             "    chanscope\t( ty )\n    attscope\t( \"P(1)\" )\n}\n"},
            {"obj/geo1/channel1.def", "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    // The cast also checks that the type name "channel" in the project creates a SOP_Channel.
    auto *channel = dynamic_cast<SOP_Channel *>(director->findNode("/obj/geo1/channel1"));
    ASSERT_NE(channel, nullptr) << err.str();
    // Both times are cooked on the same node, so the second pass fails if the result of the first
    // is kept.
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        OP_Context c(t);
        GU_Detail *d = channel->getCookedGeo(c);
        ASSERT_NE(d, nullptr) << errors(channel) << err.str();
        // The eight corners of the consolidated box, so points 0 to 7 all have a channel among ty0
        // to ty9.
        ASSERT_EQ(d->numPoints(), 8u);
        // Rate 30 turns time into samples: point 7 at 0.5 is 70 + 15 = 85.
        for (unsigned j = 0; j < 8; j++)
            EXPECT_NEAR(d->point(j)->getPos().y(), 10.0f * j + 30.0f * t, 1e-4) << j;
        // Asks the object instead of the operator, so the animated points must also arrive through
        // the display flag at the same time t.
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr);
        EXPECT_NEAR(shown->point(7)->getPos().y(), 70.0f + 30.0f * t, 1e-4);
    }
}

} // namespace
