#include "si/SI_Install.h"

#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "util/UT_HookList.h"

#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_AppChooserDialog.h"
#include "si/SI_Chooser.h"
#include "si/SI_ChooserWindow.h"
#include "si/SI_Range.h"
#include "si/SI_ScrolledText.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Open.h"
#include "si/SI_DirModel.h"
#include "si/SI_Confirm.h"
#include "si/SI_Crossbar.h"
#include "si/SI_Jacks.h"
#include "si/SI_FileChooser.h"
#include "si/SI_LabeledField.h"
#include "si/SI_MessageBox.h"
#include "si/SI_ScrollBar.h"
#include "si/SI_TextChoice.h"
#include "si/SI_Look.h"
#include "si/SI_MemoryButtons.h"
#include "si/SI_MenuButton.h"
#include "si/SI_Monitor.h"
#include "si/SI_ParmInstall.h"
#include "si/SI_Playback.h"
#include "si/SI_Slider.h"
#include "ui/UI_Button.h"
#include "ui/UI_Feel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"
#include "sys/SYS_Dialog.h"
#include "util/UT_Exit.h"

#include <memory>

namespace {

// Looks a dialog asks for live as long as its gadgets: the factory keeps
// its shared ones, the toolkit keeps the rest.
UI_Look *
siKept(UI_Look *look)
{
    UI_Look *own = SIlookToOwn(look);
    return own ? UIkeepLook(std::unique_ptr<UI_Look>(own)) : look;
}

// A count a dialog writes as a number, held to 0 .. most (not a number
// gives 0).
short siSmallCount(float v, short most)
{
    if (!(v > 0))
        return 0;
    return v >= float(most) ? most : short(v);
}

// The most divisions a dialog's ruler takes.
const short theMostRulerTicks = 100;

} // namespace

SI_Slider *SIbuildDialogSlider(const UI_GadgetRequest &r, UI_Value *value)
{
    float label = 0, field = 0;
    SI_Slider::getDefaults(&label, &field, nullptr);
    auto *s = new SI_Slider(r.text, SIgetLook(r.lookType, nullptr), value, 0,
                            r.numbers[0], r.numbers[1],
                            UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER, field, label);
    if (UI_InputField *f = s->getField())
        f->setFieldType(r.type);
    if (r.help)
        s->setHelp(r.help);
    return s;
}

void SIinstall()
{
    // A fatal notice ends the program through its exit.
    SI_Confirm::setExitHook(UTexit);
    // The dialogs' looks come from this module's factory.
    UI_LookFactory factory;
    factory.getLook = [](int type, const char *text) { return siKept(SIgetLook(type, text)); };
    factory.getImageLook = [](const char *name, int style, int highlight) {
        return siKept(SIgetImageLook(name, style, highlight));
    };
    factory.isSharedLook = SIisSharedLook;
    factory.copySharedLook = SIcopySharedLook;
    UIsetLookFactory(&factory);
    // The dialogs' buttons are the player's: the standard label look, the
    // value the description sends kept as a copy the button assigns when
    // it fires, and the description's help.
    UIsetGadgetBuilder(UI_GADGET_BUTTON, [](const UI_GadgetRequest &r) -> UI_Feel * {
        int type = r.type >= UI_BUTTON_PUSH && r.type <= UI_BUTTON_SET ? r.type : UI_BUTTON_PUSH;
        auto *b = new SI_Button(r.text, type, SI_LOOK_BUTTON_LABEL, 0.0f, 0.0f);
        if (r.value)
            b->setAssignedValue(new UI_Value(*r.value));
        if (r.help)
            b->setHelp(r.help);
        return b;
    });
    // The dialogs' button strips are the player's, in a row.
    UIsetGadgetBuilder(UI_GADGET_BUTTON_STRIP, [](const UI_GadgetRequest &r) -> UI_Feel * {
        return new SI_ButtonStrip(r.type, UI_LAYOUT_HORIZONTAL);
    });
    // Menu buttons are the player's: the label the toolkit would show, the
    // named menu, and for APPMENUBUTTON a bound menu value that becomes the
    // menu.
    UIsetGadgetBuilder(UI_GADGET_MENU_BUTTON, [](const UI_GadgetRequest &r) -> UI_Feel * {
        auto *b = new SI_MenuButton(r.text, r.menu, r.lookType);
        b->setPlacement(r.type);
        if (r.options & UI_GADGET_DELAYED)
            b->setDelayed(1);
        if (r.options & UI_GADGET_STICKY)
            b->setSticky(1);
        b->setTrackValue((r.options & UI_GADGET_APP_MENU) != 0);
        if (r.help)
            b->setHelp(r.help);
        return b;
    });
    // A slider field's value is a range value that drives the slider's
    // limits.
    UIsetGadgetBuilder(UI_GADGET_SLIDER_FIELD, [](const UI_GadgetRequest &r) -> UI_Feel * {
        SI_Slider *s = SIbuildDialogSlider(r, nullptr);
        if (UI_Slider *slider = s->getSlider())
            if (r.value)
                slider->setRangeValue(r.value);
        return s;
    });
    // A dialog's memory strip: nine slots and ten names, no previous button.
    UIsetGadgetBuilder(UI_GADGET_MEMORY_BUTTONS, [](const UI_GadgetRequest &r) -> UI_Feel * {
        auto *m = new SI_MemoryButtons(0, 0, 0, 0, 9, 10);
        // MEMORYGADGET("text"): the text is the strip's name.
        if (r.text)
            m->nameValue().setValue(r.text);
        return m;
    });
    // The direction gadgets: the dial in the angle look, the polar jack.
    UIsetGadgetBuilder(UI_GADGET_ANGLE_JACK, [](const UI_GadgetRequest &) -> UI_Feel * { return new SI_AngleJack(); });
    UIsetGadgetBuilder(UI_GADGET_POLAR_JACK, [](const UI_GadgetRequest &) -> UI_Feel * { return new SI_PolarJack(); });
    // CONFIRM "title" kind "b1" "b2" "b3": the notifier with its title
    // as the message, the kind as its severity and the buttons in order,
    // the first the default.
    UIsetGadgetBuilder(UI_GADGET_CONFIRM, [](const UI_GadgetRequest &r) -> UI_Feel * {
        const int severity = r.type >= SI_SEVERITY_MESSAGE && r.type <= SI_SEVERITY_FATAL
                                 ? r.type
                                 : SI_SEVERITY_MESSAGE;
        auto *c = new SI_Confirm(nullptr, r.text ? r.text : "", severity);
        int first = 1;
        for (const char *b : r.confirmButtons)
            if (b) {
                c->addButton(b, first);
                first = 0;
            }
        return c;
    });
    SIinstallParmGadgets();
    SIinstallChoiceGadgets();
    SIinstallListGadgets();
    // The program's file dialogs are file choosers in windows of its own,
    // its message boxes notifiers.
    SIinstallFileDialog();
    SIinstallMessageBox();
}

void SIinstallChoiceGadgets()
{
    // SELECTBUTTON: the first text is the label and the first entry.
    UIsetGadgetBuilder(UI_GADGET_TEXT_CHOICE, [](const UI_GadgetRequest &r) -> UI_Feel * {
        std::vector<const char *> items(r.strings);
        items.push_back(nullptr);
        auto *c = new SI_TextChoice(r.text, items.data());
        if (r.help)
            c->setHelp(r.help);
        return c;
    });
    // FIELD with a label: the options go to the inner field.
    UIsetGadgetBuilder(UI_GADGET_LABELLED_FIELD, [](const UI_GadgetRequest &r) -> UI_Feel * {
        auto *f = new SI_InputField(r.text, 0, 0, 0);
        f->getField()->setFieldType(r.type);
        if (r.options & UI_GADGET_USE_MAP)
            f->getField()->setIdentifierMap();
        if (r.help)
            f->setHelp(r.help);
        return f;
    });
    // FILECHOOSER [auto] rows [ "place" ... ]
    UIsetGadgetBuilder(UI_GADGET_FILE_CHOOSER, [](const UI_GadgetRequest &r) -> UI_Feel * {
        std::vector<const char *> jumps(r.strings);
        jumps.push_back(nullptr);
        // A synth's chooser sees only what its trust may read on disk: its
        // scratch folder (a missing one confines it to nothing).
        SI_LocalDirModel *model = SInewContentDirModel();
        auto *c = new SI_FileChooser(0.0f, r.count, r.strings.empty() ? nullptr : jumps.data(),
                                     model);
        c->setAuto((r.options & UI_GADGET_AUTO) != 0);
        return c;
    });
    // HSCROLLBAR / VSCROLLBAR; tight hides the bar while all shows.
    UIsetGadgetBuilder(UI_GADGET_SCROLL_BAR, [](const UI_GadgetRequest &r) -> UI_Feel * {
        auto *b = new SI_ScrollBar(0, 0, (r.options & UI_GADGET_HORIZONTAL) != 0);
        if (r.options & UI_GADGET_TIGHT)
            b->setAutoHide(1);
        return b;
    });
}

void SIinstallListGadgets()
{
    // CHOOSER / CHOOSER_NL rows: a list beside its scroll bar; the bound
    // value hands it its rows.
    UIsetGadgetBuilder(UI_GADGET_CHOOSER, [](const UI_GadgetRequest &r) -> UI_Feel * {
        return new SI_Chooser(r.count, nullptr);
    });
    // RANGE lo hi decimals [divisions], or RANGEVALUE(limits) decimals
    // [divisions]: two fields about a range.
    UIsetGadgetBuilder(UI_GADGET_RANGE, [](const UI_GadgetRequest &r) -> UI_Feel * {
        auto *g = new SI_Range(nullptr, r.numbers[0], r.numbers[1], 0, 10);
        g->setDecimals(siSmallCount(r.numbers[2], SI_RANGE_MAX_DECIMALS));
        if (short ticks = siSmallCount(r.numbers[3], theMostRulerTicks))
            g->setTicks(ticks);
        if (r.value)
            g->setLimitsValue(r.value);
        return g;
    });
    // RANGESLIDER: the range alone, four units wide.
    UIsetGadgetBuilder(UI_GADGET_RANGE_SLIDER, [](const UI_GadgetRequest &r) -> UI_Feel * {
        auto *g = new SI_RangeSlider(nullptr, r.numbers[0], r.numbers[1],
                                     siSmallCount(r.numbers[2], SI_RANGE_MAX_DECIMALS),
                                     4.0f, siSmallCount(r.numbers[3], theMostRulerTicks));
        if (r.value)
            g->followLimits(r.value);
        return g;
    });
    // TEXTDISPLAY / FILEDISPLAY lines: the text (or the named file) with
    // its scroll bars.
    UIsetGadgetBuilder(UI_GADGET_TEXT_DISPLAY, [](const UI_GadgetRequest &r) -> UI_Feel * {
        auto *g = new SI_ScrolledText(r.count);
        if (r.options & UI_GADGET_FILE_MODE)
            g->getDisplay()->setMode(UI_TEXTDISPLAY_FILE);
        return g;
    });
    // MONITOR heap: the memory in use, every ten seconds.
    UIsetGadgetBuilder(UI_GADGET_RESOURCE_MONITOR, [](const UI_GadgetRequest &) -> UI_Feel * {
        return new SI_ResourceMonitor(SI_MONITOR_MEMORY, SI_ResourceMonitor::theDialogInterval);
    });
    // CROSSBAR { inputs outputs }: the connection map of the two panels.
    UIsetGadgetBuilder(UI_GADGET_CROSSBAR, [](const UI_GadgetRequest &) -> UI_Feel * {
        return new SI_Crossbar();
    });
}

void SIlistHooks(UT_HookList &list)
{
    list.add("SI_Confirm::setExitHook", SI_Confirm::getExitHook() != nullptr);
    list.add("SYSsetFileDialogHook", SYSgetFileDialogHook() != nullptr);
    list.add("SYSsetMessageHook", SYSgetMessageHook() != nullptr);
}

void SIresetState()
{
    SIresetAppChooserDialog();
    SIresetPlaybackState();
    SIresetLooks();
}

const UT_ModuleHooks SImoduleHooks = {"si", SIinstall, SIlistHooks, SIresetState};

OP_RootNetwork *SIproject() { return OPgetRootNetwork(); }

CH_Manager *SIprojectChannels() { return OPgetRootManager(); }
