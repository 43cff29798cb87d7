#include "ui/UI_DialogReader.h"

#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "ui/NT_Window.h"
#include "ui/UI_Button.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Feel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Range.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_ScrollValue2D.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SliderField.h"
#include "ui/UI_Switcher.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_DialogFixture.h"

#include <gtest/gtest.h>

#include <math.h>
#include <sstream>
#include <string>
#include <string.h>
#include <vector>

namespace {

// Counts the records of one type a dependent receives.
class EventCounter : public UI_Object
{
public:
    explicit EventCounter(int type) : myType(type) {}
    void handleEvent(UI_Event *e) override
    {
        if (e->type == myType)
            count++;
    }
    int count = 0;

private:
    int myType;
};

class UI_DialogReader : public DialogFixture
{
};

class UI_WidgetFactory : public DialogFixture
{
protected:
    // Builders a test registers record into its own locals: every kind
    // gets the toolkit's builder back before the next test.
    void TearDown() override
    {
        for (int k = 0; k < UI_GADGET_KIND_COUNT; k++)
            UIsetGadgetBuilder(UI_GadgetKind(k), UI_GadgetBuilder());
        DialogFixture::TearDown();
    }
};

// One line per feel of a tree: class, geometry, layout, flags and look.
void dumpTree(UI_Feel *f, int depth, std::string &out)
{
    char line[256];
    snprintf(line, sizeof(line), "%*s%s %g %g %g %g l%d p%d f%08x %s\n",
             depth * 2, "", f->className(), f->getUnitX(), f->getUnitY(),
             f->getUnitWidth(), f->getUnitHeight(), f->getLayoutType(),
             f->getPerLine(), f->flags().bits(),
             f->getLook() ? f->getLook()->className() : "-");
    out += line;
    for (int i = 0; i < f->getChildCount(); i++)
        dumpTree(f->getChild(i), depth + 1, out);
}

} // namespace

TEST_F(UI_DialogReader, NamesGoToTheApplicationOrTheManager)
{
    EXPECT_EQ(parse(""), 1);
    EXPECT_EQ(errors.str(), "");

    EXPECT_EQ(parse("x = BUTTON;"), 1);
    EXPECT_NE(gadget("x"), nullptr);
    EXPECT_EQ(manager->findObjectSymbol("x"), nullptr);

    EXPECT_EQ(parse("y = BUTTON; v := 2;", nullptr), 1);
    EXPECT_NE(manager->findObjectSymbol("y"), nullptr);
    EXPECT_EQ(app->getObjectSymbol("y"), nullptr);
    ASSERT_NE(manager->findValue("v", 0), nullptr);
    EXPECT_EQ(manager->findValue("v", 0)->getFloat(), 2);

    // EXPORT copies an application's gadget and value to the manager.
    EXPECT_EQ(parse("z = BUTTON VALUE(zv); EXPORT z; EXPORT zv;"), 1);
    EXPECT_EQ(manager->findObjectSymbol("z"), gadget("z"));
    EXPECT_EQ(manager->findValue("zv", 0), app->getValueSymbol("zv", 0));
    // ... and forgets them when the application goes.
    app.reset();
    EXPECT_EQ(manager->findObjectSymbol("z"), nullptr);
    EXPECT_EQ(manager->findValue("zv", 0), nullptr);
}

TEST_F(UI_DialogReader, DefinitionsReportNameProblems)
{
    EXPECT_EQ(parse("a = BUTTON; a = BUTTON toggle;"), 1);
    EXPECT_EQ(messageCount("Variable \"a\" multiply defined."), 1);
    UI_Button *b = dynamic_cast<UI_Button *>(gadget("a"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getButtonType(), UI_BUTTON_TOGGLE);

    EXPECT_EQ(parse("c = { ghost; }"), 1);
    EXPECT_EQ(messageCount("test.ui: Error (Line 1): Variable \"ghost\" not "
                           "defined."),
              1);
    ASSERT_NE(gadget("c"), nullptr);
    ASSERT_EQ(gadget("c")->getChildCount(), 1);
    EXPECT_STREQ(gadget("c")->getChild(0)->className(), "UI_Feel");

    EXPECT_EQ(parse("OPEN nothing;"), 1);
    EXPECT_EQ(messageCount("Undefined variable: \"nothing\""), 1);
}

TEST_F(UI_DialogReader, SyntaxErrorsRecoverAndLaterDefinitionsBuild)
{
    // The container's ";" is an error found after the parser's default
    // reduction began an anonymous child container; the stack keeps both,
    // so the next definition reports the nesting but still builds.
    EXPECT_EQ(parse("a = { BUTTON; ;\nb = BUTTON toggle;"), 1);
    EXPECT_EQ(messageCount("test.ui: Syntax error on line 1"), 1);
    EXPECT_EQ(messageCount("test.ui: Error (Line 2): EndDefinition: Nesting "
                           "error; stackPointer=1"),
              1);
    EXPECT_NE(gadget("b"), nullptr);
    EXPECT_EQ(gadget("a"), nullptr);

    errors.str("");
    EXPECT_EQ(parse("c = { BUTTON; };\nd = BUTTON;"), 1);
    EXPECT_EQ(messageCount("Syntax error on line 1"), 1);
    EXPECT_NE(gadget("c"), nullptr);
    EXPECT_NE(gadget("d"), nullptr);

    // The input ends inside the recovery: the parse fails.
    errors.str("");
    EXPECT_EQ(parse("e = { BUTTON;"), 0);
    EXPECT_EQ(messageCount("Syntax error"), 1);
}

TEST_F(UI_DialogReader, AssignmentsCreateAndAnnounceValues)
{
    UI_Value *m = app->getValueSymbol("m", 1);
    EventCounter counter(UI_VALUE_CHANGE);
    m->addDependent(&counter);
    EXPECT_EQ(parse("m := 4; n := 3; g = BUTTON VALUE(n); s := \"hi\";"
                    "w = BUTTON VALUE(v:3 integer); v[1] := 5; v[7] := 1;"
                    "nothing[0] := 2;"),
              1);
    queue->processEvents(0);
    EXPECT_EQ(m->getFloat(), 4);
    EXPECT_EQ(counter.count, 1);
    m->removeDependent(&counter);

    UI_Value *n = app->getValueSymbol("n", 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getFloat(), 3);
    EXPECT_EQ(gadget("g")->getValue(), n);
    EXPECT_STREQ(app->getValueSymbol("s", 0)->getString(), "hi");
    UI_Vector *v = dynamic_cast<UI_Vector *>(app->getValueSymbol("v", 0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getComponentCount(), 3);
    EXPECT_EQ(v->getComponent(1)->getInt(), 5);
    EXPECT_EQ(app->getValueSymbol("nothing", 0), nullptr);
}

TEST_F(UI_DialogReader, OpenStatementsAndCascades)
{
    UI_Value *shown = app->getValueSymbol("shown", 1);
    EventCounter opens(UI_OPEN);
    shown->addDependent(&opens);
    EXPECT_EQ(parse("OPEN shown; c CASCADE_VALUES a b;"
                    "m = BUTTON; OPENALWAYS m;"),
              1);
    EXPECT_TRUE(gadget("m")->flags().isSet(UI_FEEL_MAIN_WINDOW));
    queue->processEvents(0);
    EXPECT_EQ(opens.count, 1);
    shown->removeDependent(&opens);

    UI_Value *a = app->getValueSymbol("a", 0);
    UI_Value *b = app->getValueSymbol("b", 0);
    ASSERT_TRUE(a && b);
    a->setValue(5.5f);
    a->changed(nullptr, 1);
    queue->processEvents(0);
    EXPECT_EQ(b->getFloat(), 5.5f);
}

// The open statements on a top-level gadget: OPENALWAYS alone marks a main window
// (0x200), OPENEXCLUSIVE alone a modal one (0x40000); CLOSE clears both.
// SF_SIZES sets the three slider-field sizes that later slider fields read
// and, bare, restores the defaults (0.15, 0.15, 1). A cascade copies each
// change of its source into its target and announces it there with itself
// as the source and the change's data.
TEST_F(UI_DialogReader, StatementsThatBuildNothing)
{
    float sizes[3];
    ASSERT_EQ(parse("SF_SIZES 0.25 0.5 2;"), 1);
    UIgetSliderFieldSizes(sizes);
    EXPECT_EQ((std::vector<float>{sizes[0], sizes[1], sizes[2]}),
              (std::vector<float>{0.25f, 0.5f, 2.0f}));
    ASSERT_EQ(parse("SF_SIZES;"), 1);
    UIgetSliderFieldSizes(sizes);
    EXPECT_EQ((std::vector<float>{sizes[0], sizes[1], sizes[2]}),
              (std::vector<float>{0.15f, 0.15f, 1.0f}));

    class Seen : public UI_Object
    {
    public:
        void handleEvent(UI_Event *e) override
        {
            if (e->type != UI_VALUE_CHANGE)
                return;
            count++;
            source = e->source;
            data = e->data;
        }
        int count = 0;
        UI_Object *source = nullptr;
        int data = 0;
    } seen;
    ASSERT_EQ(parse("c CASCADE_VALUES from to;"), 1);
    UI_Object *cascade = app->getObjectSymbol("c");
    ASSERT_NE(cascade, nullptr);
    UI_Value *from = app->getValueSymbol("from", 0);
    UI_Value *to = app->getValueSymbol("to", 0);
    ASSERT_TRUE(from && to);
    to->addDependent(&seen);
    from->setValue("copied");
    from->changed(nullptr, 7);
    queue->processEvents(0);
    EXPECT_STREQ(to->getString(), "copied");
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.source, cascade);
    EXPECT_EQ(seen.data, 7);
    to->removeDependent(&seen);
}

TEST_F(UI_DialogReader, OpenModesSetTheWindowFlags)
{
    ASSERT_EQ(parse("w = BUTTON;"), 1);
    struct Case {
        const char *statement;
        bool open, main, modal;
    } cases[] = {{"OPENEXCLUSIVE w;", true, false, true},
                 {"OPENALWAYS w;", true, true, false},
                 {"OPEN w;", true, false, false},
                 {"OPENALWAYS w; CLOSE w;", false, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(parse(c.statement), 1);
        queue->processEvents(0); // a top-level gadget opens by an event
        UI_Feel *w = gadget("w");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->isOpen() != 0, c.open);
        EXPECT_EQ(w->flags().bits() & 0x200u, c.main ? 0x200u : 0u);
        EXPECT_EQ(w->flags().bits() & 0x40000u, c.modal ? 0x40000u : 0u);
    }
}

TEST_F(UI_DialogReader, EntryPoints)
{
    EXPECT_EQ(UIparseFile(nullptr), 1);
    EXPECT_EQ(UIparseStream(nullptr, "x"), 0);
    EXPECT_EQ(UIparseFileFor("/nonexistent/dialog.ui", app.get()), 0);
    EXPECT_EQ(messageCount("Couldn't open \"/nonexistent/dialog.ui\" for "
                           "reading: "),
              1);

    kvtest::ScratchDir dir;
    std::string path = dir.file("d.ui");
    ASSERT_TRUE(kvtest::writeFile(path, "k = BUTTON;"));
    EXPECT_EQ(app->readUIFile(path.c_str()), 1);
    EXPECT_NE(gadget("k"), nullptr);

    std::istringstream in("j = BUTTON;");
    EXPECT_EQ(UIparseStreamFor(&in, "stream", app.get()), 1);
    EXPECT_NE(gadget("j"), nullptr);
}

// A description parsed from inside another parse (an event that PROCESS
// delivers) without naming an application fills the running parse's
// tables; once that parse is over, the manager's again.
TEST_F(UI_DialogReader, AParseInsideAParseFillsTheSameTables)
{
    class Reader : public UI_Object
    {
    public:
        void handleEvent(UI_Event *e) override
        {
            if (e->type != UI_VALUE_CHANGE)
                return;
            std::istringstream in(text);
            result = UIparseStream(&in, "inner.ui");
        }
        std::string text = "inner = BUTTON;";
        int result = -1;
    } reader;
    UI_Value *go = app->getValueSymbol("go", 1);
    go->addDependent(&reader);
    EXPECT_EQ(parse("go := 1; PROCESS;"), 1);
    EXPECT_EQ(reader.result, 1);
    EXPECT_NE(app->getObjectSymbol("inner"), nullptr);
    EXPECT_EQ(manager->findObjectSymbol("inner"), nullptr);
    go->removeDependent(&reader);

    std::istringstream in("outer = BUTTON;");
    EXPECT_EQ(UIparseStream(&in, "outer.ui"), 1);
    EXPECT_NE(manager->findObjectSymbol("outer"), nullptr);
    EXPECT_EQ(app->getObjectSymbol("outer"), nullptr);
}

TEST_F(UI_DialogReader, ExpressionsEvaluateBeforeTheyApply)
{
    EXPECT_EQ(parse("a = BUTTON SIZE(2 * 3 + 1, 8 - 2 - 1);"
                    "b = BUTTON SIZE(WIDTH(a) + 0.2, HEIGHT(a)) "
                    "MOVE(PIXEL(25), (1 + 2) * 3 / 4);"
                    "c = BUTTON SIZE(WIDTH(ghost), 1);"),
              1);
    EXPECT_EQ(gadget("a")->getUnitWidth(), 7);
    EXPECT_EQ(gadget("a")->getUnitHeight(), 5);
    EXPECT_FLOAT_EQ(gadget("b")->getUnitWidth(), 7.2f);
    EXPECT_EQ(gadget("b")->getUnitHeight(), 5);
    EXPECT_FLOAT_EQ(gadget("b")->getUnitX(), 2.5f); // 25 pixels at 10 a unit
    EXPECT_FLOAT_EQ(gadget("b")->getUnitY(), 2.25f);
    EXPECT_EQ(messageCount("Undefined variable: \"ghost\""), 1);
}

// SCROLLVALUE with one name finds or makes a scroll value (line step
// 0.01, page 0.1, range 0 to 1) under it; with two, the value "h.v" over
// the two scroll values, made once and found again by a later gadget. A
// bare name used as a child moves that gadget into its new container.
TEST_F(UI_DialogReader, ScrollValuesAndChildrenByName)
{
    ASSERT_EQ(parse("a = BUTTON SCROLLVALUE(sx); b = BUTTON SCROLLVALUE(sh, sv);"
                    "c = BUTTON SCROLLVALUE(sh, sv);"),
              1);
    auto *sx = dynamic_cast<UI_ScrollValue *>(app->getValueSymbol("sx", 0));
    ASSERT_NE(sx, nullptr);
    EXPECT_EQ(gadget("a")->getValue(), sx);
    float lo = -1, hi = -1;
    sx->getRange(&lo, &hi);
    EXPECT_EQ((std::vector<float>{sx->getLineStep(), sx->getPageStep(), lo, hi}),
              (std::vector<float>{0.01f, 0.1f, 0.0f, 1.0f}));
    auto *pair = dynamic_cast<UI_ScrollValue2D *>(app->getValueSymbol("sh.sv", 0));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getXScroll(), app->getValueSymbol("sh", 0));
    EXPECT_EQ(pair->getYScroll(), app->getValueSymbol("sv", 0));
    EXPECT_NE(pair->getXScroll(), nullptr);
    EXPECT_EQ(gadget("b")->getValue(), pair);
    EXPECT_EQ(gadget("c")->getValue(), pair);

    ASSERT_EQ(parse("k = BUTTON; p = { k; } q = { k; }"), 1);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(gadget("p")->getChildCount(), 0);
    ASSERT_EQ(gadget("q")->getChildCount(), 1);
    EXPECT_EQ(gadget("q")->getChild(0), gadget("k"));

    // A name with a braced block inside a container adds children to the
    // gadget defined earlier under that name, which then moves there.
    ASSERT_EQ(parse("box = { BUTTON; } outer = { box { BUTTON toggle; } }"), 1);
    EXPECT_EQ(errors.str(), "");
    UI_Feel *box = gadget("box");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->getChildCount(), 2);
    auto *second = dynamic_cast<UI_Button *>(box->getChild(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getButtonType(), UI_BUTTON_TOGGLE);
    ASSERT_EQ(gadget("outer")->getChildCount(), 1);
    EXPECT_EQ(gadget("outer")->getChild(0), box);
}

// Descriptions come with synths: sizes past the bounds are refused with a
// message instead of being allocated as written, and nesting past the
// parser's depth fails instead of running the stack out.
TEST_F(UI_DialogReader, BoundsOnWhatADescriptionAsks)
{
    EXPECT_EQ(parse("a = BUTTON VALUE(big:100000000); "
                    "b = VECTORFIELD(1000000000) float; c = CHOOSER 1000000000000;"),
              1);
    EXPECT_EQ(app->getValueSymbol("big", 0), nullptr);
    EXPECT_NE(gadget("b"), nullptr);
    EXPECT_EQ(messageCount("larger than 1024"), 1);
    EXPECT_EQ(messageCount("is not 0 to 1024"), 1);
    EXPECT_EQ(messageCount("Line count"), 1);

    std::string deep = "d = ";
    for (int i = 0; i < 500; i++)
        deep += "{ ";
    EXPECT_EQ(parse(deep), 0);
}

namespace {

// A copy of a gadget request that outlives the builder's call.
struct SeenRequest
{
    UI_GadgetKind kind;
    int type;
    int lookType;
    uint32_t options;
    std::string text;
    std::string help;
    std::vector<std::string> strings;
    std::vector<float> numbers;
    int count;
    float sent;
    UI_Feel *menu;
};

// Registers a builder for every kind that records the request and builds
// what the toolkit builds.
void recordRequests(std::vector<SeenRequest> &seen)
{
    for (int k = 0; k < UI_GADGET_KIND_COUNT; k++)
        UIsetGadgetBuilder(UI_GadgetKind(k), [&seen](const UI_GadgetRequest &r) {
            SeenRequest s;
            s.kind = r.kind;
            s.type = r.type;
            s.lookType = r.lookType;
            s.options = r.options;
            s.text = r.text ? r.text : "";
            s.help = r.help ? r.help : "";
            for (const char *t : r.strings)
                s.strings.push_back(t);
            s.numbers.assign(r.numbers, r.numbers + r.numberCount);
            s.count = r.count;
            s.sent = r.value ? r.value->getFloat() : -1;
            s.menu = r.menu;
            seen.push_back(s);
            return UIbuildToolkitGadget(r);
        });
}

} // namespace

TEST_F(UI_WidgetFactory, GadgetFormsRequestTheirConstructors)
{
    std::vector<SeenRequest> seen;
    recordRequests(seen);
    struct Case
    {
        const char *text;
        UI_GadgetKind kind;
        int type;
        int lookType;
        uint32_t options;
        std::vector<float> numbers;
    };
    const Case cases[] = {
        {"BUTTON", UI_GADGET_BUTTON, 0, 54, 0, {}},
        {"BUTTON toggle", UI_GADGET_BUTTON, 2, 54, 0, {}},
        {"BUTTON sticky", UI_GADGET_BUTTON, 3, 54, 0, {}},
        {"BUTTON stepdown", UI_GADGET_STEP_BUTTON, 2, 0, 0, {}},
        {"BUTTON drag", UI_GADGET_DRAG_BUTTON, 0, 0, 0, {}},
        {"SLIDERFIELD integer", UI_GADGET_SLIDER_FIELD, 2, 4, 0, {0, 10}},
        {"SLIDERFIELD", UI_GADGET_SLIDER_FIELD, 1, 4, 0, {0, 1}},
        {"SLIDERFIELD string \"s\" 2 3", UI_GADGET_SLIDER_FIELD, 0, 4,
         UI_GADGET_HAS_RANGE, {2, 3}},
        {"SLIDER", UI_GADGET_SLIDER, 0, 4, 0, {0, 1}},
        {"SLIDER 1 2 0.5", UI_GADGET_SLIDER, 0, 4, UI_GADGET_HAS_RANGE,
         {1, 2, 0.5f}},
        {"FIELD integer usemap", UI_GADGET_INPUT_FIELD, 2, 9,
         UI_GADGET_USE_MAP, {}},
        {"RESIZERFIELD string", UI_GADGET_RESIZER_FIELD, 0, 60, 0, {}},
        {"XCF integerarray", UI_GADGET_XCF, 3, 0, 0, {}},
        {"CHOOSER_NL 7", UI_GADGET_CHOOSER, 0, 0, UI_GADGET_NO_LABEL, {}},
        {"FILEDISPLAY 3", UI_GADGET_TEXT_DISPLAY, 0, 0, UI_GADGET_FILE_MODE,
         {}},
        {"VSCROLLBAR tight", UI_GADGET_SCROLL_BAR, 0, 0, UI_GADGET_TIGHT, {}},
        {"CROPPER unconstrained tiles 0 1 2 3", UI_GADGET_CROPPER, 0, 4,
         UI_GADGET_UNCLAMPED | UI_GADGET_TILES | UI_GADGET_HAS_RANGE,
         {0, 1, 2, 3}},
        {"PASTER", UI_GADGET_CROPPER, 0, 4, UI_GADGET_PASTER, {}},
        {"RANGE RANGEVALUE(rv) 3", UI_GADGET_RANGE, 0, 0, 0, {0, 1, 3}},
        {"CONFIRM \"Sure?\" FATAL \"Yes\"", UI_GADGET_CONFIRM, 3, 0, 0, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        seen.clear();
        EXPECT_EQ(parse(std::string("g = ") + c.text + ";"), 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, c.kind);
        EXPECT_EQ(seen[0].type, c.type);
        EXPECT_EQ(seen[0].lookType, c.lookType);
        EXPECT_EQ(seen[0].options, c.options);
        EXPECT_EQ(seen[0].numbers, c.numbers);
    }
}

TEST_F(UI_WidgetFactory, ButtonAndMenuArguments)
{
    std::vector<SeenRequest> seen;
    recordRequests(seen);
    EXPECT_EQ(parse("b = BUTTON repeat SENDS(ALT('o')) HELP(\"again\");"
                    "m = { } mb = MENUBUTTON m left delayed HELP(\"menu\");"
                    "s = SELECTBUTTON [ \"one\" \"two\" ];"
                    "f = FILECHOOSER auto 4 [ \"*.pic\" ];"),
              1);
    ASSERT_EQ(seen.size(), 4u); // the menu's plain container is no gadget
    EXPECT_EQ(seen[0].sent, 2159);
    EXPECT_EQ(seen[0].help, "again");
    EXPECT_EQ(seen[0].type, 1);
    EXPECT_EQ(seen[1].kind, UI_GADGET_MENU_BUTTON);
    EXPECT_EQ(seen[1].menu, gadget("m"));
    EXPECT_EQ(seen[1].type, UI_MENU_LEFT);
    EXPECT_EQ(seen[1].options, uint32_t(UI_GADGET_DELAYED));
    EXPECT_EQ(seen[1].lookType, 48);
    UI_MenuButton *mb = dynamic_cast<UI_MenuButton *>(gadget("mb"));
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->getPlacement(), UI_MENU_LEFT);
    EXPECT_TRUE(mb->getMode() & UI_MENU_DELAYED);
    EXPECT_EQ(seen[2].strings, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(seen[2].text, "one");
    EXPECT_EQ(seen[3].strings, (std::vector<std::string>{"*.pic"}));
    EXPECT_EQ(seen[3].count, 4);
    EXPECT_EQ(seen[3].options, uint32_t(UI_GADGET_AUTO));
}

TEST_F(UI_WidgetFactory, PropertiesApplyToTheTopGadget)
{
    struct Case
    {
        const char *properties;
        std::function<void(UI_Feel *)> check;
    };
    const Case cases[] = {
        {"LAYOUT(vertical%, 3)",
         [](UI_Feel *f) {
             EXPECT_EQ(f->getLayoutType(), 17);
             EXPECT_EQ(f->getPerLine(), 3);
         }},
        {"LAYOUT(horizontal>)",
         [](UI_Feel *f) { EXPECT_EQ(f->getLayoutType(), 34); }},
        {"SHRINK(1, 0)",
         [](UI_Feel *f) {
             EXPECT_TRUE(f->flags().isSet(UI_FEEL_WIDTH_FOLLOWS));
             EXPECT_FALSE(f->flags().isSet(UI_FEEL_HEIGHT_FOLLOWS));
         }},
        {"SHRINK(2, 3)",
         [](UI_Feel *f) {
             EXPECT_FALSE(f->flags().isSet(UI_FEEL_WIDTH_FOLLOWS));
             EXPECT_TRUE(f->flags().isSet(UI_FEEL_HEIGHT_FOLLOWS));
         }},
        {"MARGIN(0.5, 0.2) STRETCH(1, 0)",
         [](UI_Feel *f) {
             EXPECT_FLOAT_EQ(f->getMargin(), 0.5f);
             EXPECT_FLOAT_EQ(f->getSpacing(), 0.2f);
             EXPECT_EQ(f->getStretchX(), 1);
             EXPECT_EQ(f->getStretchY(), 0);
         }},
        {"DISABLED EXCLUSIVE ACTIVE TABGROUP FULLOVERLAY",
         [](UI_Feel *f) {
             EXPECT_FALSE(f->isEnabled());
             EXPECT_TRUE(f->flags().isSet(UI_FEEL_MODAL));
             EXPECT_TRUE(f->flags().isSet(UI_FEEL_REDRAW_ON_CHANGE));
             EXPECT_TRUE(f->flags().isSet(UI_FEEL_FOCUS_BOUNDARY));
             EXPECT_TRUE(f->flags().isSet(UI_FEEL_OVERLAY));
             EXPECT_TRUE(f->flags().isSet(UI_FEEL_FULL_OVERLAY));
         }},
        {"LOOK(groove, hgroove)",
         [](UI_Feel *f) {
             ASSERT_NE(f->getLook(), nullptr);
             EXPECT_EQ(f->getLook()->getBorderStyle(), 16);
         }},
        {"LOOK(bevel) LOOKOPTION(shifted, 0) LOOKOPTION(locate_bg, 1)",
         [](UI_Feel *f) {
             EXPECT_EQ(f->getLook()->getOptions() & UI_LOOK_SHIFTED, 0);
             EXPECT_NE(f->getLook()->getOptions() & UI_LOOK_LOCATE_BG, 0);
         }},
        {"LOOKTEXT(push, \"OK\", right_nowrap)",
         [](UI_Feel *f) {
             UI_Text *t = dynamic_cast<UI_Text *>(f->getLook());
             ASSERT_NE(t, nullptr);
             EXPECT_STREQ(t->getFixedText(), "OK");
             EXPECT_EQ(t->getJustify(), 8);
         }},
        {"LOOKTEXT(plain, \"%g\", shown)",
         [](UI_Feel *f) {
             UI_Text *t = dynamic_cast<UI_Text *>(f->getLook());
             ASSERT_NE(t, nullptr);
             EXPECT_STREQ(t->getText(), "2.5");
             EXPECT_EQ(t->getJustify(), 4);
         }},
        // A format that is no single conversion of the value's kind shows
        // the value plainly.
        {"LOOKTEXT(plain, \"%n%s\", shown)",
         [](UI_Feel *f) {
             UI_Text *t = dynamic_cast<UI_Text *>(f->getLook());
             ASSERT_NE(t, nullptr);
             EXPECT_STREQ(t->getText(), "2.5");
         }},
        {"VALUE(p, q) KEYVALUE(shown)",
         [](UI_Feel *f) {
             UI_Vector *v = dynamic_cast<UI_Vector *>(f->getValue());
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(v->getComponentCount(), 2);
             EXPECT_NE(f->getKeyValue(), nullptr);
         }},
    };
    int i = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.properties);
        std::string name = "g" + std::to_string(i++);
        EXPECT_EQ(parse("shown := 2.5; " + name + " = BUTTON " +
                        c.properties + ";"),
                  1);
        UI_Feel *f = gadget(name.c_str());
        ASSERT_NE(f, nullptr);
        c.check(f);
    }
}

// LOOKAPPTEXT shows the label of the menu value's chosen entry, left
// justified, and follows the choice.
TEST_F(UI_WidgetFactory, AppTextShowsTheChosenMenuLabel)
{
    struct Menu : UI_MenuValue
    {
        int getEntryCount() const override { return 3; }
        const char *getEntryLabel(int i) const override
        {
            static const char *const labels[] = {"Low", "Medium", "High"};
            return i >= 0 && i < 3 ? labels[i] : "";
        }
    } menu;
    menu.setValue(1);
    app->setValueSymbol("quality", &menu, 0);
    ASSERT_EQ(parse("g = BUTTON LOOKAPPTEXT(popup, quality);"), 1);
    UI_Feel *f = gadget("g");
    ASSERT_NE(f, nullptr);
    UI_Text *t = dynamic_cast<UI_Text *>(f->getLook());
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->getText(), "Medium");
    EXPECT_EQ(t->getJustify(), int(UI_JUSTIFY_LEFT));
    menu.setValue(2);
    EXPECT_STREQ(t->getText(), "High");
    app->releaseAll();
}

TEST_F(UI_WidgetFactory, ToolkitClassesAndPlaceholders)
{
    EXPECT_EQ(parse("s = BUTTONSTRIP onemax { BUTTON; DEBUGBUTTONS DISABLED; "
                    "BUTTON; }"
                    "w = WINDOW \"Title\" \"Icon\" { SIZE(4, 2) }"
                    "nb = DB_WINDOW \"Other\" noborder { }"
                    "sw = SWITCHER tight { a = SLIDER VALUE(sv); SLIDER; }"
                    "n = NULL { hidden = BUTTON; }"
                    "sep = SEPARATOR;"),
              1);
    UI_ButtonStrip *s = dynamic_cast<UI_ButtonStrip *>(gadget("s"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getKind(), UI_STRIP_RADIO_CLEARABLE);
    EXPECT_EQ(s->getChildCount(), 2);
    EXPECT_TRUE(s->isEnabled());

    NT_Window *w = dynamic_cast<NT_Window *>(gadget("w"));
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->getIconName(), "Icon");
    EXPECT_EQ(w->getEventOwner(), app.get());
    EXPECT_EQ(w->getLayoutType(), UI_LAYOUT_VERTICAL);
    NT_Window *nb = dynamic_cast<NT_Window *>(gadget("nb"));
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->getEventOwner(), nullptr);

    UI_Switcher *sw = dynamic_cast<UI_Switcher *>(gadget("sw"));
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->isTight());
    ASSERT_EQ(sw->getChildCount(), 2);
    // The slider is the toolkit's, with its name and value, and no warning.
    UI_Feel *a = gadget("a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->className(), "UI_Slider");
    EXPECT_EQ(a->getValue(), app->getValueSymbol("sv", 0));
    EXPECT_EQ(messageCount("SLIDER is built as a plain feel"), 0);

    // Inside NULL: built and named, never placed.
    ASSERT_NE(gadget("hidden"), nullptr);
    EXPECT_EQ(gadget("hidden")->getParent(), UIdialogPlaceholderFeel());

    UI_Feel *sep = gadget("sep");
    EXPECT_FALSE(sep->isEnabled());
    EXPECT_FLOAT_EQ(sep->getUnitHeight(), 0.2f); // 2 pixels at 10 a unit
}

TEST_F(UI_WidgetFactory, ValueGadgetsBuildToolkitClasses)
{
    // The forms of the player's transport and animation dialogs.
    ASSERT_EQ(parse("ff = SLIDERFIELD float \"Frame\" 1 100 VALUE(cf);"
                    "fs = SLIDER RANGEVALUE(lim) FRACTIONVALUE(frac)"
                    "    VALUE(cf);"
                    "ls = SLIDER 0 5 0.5 VALUE(adj);"
                    "fe = FIELD float \"End\" VALUE(e);"
                    "fi = FIELD integer usemap VALUE(i);"
                    "rs = RANGESLIDER RANGEVALUE(lim) 1 VALUE(sub);"
                    "rg = RANGE 0 1 2 7;"),
              1);
    EXPECT_EQ(errors.str().find("plain feel"), std::string::npos)
        << errors.str();

    UI_SliderField *ff = dynamic_cast<UI_SliderField *>(gadget("ff"));
    ASSERT_NE(ff, nullptr);
    UI_Value *cf = app->getValueSymbol("cf", 0);
    EXPECT_EQ(ff->getField()->getValue(), cf);
    EXPECT_EQ(ff->getSlider()->getValue(), cf);
    EXPECT_EQ(ff->getField()->getFieldType(), UI_INPUT_FLOAT);
    EXPECT_EQ(ff->getSlider()->getMinimum(), 1);
    EXPECT_EQ(ff->getSlider()->getMaximum(), 100);
    EXPECT_NE(ff->getSlider()->thumbLook, nullptr);

    UI_Slider *fs = dynamic_cast<UI_Slider *>(gadget("fs"));
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->getValue(), cf);
    const float limits[2] = {10, 20};
    app->getValueSymbol("lim", 0)->setValues(limits, 2);
    app->getValueSymbol("lim", 0)->changed(nullptr, 1, nullptr);
    app->getValueSymbol("frac", 0)->setValue(0.5f);
    app->getValueSymbol("frac", 0)->changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(fs->getMinimum(), 10);
    EXPECT_EQ(fs->getMaximum(), 20);
    EXPECT_EQ(fs->getThumbSize(), 0.5f);

    UI_Slider *ls = dynamic_cast<UI_Slider *>(gadget("ls"));
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(ls->getMaximum(), 5);
    EXPECT_EQ(ls->getValue(), app->getValueSymbol("adj", 0));

    UI_LabelledField *fe = dynamic_cast<UI_LabelledField *>(gadget("fe"));
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->getField()->getValue(), app->getValueSymbol("e", 0));
    UI_InputField *fi = dynamic_cast<UI_InputField *>(gadget("fi"));
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(fi->getFieldType(), UI_INPUT_INTEGER);

    // The range slider follows its limits value; the range's third number
    // is its count of decimals.
    UI_Range *rs = dynamic_cast<UI_Range *>(gadget("rs"));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->getValue(), app->getValueSymbol("sub", 0));
    EXPECT_EQ(rs->getMinimum(), 10);
    EXPECT_EQ(rs->getMaximum(), 20);
    EXPECT_EQ(rs->getResolution(), 1);
    UI_Range *rg = dynamic_cast<UI_Range *>(gadget("rg"));
    ASSERT_NE(rg, nullptr);
    EXPECT_EQ(rg->getResolution(), 100);
    EXPECT_EQ(rg->getFurther(), 7);
}

TEST_F(UI_WidgetFactory, TextAndBinaryFormsBuildEqualTrees)
{
    const char *const pairs[][2] = {
        {"tests/ui/data/dialog_tree.ui", "tests/ui/data/dialog_tree.bui"},
    };
    for (const auto &p : pairs)
    {
        SCOPED_TRACE(p[0]);
        std::string text, binary;
        ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/" + p[0], text));
        ASSERT_TRUE(
            kvtest::readFile(kvtest::sourceDir() + "/" + p[1], binary));
        ASSERT_EQ(binary[0], '~');
        UI_SymbolTables fromText("text"), fromBinary("binary");
        EXPECT_EQ(parse(text, &fromText), 1);
        EXPECT_EQ(parse(binary, &fromBinary), 1);
        EXPECT_EQ(messageCount("ERROR"), 0) << errors.str();
        std::string a, b;
        for (const char *name : {"main", "strip", "tools"})
        {
            UI_Feel *fa = dynamic_cast<UI_Feel *>(fromText.getObjectSymbol(name));
            UI_Feel *fb =
                dynamic_cast<UI_Feel *>(fromBinary.getObjectSymbol(name));
            ASSERT_TRUE(fa && fb) << name;
            dumpTree(fa, 0, a);
            dumpTree(fb, 0, b);
        }
        EXPECT_EQ(a, b);
        EXPECT_GT(std::count(a.begin(), a.end(), '\n'), 8);
    }
}

TEST_F(UI_WidgetFactory, ARegisteredLookFactoryMakesTheLooks)
{
    UI_Rectangle shared;
    std::vector<int> asked;
    UI_LookFactory factory;
    factory.getLook = [&](int type, const char *) {
        asked.push_back(type);
        return &shared;
    };
    factory.isSharedLook = [&](const UI_Look *l) { return l == &shared; };
    UIsetLookFactory(&factory);
    EXPECT_FALSE(UIisToolkitLookFactory());
    EXPECT_EQ(parse("b = BUTTON LOOK(groove); m = MENUBUTTON;"), 1);
    EXPECT_EQ(asked, (std::vector<int>{54, 34, 48}));
    EXPECT_EQ(gadget("b")->getLook(), &shared);
    EXPECT_TRUE(UIisSharedLook(&shared));
    UIsetLookFactory(nullptr);
    EXPECT_TRUE(UIisToolkitLookFactory());
    EXPECT_FALSE(UIisSharedLook(&shared));
    // The gadgets go before the look they point at.
    app.reset(new UI_SymbolTables("app"));
}

namespace {

// A gadget whose only children are its own parts: destroying it deletes
// itself alone, as the composite gadgets do.
class PartsOnlyFeel : public UI_Feel
{
public:
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
};

// A feel that keeps a count of its kind alive.
class CountedFeel : public UI_Feel
{
public:
    explicit CountedFeel(int &live) : myLive(live) { myLive++; }
    ~CountedFeel() override { myLive--; }

private:
    int &myLive;
};

} // namespace

// Every feel a description builds has one owner: a gadget that would not
// destroy a child given to it is given none (the child stays loose and is
// the application's), on good input, on input cut off midway, and for a
// child named earlier, which stays where it was.
TEST_F(UI_WidgetFactory, GadgetsThatTakeNoChildrenLeaveThemWithTheirOwner)
{
    struct Case
    {
        const char *text;
        int parsed;
        int live;      // counted feels alive after the parse
        int heldByBox; // children of "box", if the text makes it
    };
    const Case cases[] = {
        {"b = RANGE 1 0 4; p = b { BUTTON; BUTTON; }", 1, 2, -1},
        {"b = RANGE 1 0 4; p = b { BUTTON;", 0, 1, -1},
        {"b = RANGE 1 0 4; p = b { A;", 0, 0, -1},
        {"k = BUTTON; b = RANGE 1 0 4; p = b { k; }", 1, 1, -1},
        {"box = { k = BUTTON; } b = RANGE 1 0 4; p = b { k; }", 1, 1, 1},
        // A container takes them.
        {"box = { BUTTON; BUTTON; }", 1, 2, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        int live = 0;
        UIsetGadgetBuilder(UI_GADGET_RANGE, [](const UI_GadgetRequest &) -> UI_Feel * {
            return new PartsOnlyFeel();
        });
        UIsetGadgetBuilder(UI_GADGET_BUTTON, [&live](const UI_GadgetRequest &) -> UI_Feel * {
            return new CountedFeel(live);
        });
        app.reset(new UI_SymbolTables("app"));
        errors.str("");
        EXPECT_EQ(parse(c.text), c.parsed);
        EXPECT_EQ(live, c.live);
        if (UI_Feel *b = gadget("b"))
        {
            EXPECT_EQ(b->getChildCount(), 0);
            EXPECT_GE(messageCount("takes no children"), 1) << errors.str();
        }
        if (c.heldByBox >= 0)
        {
            ASSERT_NE(gadget("box"), nullptr);
            EXPECT_EQ(gadget("box")->getChildCount(), c.heldByBox);
        }
        app.reset();
        EXPECT_EQ(live, 0);
    }
}

// A gadget that another owner holds (code that names it in the
// application's tables or in the UI manager's, another application's
// tables, an earlier description) keeps that one owner: a synth's
// description moves none of them into its trees and gives them no
// children; a program's description places what its own application names
// for it, never what it finds only in the UI manager. Moves of what the
// parse built itself still work.
TEST_F(UI_WidgetFactory, GadgetsHeldByAnotherOwnerKeepThatOwner)
{
    const VFS_Trust program = VFS_Trust::TRUSTED, synth = VFS_Trust::SYNTH;
    struct Case
    {
        const char *text;
        VFS_Trust trust;
        // The parent each ends under ("-": none): "held" (named by code in
        // the application's tables), "global" (named by code in the UI
        // manager's), "k" (exported by another application) and "e" (an
        // earlier description of this application).
        const char *held, *global, *k, *e;
        int warnings;
    };
    const Case cases[] = {
        {"p = { held; }", program, "p", "-", "shared", "box", 0},
        {"p = { held; }", synth, "-", "-", "shared", "box", 1},
        {"p = { global; }", program, "-", "-", "shared", "box", 1},
        {"p = { k; }", program, "-", "-", "shared", "box", 1},
        {"p = { k; }", synth, "-", "-", "shared", "box", 1},
        {"p = { e; }", program, "-", "-", "shared", "p", 0},
        {"p = { e; }", synth, "-", "-", "shared", "box", 1},
        {"q = held { BUTTON; }", synth, "-", "-", "shared", "box", 1},
        {"q = global { BUTTON; }", program, "-", "-", "shared", "box", 1},
        {"a = { x = BUTTON; } p = { x; }", synth, "-", "-", "shared", "box", 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.text) +
                     (c.trust == synth ? " (synth)" : " (program)"));
        int live = 0;
        UIsetGadgetBuilder(UI_GADGET_BUTTON, [&live](const UI_GadgetRequest &) -> UI_Feel * {
            return new CountedFeel(live);
        });
        auto other = std::make_unique<UI_SymbolTables>("other");
        ASSERT_EQ(parse("shared = { k = BUTTON; } EXPORT k;", other.get()), 1);
        app.reset(new UI_SymbolTables("app"));
        ASSERT_EQ(parse("box = { e = BUTTON; }"), 1);
        auto held = std::make_unique<CountedFeel>(live);
        auto global = std::make_unique<CountedFeel>(live);
        app->setObjectSymbol("held", held.get(), 1);
        manager->setObjectSymbol("global", global.get());
        UI_Feel *k = dynamic_cast<UI_Feel *>(other->getObjectSymbol("k"));
        UI_Feel *e = gadget("e");
        ASSERT_TRUE(k && e);
        errors.str("");

        EXPECT_EQ(UIparseBytesFor(c.text, strlen(c.text), "test.ui", app.get(),
                                  c.trust),
                  1);
        auto parentName = [&](UI_Feel *f) -> std::string {
            UI_Feel *p = f->getParentFeel();
            if (!p)
                return "-";
            for (const char *n : {"p", "box", "a"})
                if (p == gadget(n))
                    return n;
            if (p == other->getObjectSymbol("shared"))
                return "shared";
            return "?";
        };
        EXPECT_EQ(parentName(held.get()), c.held);
        EXPECT_EQ(parentName(global.get()), c.global);
        EXPECT_EQ(parentName(k), c.k);
        EXPECT_EQ(parentName(e), c.e);
        EXPECT_EQ(held->getChildCount() + global->getChildCount(), 0);
        EXPECT_EQ(messageCount("belongs to another owner"), c.warnings)
            << errors.str();
        if (UI_Feel *x = gadget("x"))
        {
            EXPECT_EQ(parentName(x), "p");
        }

        // The code that names its own gadgets takes them out of the trees
        // before the tables go. Then each owner frees what it holds, once.
        for (UI_Feel *f : {static_cast<UI_Feel *>(held.get()),
                           static_cast<UI_Feel *>(global.get())})
            if (UI_Feel *p = f->getParentFeel())
                p->removeChild(f);
        manager->removeObjectSymbol("global");
        app.reset();
        EXPECT_EQ(live, 3); // held, global and the other application's k
        other.reset();
        EXPECT_EQ(live, 2);
        held.reset();
        global.reset();
        EXPECT_EQ(live, 0);
        UIresetDialogReader();
    }
}

// A description found among the mounted synth's members, under the name of
// a program's dialog, is the synth's: it cannot place what the
// application's code names for the program's own description.
TEST_F(UI_DialogReader, AProgramDialogNeverComesFromTheMountedSynth)
{
    // A synth carrying a member named like one of the program's dialogs
    // must not put its own window in the program's place.
    kvtest::ScratchDir dir, emptyPath;
    const char *oldPath = UTgetEnv("KELVO_PATH");
    std::string keep = oldPath ? oldPath : "";
    UTsetEnvCopy("KELVO_PATH", emptyPath.path().c_str());
    auto archiveOf = [&](const char *file, const char *member, int type,
                         const char *text) {
        VFS_Archive writer;
        writer.addEntry(member, type, text, -1);
        std::string path = dir.file(file);
        UT_String messages;
        EXPECT_EQ(0, writer.write(path.c_str(), &messages));
        return path;
    };
    VFS_Archive *archive = vfsGetArchive(1);
    ASSERT_EQ(0, archive->load(archiveOf("program", "Fixture015/own.ui",
                                         VFS_TYPE_RESOURCE, "p = { held; }")
                                   .c_str(),
                               0));
    for (int type : {0, int(VFS_TYPE_SETTING), int(VFS_TYPE_RESOURCE),
                     int(VFS_TYPE_DATA)})
    {
        SCOPED_TRACE(type ? "synth member of type " + std::to_string(type)
                          : std::string("program only"));
        if (type)
        {
            ASSERT_EQ(0, archive->mountAux(archiveOf(("synth" + std::to_string(type) + ".kvs").c_str(),
                                                     "Fixture015/own.ui", type,
                                                     "q = { held; }")
                                               .c_str()));
        }
        UI_Feel held;
        app.reset(new UI_SymbolTables("app"));
        app->setObjectSymbol("held", &held, 1);
        errors.str("");
        EXPECT_EQ(UIparseFileFor("Fixture015/own.ui", app.get()), 1);
        ASSERT_NE(gadget("p"), nullptr) << errors.str();
        EXPECT_EQ(gadget("q"), nullptr);
        EXPECT_EQ(held.getParentFeel(), gadget("p"));
        if (UI_Feel *p = held.getParentFeel())
            p->removeChild(&held);
        app.reset();
    }
    archive->clearAll();
    if (oldPath)
        UTsetEnvCopy("KELVO_PATH", keep.c_str());
    else
        UTunsetEnvCopy("KELVO_PATH");
}
