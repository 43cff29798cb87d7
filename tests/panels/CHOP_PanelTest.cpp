// The panel operator base in a wired project: the channels kept in step
// with the descriptions, the saved section, the gadget description of the
// common parameters, what parameter changes require, the value interface
// and the input triggers.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_InputEvents.h"
#include "input/UT_KeyCodes.h"
#include "cmd/CMD_Manager.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "panels/chop/CHOP_ButtonPanel.h"
#include "panels/chop/CHOP_ContainerPanel.h"
#include "panels/chop/CHOP_FolderPanel.h"
#include "panels/chop/CHOP_KnobPanel.h"
#include "panels/chop/CHOP_MenuPanel.h"
#include "panels/chop/CHOP_MoviePanel.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/chop/CHOP_SliderPanel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Queue.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// A panel operator with the base cook that notes its triggers.
class RecordingPanel : public CHOP_Panel {
public:
    using CHOP_Panel::CHOP_Panel;
    int trigger(OP_Context &, int index, int state) override
    {
        triggers.push_back({index, state});
        return 1;
    }
    std::vector<std::pair<int, int>> triggers;
};

OP_Node *constructRecordingPanel(OP_Network *net, const char *name,
                                 OP_OperatorType *type)
{
    return new RecordingPanel(net, name, type);
}

// The events a node sends, as (type, data) pairs; data of event 18 is the
// channel it points to.
struct EventLog {
    static void note(OP_Node *, void *data, int event, intptr_t eventData)
    {
        auto *log = static_cast<EventLog *>(data);
        intptr_t d = eventData;
        if (event == OP_LOCK_CHANGED)
            d = eventData ? *reinterpret_cast<const int *>(eventData) : -100;
        log->events.push_back({event, (int)d});
    }
    bool has(int event, int data) const
    {
        for (const auto &e : events)
            if (e.first == event && e.second == data)
                return true;
        return false;
    }
    std::vector<std::pair<int, int>> events;
};

class CHOP_PanelTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_OperatorTable *table = CHOPNET_Node::getChildTable();
        if (!table->getOperatorType("recordingpanel"))
            kvtest::addTestType(table, new OP_OperatorType(
                "recordingpanel", "Recording Panel", constructRecordingPanel,
                CHOPbuildPanelTemplates({}, {}), 0, 1, CHOPpanelVariables()));
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        panel = dynamic_cast<RecordingPanel *>(net->createNode("recordingpanel", "p"));
        ASSERT_NE(panel, nullptr);
    }
    // The node's next cook (also when nothing the engine tracks changed,
    // as after an edit of the description list).
    CL_Clip *cook(CHOP_Node *n, float t = 0)
    {
        n->flags().forceCook = 1;
        OP_Context ctx(t);
        return n->getCookedClip(&ctx);
    }
    // The section's severity, from a node without earlier errors.
    int load(const std::string &section, int binary = 0)
    {
        panel->getErrorManager().clearErrors();
        UTgetErrorManager()->clearErrors();
        std::istringstream is(section);
        return panel->loadEntry(is, binary, binary ? "bgad" : "gad",
                                (long long)section.size(), "");
    }
    int parm(const char *token)
    {
        return panel->getParmList()->getParmIndex(token);
    }
    std::vector<std::string> names(const CL_Clip &clip)
    {
        std::vector<std::string> v;
        for (int i = 0; i < clip.getNumTracks(); i++)
            v.push_back(clip.getTrack(i)->getName());
        return v;
    }
    std::vector<float> values(const CL_Clip &clip)
    {
        std::vector<float> v;
        for (int i = 0; i < clip.getNumTracks(); i++)
            v.push_back(clip.getTrack(i)->getData()[0]);
        return v;
    }

    OP_Network *net = nullptr;
    RecordingPanel *panel = nullptr;
};

TEST_F(CHOP_PanelTest, DescriptionsCookToOneSampleChannelsKeptByPosition)
{
    ASSERT_LT(load("3 { rate = 30 tracklength = 1 tracks = 0 } "
                   "1 3 6 name a end 6 end 6 name c end"),
              UT_SEVERITY_ERROR);
    CL_Clip *clip = cook(panel);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(*clip), (std::vector<std::string>{"a", "chan1", "c"}));
    EXPECT_EQ(clip->getTrackLength(), 1);
    EXPECT_EQ(clip->getStart(), 0.0f);
    EXPECT_EQ(clip->getRate(), CHOPgetFrameRate());

    panel->setChannelValue(0, 4.0f, CHOP_SET_QUIET);
    panel->setChannelValue(2, 6.0f, CHOP_SET_QUIET);
    GAD_ChannelDescList &list = *panel->getGadgetList();
    auto d = list.newDesc();
    d->name = "d";
    list.append(std::move(d));
    clip = cook(panel);
    EXPECT_EQ(names(*clip),
              (std::vector<std::string>{"a", "chan1", "c", "d"}));
    EXPECT_EQ(values(*clip), (std::vector<float>{4, 0, 6, 0}));

    // Removing the first description: the values stay at their positions
    // and so do not follow the names ("c" now holds what channel 1 held).
    list.remove(0);
    clip = cook(panel);
    EXPECT_EQ(names(*clip), (std::vector<std::string>{"chan1", "c", "d"}));
    EXPECT_EQ(values(*clip), (std::vector<float>{4, 0, 6}));
}

TEST_F(CHOP_PanelTest, SavedSectionBringsBackItsValuesInEachForm)
{
    const std::string clip2 =
        "{ rate = 30 tracklength = 1 tracks = 2 { name = x data = 5 } "
        "{ name = y data = 7 } } ";
    struct Case {
        const char *label;
        std::string section;
        std::vector<float> values;
    } cases[] = {
        // The first cook after loading is not a list change: the loaded
        // clip keeps its values.
        {"version 3", "3 " + clip2 + "1 2 6 name x end 6 name y end", {5, 7}},
        // Versions 1 and 2 carry the clip (and 2 an unused word) but no
        // descriptions: the next cook leaves no channels.
        {"version 2", "2 " + clip2 + "unused", {}},
        {"version 1", "1 " + clip2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_LT(load(c.section), UT_SEVERITY_ERROR);
        CL_Clip *clip = cook(panel);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(values(*clip), c.values);
    }
}

TEST_F(CHOP_PanelTest, UnknownSectionVersionLoadsNothingAndIsNoError)
{
    ASSERT_LT(load("3 { rate = 30 tracklength = 1 tracks = 1 "
                   "{ name = a data = 2 } } 1 1 6 name a end"),
              UT_SEVERITY_ERROR);
    ASSERT_EQ(cook(panel)->getNumTracks(), 1);

    // A version other than 1 to 3 is not an error: the list stays empty,
    // the clip is not read and the node keeps no channels.
    EXPECT_LT(load("7 { rate = 30 tracklength = 1 tracks = 1 "
                   "{ name = a data = 9 } }"),
              UT_SEVERITY_WARNING);
    EXPECT_EQ(panel->getGadgetList()->entries(), 0);
    CL_Clip *clip = cook(panel);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 0);
    EXPECT_LT(load("0"), UT_SEVERITY_WARNING);

    // The binary form reads its version as a big-endian word.
    std::ostringstream bin;
    const int32_t v7 = 7;
    UTwrite(bin, &v7, 1);
    EXPECT_LT(load(bin.str(), 1), UT_SEVERITY_WARNING);

    // Damaged content is the node's error too; nothing is read past it.
    for (const char *bad : {"", "3 { rate = 30 tracks = 99999999 ",
                            "3 { rate = 30 tracklength = 1 tracks = 0 } 1 "
                            "400000000 6 end",
                            "2 { rate = 30 tracklength = 1 tracks = 0 }"}) {
        SCOPED_TRACE(bad);
        EXPECT_GE(load(bad), UT_SEVERITY_ERROR);
    }
}

TEST_F(CHOP_PanelTest, GadgetInfoCarriesTheCommonParameters)
{
    struct Case {
        int perRow;
        int mode;
    } cases[] = {{0, GAD_LAYOUT_FREE}, {1, GAD_LAYOUT_STACKED},
                 {5, GAD_LAYOUT_GRID}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.perRow);
        panel->setInt(parm("gadperrow"), c.perRow, 0, 0.0f);
        GAD_Description d;
        ASSERT_EQ(panel->getGadgetInfo(&d, 0.0f), 1);
        EXPECT_EQ(d.gadgetsPerRow, c.perRow);
        EXPECT_EQ(d.layoutMode, c.mode);
    }

    director->getCommandManager()->setVariable("PNAME", "Mixer", 0);
    panel->setString(UT_String("Panel $PNAME"), parm("title"), 0, 0.0f);
    panel->setInt(parm("titlepos"), GAD_TITLE_BOTTOM_CENTER, 0, 0.0f);
    panel->setFloat(parm("margin"), 4.0f, 0, 0.0f);
    panel->setFloat(parm("margin"), 2.0f, 1, 0.0f);
    panel->setInt(parm("placementx"), GAD_PLACE_STRETCH, 0, 0.0f);
    ASSERT_LT(load("3 { rate = 30 tracklength = 1 tracks = 0 } "
                   "1 2 6 end 6 end"),
              UT_SEVERITY_ERROR);
    cook(panel);
    GAD_Description d;
    ASSERT_EQ(panel->getGadgetInfo(&d, 0.0f), 1);
    EXPECT_EQ(d.title, "Panel Mixer");
    EXPECT_EQ(d.titlePosition, GAD_TITLE_BOTTOM_CENTER);
    EXPECT_EQ(d.margin, 4.0f);
    EXPECT_EQ(d.spacing, 2.0f);
    EXPECT_EQ(d.placementX, GAD_PLACE_STRETCH);
    EXPECT_EQ(d.placementY, GAD_PLACE_START);
    EXPECT_EQ(d.width, 180.0f);
    EXPECT_EQ(d.height, 90.0f);
    EXPECT_FLOAT_EQ(d.bgColor[1], 0.55f);
    EXPECT_EQ(d.channels, panel->getGadgetList());
    EXPECT_EQ(d.channelCount, 2);
    EXPECT_EQ(d.type, GAD_TYPE_NONE); // left to the member

    // A record that is not a panel description is refused.
    CHOP_GadgetInfo other;
    EXPECT_EQ(panel->getGadgetInfo(&other, 0.0f), 0);
}

// The common panel parameters as a saved project stores them and the user
// reads them: token, label, type word, size, defaults, menu tokens, and the
// range of Gadgets Per Row (0 enforced, 10 on the slider).
TEST(CHOP_PanelMenus, CommonParametersKeepTheirStoredForm)
{
    struct Row {
        const char *token, *label;
        unsigned word;
        int size;
        std::vector<float> defaults;
        const char *menu;
    } rows[] = {
        {"title", "Panel Title", 0x3, 1, {}, ""},
        {"titlepos", "Title Position", 0x1, 1, {0},
         "inherited;_separator_;top_left;top_center;top_right;_separator_;left_top;"
         "left_center;left_top;_separator_;bottom_left;bottom_center;bottom_right;"
         "_separator_;right_top;right_center;right_top;_separator_;none"},
        {"placementx", "Panel Placement X", 0x1, 1, {0}, "left;center;right;stretch"},
        {"placementy", "Panel Placement Y", 0x1, 1, {0}, "top;center;bottom;stretch"},
        {"gadperrow", "Gadgets Per Row", 0x302, 1, {10}, ""},
        {"size", "Panel Size", 0x282, 2, {180, 90}, ""},
        {"scale", "Panel Scale", 0x282, 2, {1, 1}, ""},
        {"absoffset", "Absolute Offset", 0x101, 1, {1}, ""},
        {"offset", "Offset", 0x282, 2, {0, 0}, ""},
        {"transparent", "Transparent", 0x101, 1, {0}, ""},
        {"margin", "Margin", 0x202, 2, {0, 0}, ""},
        {"bgcolor", "Background Color", 0x232, 3, {0.55f, 0.55f, 0.55f}, ""},
        {"bgimage", "Background Image", 0x10203, 1, {}, ""},
        {"golive", "Go Live On Change", 0x101, 1, {0}, ""},
    };
    const std::vector<PRM_Template> &t = CHOPpanelTemplates();
    ASSERT_EQ(t.size(), sizeof(rows) / sizeof(rows[0]));
    for (size_t i = 0; i < t.size(); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_STREQ(t[i].getLabel(), r.label);
        EXPECT_EQ(t[i].getType(), r.word);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        for (size_t k = 0; k < r.defaults.size(); k++) {
            const PRM_Default *d = t[i].getDefault(int(k));
            EXPECT_FLOAT_EQ(d ? d->getFloat() : -1.0f, r.defaults[k]) << "default " << k;
        }
        std::string menu;
        if (PRM_ChoiceList *m = t[i].getChoiceListPtr())
            for (const PRM_Name *n = m->getItems(); n && n->getToken(); n++)
                menu += std::string(menu.empty() ? "" : ";") + n->getToken();
        EXPECT_EQ(menu, r.menu);
    }
    const PRM_Range *range = t[CHOP_PANEL_GADPERROW].getRangePtr();
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->getMinFlags(), 3);
    EXPECT_EQ(range->getMaxFlags(), 1);
    // The items the menu shows: the separators carry no label, items 8 and
    // 16 share their tokens with 6 and 14 and differ only here.
    const PRM_Name *items = t[CHOP_PANEL_TITLEPOS].getChoiceListPtr()->getItems();
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0].getLabel(), "Inherit from Parent");
    EXPECT_STREQ(items[8].getLabel(), "Left - Align to Bottom");
    EXPECT_STREQ(items[16].getLabel(), "Right - Align to Bottom");
    EXPECT_STREQ(items[18].getLabel(), "Hidden");
}

// The image source menus the members share: on pictures from off, a disk
// file or a COP; off pictures also from the on picture darkened.
TEST(CHOP_PanelMenus, ImageSourceMenusCarryTheirLabels)
{
    const std::vector<std::pair<std::string, std::string>> all = {
        {"off", "Off"},
        {"usedisk", "Use Disk Image"},
        {"usecop", "Use COP Image"},
        {"copyon", "Use Darkened On Image"}};
    for (bool copyOn : {false, true}) {
        SCOPED_TRACE(copyOn);
        std::vector<std::pair<std::string, std::string>> items;
        for (PRM_Name *n = CHOPimageSourceMenu(copyOn).getItems();
             n && n->getToken(); n++)
            items.emplace_back(n->getToken(), n->getLabel());
        const std::vector<std::pair<std::string, std::string>> want(
            all.begin(), all.begin() + (copyOn ? 4 : 3));
        EXPECT_EQ(items, want);
    }
}

// The stored type words, export levels and range kinds of the members'
// own parameters (the picture files, the toggles that carry an export
// level, the ranges whose ends are both enforced and shown).
TEST(CHOP_PanelMenus, MemberTemplatesCarryTheirStoredWords)
{
    struct Case {
        const char *type;
        PRM_Template *(*templates)();
        const char *token;
        unsigned word;
        int exportLevel;
        int minKind, maxKind; // -1: no range
    } cases[] = {
        {"button", CHOPgetButtonPanelTemplates, "onfilename", 0x70203, 8, -1, -1},
        {"button", CHOPgetButtonPanelTemplates, "offfilename", 0x70203, 8, -1, -1},
        {"button", CHOPgetButtonPanelTemplates, "labelopaque", 0x101, 1, -1, -1},
        {"button", CHOPgetButtonPanelTemplates, "labelsize", 0x202, 0, 3, 3},
        {"button", CHOPgetButtonPanelTemplates, "imageaspect", 0x101, 0, -1, -1},
        {"knob", CHOPgetKnobPanelTemplates, "clower", 0x101, 1, -1, -1},
        {"knob", CHOPgetKnobPanelTemplates, "cupper", 0x101, 1, -1, -1},
        {"knob", CHOPgetKnobPanelTemplates, "precision", 0x302, 0, 3, 1},
        {"knob", CHOPgetKnobPanelTemplates, "basefile", 0x70203, 8, -1, -1},
        {"knob", CHOPgetKnobPanelTemplates, "thumbfile", 0x70203, 8, -1, -1},
        {"slider", CHOPgetSliderPanelTemplates, "clower", 0x101, 1, -1, -1},
        {"slider", CHOPgetSliderPanelTemplates, "basefile", 0x70203, 8, -1, -1},
        {"slider", CHOPgetSliderPanelTemplates, "thumbfile", 0x70203, 8, -1, -1},
        {"movie", CHOPgetMoviePanelTemplates, "texres", 0x112, 2, -1, -1},
        {"movie", CHOPgetMoviePanelTemplates, "settexres", 0x201, 5, -1, -1},
        {"movie", CHOPgetMoviePanelTemplates, "outputindex", 0x101, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.token);
        const PRM_Template *found = nullptr;
        for (const PRM_Template *t = c.templates(); t && t->getType(); t++) {
            const std::string token = t->getToken() ? t->getToken() : "";
            // An alias list ("__ basefile backimage") names its token first.
            if (token == c.token || token.rfind(std::string("__ ") + c.token + " ", 0) == 0)
                found = t;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getType(), c.word);
        EXPECT_EQ(found->getExtendedType(), c.exportLevel);
        const PRM_Range *r = found->getRangePtr();
        if (c.minKind < 0) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getMinFlags(), c.minKind);
        EXPECT_EQ(r->getMaxFlags(), c.maxKind);
    }
}

TEST_F(CHOP_PanelTest, ParameterClassesAndLayoutQueries)
{
    struct Case {
        const char *token;
        int change;
    } cases[] = {
        {"scale", CHOP_PANEL_RELAYOUT},   {"absoffset", CHOP_PANEL_RELAYOUT},
        {"offset", CHOP_PANEL_RELAYOUT},  {"title", CHOP_PANEL_REBUILD},
        {"golive", CHOP_PANEL_REBUILD},   {"bgimage", CHOP_PANEL_REBUILD},
        {"scope", CHOP_PANEL_NOTHING},    {"recordmode", CHOP_PANEL_NOTHING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        ASSERT_GE(parm(c.token), 0);
        EXPECT_EQ(panel->getParmClass(parm(c.token)), c.change);
    }
    EXPECT_EQ(panel->getParmClass(-1), CHOP_PANEL_NOTHING);

    panel->setFloat(parm("offset"), 3.0f, 0, 0.0f);
    panel->setFloat(parm("scale"), 2.0f, 1, 0.0f);
    float x = 0, y = 0;
    EXPECT_EQ(panel->getPanelOffset(0.0f, &x, &y), 1);
    EXPECT_EQ(x, 3.0f);
    panel->setInt(parm("absoffset"), 0, 0, 0.0f);
    EXPECT_EQ(panel->getPanelOffset(0.0f, &x, &y), 0);
    EXPECT_EQ(panel->getPanelScale(0.0f, &x, &y), 1);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);

    std::vector<std::string> files;
    std::vector<int> flags;
    panel->getImageFiles(files, flags);
    EXPECT_TRUE(files.empty());
    panel->setString(UT_String("back.jpg"), parm("bgimage"), 0, 0.0f);
    panel->getImageFiles(files, flags);
    EXPECT_EQ(files, std::vector<std::string>{"back.jpg"});
    EXPECT_EQ(flags, std::vector<int>{0});
    // The list holds the file as the parameter holds it, variables not
    // expanded (as the members list theirs); only the gadget description
    // expands the background image.
    director->getCommandManager()->setVariable("BGDIR", "/pics", 0);
    panel->setString(UT_String("$BGDIR/back.jpg"), parm("bgimage"), 0, 0.0f);
    files.clear();
    flags.clear();
    panel->getImageFiles(files, flags);
    EXPECT_EQ(files, std::vector<std::string>{"$BGDIR/back.jpg"});
    GAD_Description expanded;
    ASSERT_EQ(panel->getGadgetInfo(&expanded, 0.0f), 1);
    EXPECT_EQ(expanded.bgImage, "/pics/back.jpg");

    EXPECT_EQ(panel->isPanelChop(), 1);
    EXPECT_EQ(panel->isAutoRecording(), 1);
    EXPECT_EQ(panel->isTimeSliced(), 0);
}

TEST_F(CHOP_PanelTest, ValueInterfaceWritesRecordsAndAnnounces)
{
    ASSERT_LT(load("3 { rate = 30 tracklength = 1 tracks = 0 } "
                   "1 2 6 name a end 6 name b end"),
              UT_SEVERITY_ERROR);
    cook(panel);
    // Another node is the network's current one.
    net->createNode("constant", "other")->setCurrent(1);
    ASSERT_FALSE(panel->getCurrent());
    EventLog log;
    panel->getInterests().addInterest(&log, EventLog::note);

    panel->setChannelValue(1, 0.25f, CHOP_SET_QUIET);
    EXPECT_EQ(panel->getChannelValue(1), 0.25f);
    EXPECT_TRUE(log.has(OP_LOCK_CHANGED, 1));
    EXPECT_FALSE(panel->getCurrent());

    // Mode 2 records V and I and announces, but leaves the channel.
    log.events.clear();
    panel->setChannelValue(0, 9.0f, CHOP_SET_NOT_WRITTEN);
    EXPECT_EQ(panel->getChannelValue(0), 0.0f);
    EXPECT_EQ(panel->getLastValue(), 9.0f);
    EXPECT_EQ(panel->getLastIndex(), 0.0f);
    EXPECT_EQ(panel->evalVariableValue(CHOP_PANEL_VAR_VALUE), 9.0f);
    EXPECT_TRUE(log.has(OP_LOCK_CHANGED, 0));

    // Outside the channels: V and I and the event (without a channel),
    // no write.
    log.events.clear();
    panel->setChannelValue(5, 1.0f, CHOP_SET_QUIET);
    EXPECT_EQ(panel->getLastIndex(), 5.0f);
    EXPECT_TRUE(log.has(OP_LOCK_CHANGED, 5));
    EXPECT_EQ(panel->getChannelValue(5), 0.0f);
    panel->setChannelValue(-1, 1.0f, CHOP_SET_QUIET);
    EXPECT_TRUE(log.has(OP_LOCK_CHANGED, -100));

    // Mode 1 makes the node current.
    panel->setChannelValue(0, 2.0f, CHOP_SET_MAKE_CURRENT);
    EXPECT_TRUE(panel->getCurrent());
    EXPECT_EQ(panel->getChannelValue(0), 2.0f);

    log.events.clear();
    panel->setValueIfChanged(0, 2.0f);
    EXPECT_TRUE(log.events.empty());
    panel->setValueIfChanged(0, 3.0f);
    EXPECT_EQ(panel->getChannelValue(0), 3.0f);

    // Parameter expressions see the last change as V and I.
    panel->setChannelValue(1, 1.5f, CHOP_SET_QUIET);
    std::ostringstream out, err;
    director->getCommandManager()->execute(
        "chadd /ch/ch1/p margin1 ; chkey -t 0 -F '$V * 10 + $I' "
        "/ch/ch1/p/margin1",
        0, &out, &err, 1);
    EXPECT_EQ(err.str(), "");
    EXPECT_FLOAT_EQ(panel->evalFloat(parm("margin"), 0, 0.0f), 16.0f);

    UT_String text;
    EXPECT_EQ(panel->formatChannelValue(text, 0.125f, 0), 1);
    EXPECT_STREQ(text.buffer(), "0.125");
    EXPECT_EQ(panel->findChannelIndex("b"), 1);
    EXPECT_EQ(panel->findChannelIndex("zz"), -1);
    EXPECT_STREQ(panel->getChannelName(0), "a");
    EXPECT_EQ(panel->getChannelName(2), nullptr);
    int channel = -5;
    EXPECT_EQ(panel->getPanelSource(1, channel), panel);
    EXPECT_EQ(channel, 1);
    // A Null after the panel answers the query as the panel does; without
    // an input it has no answer.
    auto *null1 = dynamic_cast<CHOP_Node *>(net->createNode("null", "null1"));
    ASSERT_NE(null1, nullptr);
    channel = -5;
    EXPECT_EQ(null1->getPanelSource(1, channel), nullptr);
    null1->setInput(0, panel);
    EXPECT_EQ(null1->getPanelSource(1, channel), panel);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(panel->hasSeveralGadgets(), 1);
    panel->getInterests().removeInterest(&log, EventLog::note);
}

TEST_F(CHOP_PanelTest, InputChannelsPressHoldAndReleaseGadgets)
{
    ASSERT_LT(load("3 { rate = 30 tracklength = 1 tracks = 0 } "
                   "1 2 6 name a end 6 name b end"),
              UT_SEVERITY_ERROR);
    auto *input = dynamic_cast<CHOP_Node *>(net->createNode("constant", "in"));
    ASSERT_NE(input, nullptr);
    // Three input channels: the third drives no gadget but is remembered.
    input->setString(UT_String("t0"), "name0", 0, 0.0f);
    input->setString(UT_String("t1"), "name1", 0, 0.0f);
    input->setString(UT_String("t2"), "name2", 0, 0.0f);
    input->setFloat("value1", 1.0f, 0, 0.0f);
    panel->setInput(0, input);
    ASSERT_EQ(panel->getInput(0), input);

    // Channel 0 goes 0, 1, 1, 0; channel 1 is already 1 at the first cook.
    const float sequence[] = {0, 1, 1, 0};
    std::vector<std::vector<std::pair<int, int>>> seen;
    for (float v : sequence) {
        input->setFloat("value0", v, 0, 0.0f);
        panel->triggers.clear();
        ASSERT_NE(cook(panel), nullptr);
        seen.push_back(panel->triggers);
    }
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(seen[0], (P{{1, CHOP_TRIGGER_PRESS}}));
    EXPECT_EQ(seen[1], (P{{0, CHOP_TRIGGER_PRESS}, {1, CHOP_TRIGGER_HOLD}}));
    EXPECT_EQ(seen[2], (P{{0, CHOP_TRIGGER_HOLD}, {1, CHOP_TRIGGER_HOLD}}));
    EXPECT_EQ(seen[3], (P{{0, CHOP_TRIGGER_RELEASE}, {1, CHOP_TRIGGER_HOLD}}));
}

namespace {

// The hot keys as saved: the 49 key tokens in menu order (item k + 1 is
// key code k + 1), with the name each key's gadget shows.
struct SavedKey {
    std::string token;
    std::string shown;
};

std::vector<SavedKey> savedKeys()
{
    std::vector<SavedKey> keys;
    for (char c = '0'; c <= '9'; c++)
        keys.push_back({std::string("key") + c, std::string(1, c)});
    for (char c = 'A'; c <= 'Z'; c++)
        keys.push_back({std::string("key") + c, std::string(1, char(c - 'A' + 'a'))});
    keys.push_back({"keyComma", "comma"});
    keys.push_back({"keyPeriod", "period"});
    for (char c = '0'; c <= '9'; c++)
        keys.push_back({std::string("keypad") + c, std::string("keypad ") + c});
    keys.push_back({"keypadperiod", "keypad period"});
    return keys;
}

// A key of the hub going down (1) or up; how many listeners took it.
int hubKey(int code, int down)
{
    UI_HubRecord rec = {};
    rec.kind = code;
    rec.flags = down ? 4 : 0;
    return UTgetInputEvents()->dispatch(&rec, 0);
}

} // namespace

// A hot key saved with its token loads into every panel kind that has one,
// without a warning, and its key then acts on the first gadget: a button
// lights, a menu steps, a knob or slider follows the mouse while the key is
// held, a folder and a movie chooser select their first entry. The text
// form of the parameter gives the token back.
TEST_F(CHOP_PanelTest, HotKeysSavedByTokenWorkInEveryPanelKind)
{
    // A panel of the kind with two gadgets (a folder: two pages), brought
    // to a state in which its first gadget's key shows.
    struct Kind {
        const char *type;
        std::function<void(CHOP_Node &)> prepare;
        // Whether the key, pressed and released, acted.
        std::function<bool(CHOP_Node &, int code)> acts;
    };
    const auto twoDescs = [](CHOP_Node &n, int buttonType, const char *path) {
        GAD_ChannelDescList &list = *CHOP_Panel::cast(&n)->getGadgetList();
        for (int i = 0; i < 2; i++) {
            auto d = list.newDesc();
            d->name = "g" + std::to_string(i);
            d->buttonType = buttonType;
            d->moviePath = path;
            list.append(std::move(d));
        }
    };
    const auto pressed = [](int code) {
        return hubKey(code, 1) >= 1 && hubKey(code, 0) >= 1;
    };
    // A knob or slider follows the mouse while its key is held, and only then.
    const auto dragsWhileHeld = [](CHOP_Node &n, int code) {
        auto &k = dynamic_cast<CHOP_SlideBar &>(n);
        const bool held = hubKey(code, 1) >= 1;
        const bool drags = k.mouseEvent(0.25f, 0.5f) == 1;
        return held && drags && hubKey(code, 0) >= 1 && k.mouseEvent(0.5f, 0.5f) == 0;
    };
    const Kind kinds[] = {
        {"button", [&](CHOP_Node &n) { twoDescs(n, 1, ""); },
         [&](CHOP_Node &n, int code) {
             auto &p = *CHOP_Panel::cast(&n);
             p.setChannelValue(0, 0.0f, CHOP_SET_QUIET);
             return pressed(code) && p.getChannelValue(0) == 1.0f;
         }},
        {"menu", [&](CHOP_Node &n) { twoDescs(n, 0, ""); },
         [&](CHOP_Node &n, int code) {
             auto &p = *CHOP_Panel::cast(&n);
             p.setChannelValue(0, 0.0f, CHOP_SET_QUIET);
             return pressed(code) && p.getChannelValue(0) == 1.0f;
         }},
        {"knob", [&](CHOP_Node &n) { twoDescs(n, 0, ""); },
         dragsWhileHeld},
        {"slider", [&](CHOP_Node &n) { twoDescs(n, 0, ""); },
         dragsWhileHeld},
        {"folder",
         [&](CHOP_Node &n) {
             for (int i = 0; i < 2; i++) {
                 auto *c = dynamic_cast<CHOP_Node *>(
                     net->createNode("constant", ("page" + std::to_string(i)).c_str()));
                 n.setInput(i, c);
             }
             n.setInt("outputindex", 0, 0, 0.0f);
         },
         [&](CHOP_Node &n, int code) {
             auto &f = dynamic_cast<CHOP_FolderPanel &>(n);
             f.setChannelValue(0, 1.0f, CHOP_SET_QUIET);
             // A folder acts on the key going down and takes no release.
             return f.getChannelValue(0) == 1.0f && hubKey(code, 1) >= 1 &&
                    hubKey(code, 0) == 0 && f.getChannelValue(0) == 0.0f;
         }},
        {"movie", [&](CHOP_Node &n) { twoDescs(n, 0, "a.mov"); },
         [&](CHOP_Node &n, int code) {
             auto &m = dynamic_cast<CHOP_MoviePanel &>(n);
             m.setChannelValue(1, 1.0f, CHOP_SET_QUIET);
             return m.getCurrentMovie() == 1 && pressed(code) &&
                    m.getCurrentMovie() == 0;
         }},
    };
    const std::vector<SavedKey> keys = savedKeys();
    ASSERT_EQ(keys.size(), 49u);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.type);
        auto *node = dynamic_cast<CHOP_Node *>(net->createNode(kind.type, "hot"));
        ASSERT_NE(node, nullptr);
        kind.prepare(*node);
        cook(node);
        const int hotkey = node->getParmList()->getParmIndex("hotkey");
        ASSERT_GE(hotkey, 0);
        for (size_t i = 0; i < keys.size(); i++) {
            SCOPED_TRACE(keys[i].token);
            const int code = int(i) + 1;
            const std::string body = "{\n    hotkey\t( \"" + keys[i].token + "\" )\n}\n";
            std::istringstream is(body);
            node->getErrorManager().clearErrors();
            UTgetErrorManager()->clearErrors();
            node->loadEntry(is, 0, "parm", (long long)body.size(), "hot.parm");
            EXPECT_EQ(node->getErrorManager().getSeverity(), UT_SEVERITY_NONE);
            EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_NONE);
            EXPECT_EQ(node->evalInt(hotkey, 0, 0.0f), code);
            UT_String label;
            EXPECT_EQ(node->getItemLabel(0, label), 1);
            EXPECT_STREQ(label.buffer() ? label.buffer() : "", keys[i].shown.c_str());
            EXPECT_TRUE(kind.acts(*node, code));
            UT_String text;
            node->evalString(text, hotkey, 0, 0.0f);
            EXPECT_STREQ(text.buffer(), keys[i].token.c_str());
        }
        net->destroyNode(node);
    }
}

// Files that saved a hot key by the key's short name still load it, and
// "none" turns the keys off; a token of neither kind warns and loads none.
TEST_F(CHOP_PanelTest, HotKeysSavedByShortKeyNamesStillLoad)
{
    auto *button = dynamic_cast<CHOP_Node *>(net->createNode("button", "hot"));
    ASSERT_NE(button, nullptr);
    const int hotkey = button->getParmList()->getParmIndex("hotkey");
    const struct {
        const char *saved;
        int item;
        int severity;
    } cases[] = {
        {"a", UT_KEY_A, UT_SEVERITY_NONE},
        {"0", UT_KEY_DIGIT0, UT_SEVERITY_NONE},
        {"9", UT_KEY_DIGIT0 + 9, UT_SEVERITY_NONE},
        {"comma", UT_KEY_COMMA, UT_SEVERITY_NONE},
        {"period", UT_KEY_PERIOD, UT_SEVERITY_NONE},
        {"p0", UT_KEY_PAD0, UT_SEVERITY_NONE},
        {"pperiod", UT_KEY_PAD_PERIOD, UT_SEVERITY_NONE},
        {"none", 0, UT_SEVERITY_NONE},
        {"keya", 0, UT_SEVERITY_WARNING},
        {"A", 0, UT_SEVERITY_WARNING},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        button->setInt(hotkey, 5, 0, 0.0f);
        const std::string body = std::string("{\n    hotkey\t( \"") + c.saved + "\" )\n}\n";
        std::istringstream is(body);
        button->getErrorManager().clearErrors();
        UTgetErrorManager()->clearErrors();
        button->loadEntry(is, 0, "parm", (long long)body.size(), "hot.parm");
        EXPECT_EQ(std::max(button->getErrorManager().getSeverity(),
                           UTgetErrorManager()->getSeverity()),
                  c.severity);
        EXPECT_EQ(button->evalInt(hotkey, 0, 0.0f), c.item);
    }
}

TEST_F(CHOP_PanelTest, ContainerFindsTheOwnerOfEachMergedChannel)
{
    ASSERT_LT(load("3 { rate = 30 tracklength = 1 tracks = 0 } "
                   "1 2 6 name a end 6 name b end"),
              UT_SEVERITY_ERROR);
    auto *second =
        dynamic_cast<RecordingPanel *>(net->createNode("recordingpanel", "q"));
    std::istringstream is("3 { rate = 30 tracklength = 1 tracks = 0 } "
                          "1 3 6 name c end 6 name d end 6 name e end");
    ASSERT_LT(second->loadEntry(is, 0, "gad", -1, ""), UT_SEVERITY_ERROR);
    auto *box = dynamic_cast<CHOP_ContainerPanel *>(
        net->createNode("container", "box"));
    box->setInput(0, panel);
    box->setInput(1, second);
    CL_Clip *clip = cook(box);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(*clip),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    struct Case {
        int channel;
        OP_Node *owner;
        int ownerChannel;
    } cases[] = {{0, panel, 0}, {1, panel, 1}, {3, second, 1},
                 {4, second, 2}, {5, nullptr, -1}, {-1, nullptr, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        int channel = -7;
        EXPECT_EQ(box->getPanelSource(c.channel, channel), c.owner);
        if (c.owner) {
            EXPECT_EQ(channel, c.ownerChannel);
        }
    }
}

} // namespace
