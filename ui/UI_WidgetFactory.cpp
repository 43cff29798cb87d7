/*
 * Turns a dialog's gadget request into a feel, and a look type code into a look, through one
 * program-wide registry that can be overridden. UIbuildGadget runs the builder registered for the
 * kind, or UIbuildToolkitGadget when there is none; that switch makes the toolkit's class or a
 * placeholder feel. The looks it asks for by type code go through UIgetLook, so an installed look
 * factory also affects toolkit-built gadgets. Looks made here are owned by the registry, since
 * feels hold plain pointers to them, and they live until UIresetWidgetFactory. That reset
 * therefore belongs after the last use of gadgets drawing with those looks.
 */
#include "ui/UI_WidgetFactory.h"

#include "ui/NT_Window.h"
#include "ui/UI_AngleJack.h"
#include "ui/UI_ArcRange.h"
#include "ui/UI_Button.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_DragButton.h"
#include "ui/UI_LooksizeFeel.h"
#include "ui/UI_Chooser.h"
#include "ui/UI_FloaterInputField.h"
#include "ui/UI_Cropper.h"
#include "ui/UI_Manager.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_InputField.h"
#include "ui/UI_OpenNotifier.h"
#include "ui/UI_PolarJack.h"
#include "ui/UI_Range.h"
#include "ui/UI_Resizer.h"
#include "ui/UI_ScrollRegion.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Slider2D.h"
#include "ui/UI_StepButton.h"
#include "ui/UI_SliderField.h"
#include "ui/UI_Split.h"
#include "ui/UI_Switcher.h"
#include "ui/UI_Text.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_XCF.h"

#include <string>

namespace {

// The registry: one builder per kind (empty: the toolkit's), one look
// factory (null: the toolkit's) and the looks kept for the program.
struct FactoryState
{
    // Indexed by kind, so each access has to check the kind against UI_GADGET_KIND_COUNT first.
    UI_GadgetBuilder builders[UI_GADGET_KIND_COUNT];
    bool hasLookFactory = false;
    UI_LookFactory lookFactory;
    // Owns the looks. Growth of the vector moves the unique_ptrs but not the looks, so pointers
    // handed out earlier stay valid.
    std::vector<std::unique_ptr<UI_Look>> keptLooks;
    // Plain pointers to those entries of keptLooks that toolkitLook made; other kept looks, such
    // as copies or a cropper's grid, are not listed.
    std::vector<const UI_Look *> sharedLooks;
    // The same values as UIresetSliderFieldSizes sets; change both together.
    float sliderFieldSizes[3] = {0.15f, 0.15f, 1.0f};
};

FactoryState &factoryState()
{
    // Constructed on the first call, so code that registers builders during static initialisation
    // finds a ready registry.
    static FactoryState theState;
    return theState;
}

// Indexed by UI_GadgetKind, so the order must follow the enum: entry 7 is "PARMSLIDER" because
// UI_GADGET_PARM_SLIDER is 7. A kind inserted in the enum needs its name at the same position
// here; a name short at the end would leave a null pointer.
const char *const theKindNames[UI_GADGET_KIND_COUNT] = {
    "BUTTON",       "step BUTTON",  "drag BUTTON",   "MENUBUTTON",
    "SLIDER",       "SLIDER2D",     "SLIDERFIELD",   "PARMSLIDER",
    "SPLIT",        "FIELD",        "labelled FIELD", "RESIZERFIELD",
    "PARMFIELD",    "VECTORFIELD",  "PARM",          "XCF",
    "MONITOR",      "MEMORYGADGET", "SELECTBUTTON",  "CHOOSER",
    "TEXTDISPLAY",  "FILECHOOSER",  "RGBEDIT",       "HSVEDIT",
    "COLORLIST",    "COLORPALETTE", "POLAR",         "POLARJACK",
    "ANGLEJACK",    "ARCRANGE",     "CROPPER",       "SCROLLBAR",
    "RAMPEDIT",     "RANGE",        "RANGESLIDER",   "FLEX",
    "CONFIRM",      "WINDOW",       "BUTTONSTRIP",   "SCROLLREGION",
    "SCROLLER",     "CROSSBAR",     "SWITCHER",      "LOOKSIZEFEEL",
    "SPLITPARENT",  "XCFPARENT",    "MENUCONTAINER", "OPENNOTIFIER",
    "PASSTHROUGH",  "RESIZER",      "ASPECTPRESERVER"};

// The look types whose standard look shows a text.
int isTextLookType(int type)
{
    // The ranges have gaps: 50, 60 and 64 are not text types, nor is anything from 75 up.
    return type == 48 || type == 49 || (type >= 51 && type <= 59) ||
           (type >= 61 && type <= 63) || (type >= 65 && type <= 74);
}

UI_Look *toolkitLook(int type, const char *text)
{
    // A non-null text gives a label whatever the type, even when the text is empty; a text type
    // gives a label even with a null text. Each call makes a new look, so the kept list grows with
    // every request until the reset.
    std::unique_ptr<UI_Look> look;
    if (text || isTextLookType(type))
        look.reset(new UI_Label(text, 0));
    else
        look.reset(new UI_Rectangle());
    UI_Look *kept = UIkeepLook(std::move(look));
    factoryState().sharedLooks.push_back(kept);
    return kept;
}

// The button types of the dialog language onto the toolkit's: sticky
// buttons stay set.
int toolkitButtonType(int type)
{
    // Type 0 and unknown codes both become push buttons.
    switch (type)
    {
    case 1:
        return UI_BUTTON_REPEAT;
    case 2:
        return UI_BUTTON_TOGGLE;
    case 3:
        return UI_BUTTON_SET;
    default:
        return UI_BUTTON_PUSH;
    }
}

void factorySetHelp(UI_Feel *f, const char *help)
{
    // A null help leaves the feel as it is, and a feel that is not a UI_HelpFeel ignores the text
    // silently.
    if (help)
        if (UI_HelpFeel *h = dynamic_cast<UI_HelpFeel *>(f))
            h->setHelp(help);
}

// A gadget the toolkit has no class for: a plain feel that takes the
// name, size, layout and value binding, so that applications find it and
// the dialog lays out.
UI_Feel *buildPlaceholder(const UI_GadgetRequest &r)
{
    UI_Feel *f = new UI_Feel();
    // A PARM carries its value in the parm group, while the parameter slider and field use the
    // plain value member. Other kinds get no binding here.
    switch (r.kind)
    {
    case UI_GADGET_PARM:
        f->setValue(r.parm.value);
        break;
    case UI_GADGET_PARM_SLIDER:
    case UI_GADGET_PARM_FIELD:
        f->setValue(r.value);
        break;
    default:
        break;
    }
    return f;
}

// A slider's range: from a range value (and a thumb-size value) or from
// the numbers, with a thumb size when a third number is above 0.
void factorySetSliderRange(UI_Slider *s, const UI_GadgetRequest &r)
{
    // Set before the branch below, because the range-value case returns early and needs the thumb
    // look too.
    s->thumbLook = UIgetLook(5, nullptr);
    // A range value takes precedence over the numbers, and the thumb-size value counts only
    // together with it. Without one, numbers 0, 10, 2 with a count of 3 give the range 0 to 10 and
    // a thumb of 2; with a count of 2 the thumb size is left alone.
    if (r.value)
    {
        s->setRangeValue(r.value);
        if (r.second)
            s->setThumbSizeValue(r.second);
        return;
    }
    s->setRange(r.numbers[0], r.numbers[1]);
    if (r.numberCount >= 3 && r.numbers[2] > 0)
        s->setThumbSize(r.numbers[2]);
}

// Shared by the plain, labelled and resizer fields and by the field inside a slider field, so a
// new field option added here reaches all four.
void factorySetField(UI_InputField *f, const UI_GadgetRequest &r)
{
    f->setFieldType(r.type);
    if (r.options & UI_GADGET_USE_MAP)
        f->setIdentifierMap();
}

// A range with the standard slider looks for its parts: the track as its
// scale, the thumb for the marks, the stems and the middle grips.
UI_Range *factoryRange(const UI_GadgetRequest &r, float lo, float hi,
                       int resolution)
{
    // The fourth number is passed on truncated to an int, and as 0 when fewer than four were
    // given.
    UI_Range *range = new UI_Range(nullptr, 0, 0, lo, hi, resolution,
                                   r.numberCount >= 4 ? int(r.numbers[3]) : 0);
    // One look instance serves five of the six parts, so changing it for one part changes the
    // others as well.
    UI_Look *thumb = UIgetLook(5, nullptr);
    range->setLooks(thumb, thumb, thumb, UIgetLook(4, nullptr), thumb, thumb);
    if (r.value)
        range->setLimitsValue(r.value);
    return range;
}

} // namespace

int UIisPlaceholderKind(UI_GadgetKind kind)
{
    // The kinds listed must match the cases of UIbuildToolkitGadget: a kind that gains a case
    // there has to be added here. Registered builders play no part in the answer.
    switch (kind)
    {
    case UI_GADGET_BUTTON:
    case UI_GADGET_MENU_BUTTON:
    case UI_GADGET_FLEX:
    case UI_GADGET_WINDOW:
    case UI_GADGET_BUTTON_STRIP:
    case UI_GADGET_SWITCHER:
    case UI_GADGET_MENU_CONTAINER:
    case UI_GADGET_OPEN_NOTIFIER:
    case UI_GADGET_ASPECT_PRESERVER:
    case UI_GADGET_SLIDER:
    case UI_GADGET_SLIDER_FIELD:
    case UI_GADGET_INPUT_FIELD:
    case UI_GADGET_LABELLED_FIELD:
    case UI_GADGET_RANGE:
    case UI_GADGET_RANGE_SLIDER:
    case UI_GADGET_XCF:
    case UI_GADGET_XCF_PARENT:
    case UI_GADGET_TEXT_DISPLAY:
    case UI_GADGET_CHOOSER:
    case UI_GADGET_SPLIT:
    case UI_GADGET_SPLIT_PARENT:
    case UI_GADGET_RESIZER:
    case UI_GADGET_PASS_THROUGH:
    case UI_GADGET_RESIZER_FIELD:
    case UI_GADGET_SLIDER_2D:
    case UI_GADGET_STEP_BUTTON:
    case UI_GADGET_DRAG_BUTTON:
    case UI_GADGET_LOOKSIZE_FEEL:
    case UI_GADGET_SCROLL_REGION:
    case UI_GADGET_ANGLE_JACK:
    case UI_GADGET_CROPPER:
    case UI_GADGET_ARC_RANGE:
    case UI_GADGET_POLAR:
        return 0;
    default:
        // A kind outside the enum's range answers 0, though UIbuildToolkitGadget would give it a
        // placeholder.
        return kind >= 0 && kind < UI_GADGET_KIND_COUNT;
    }
}

const char *UIgadgetKindName(UI_GadgetKind kind)
{
    return kind >= 0 && kind < UI_GADGET_KIND_COUNT ? theKindNames[kind]
                                                    : "unknown gadget";
}

// Never consults the registered builders for the kind, so a registered builder can call it as a
// fallback without recursing into itself. A kind without a case, even one out of range, ends in
// buildPlaceholder, whereas UIbuildGadget answers null for the latter.
UI_Feel *UIbuildToolkitGadget(const UI_GadgetRequest &r)
{
    switch (r.kind)
    {
    case UI_GADGET_BUTTON:
    {
        UI_Button *b = new UI_Button(UIgetLook(r.lookType, r.text),
                                     toolkitButtonType(r.type));
        factorySetHelp(b, r.help);
        return b;
    }
    case UI_GADGET_MENU_BUTTON:
    {
        UI_MenuButton *b =
            new UI_MenuButton(r.menu, UIgetLook(r.lookType, r.text));
        b->setPlacement(r.type);
        if (r.options & UI_GADGET_DELAYED)
            b->setDelayed(1);
        if (r.options & UI_GADGET_STICKY)
            b->setSticky(1);
        factorySetHelp(b, r.help);
        return b;
    }
    case UI_GADGET_FLEX:
    {
        UI_Flex *f = new UI_Flex(r.parts, nullptr, 0, 0);
        factorySetHelp(f, r.help);
        return f;
    }
    case UI_GADGET_SLIDER:
    {
        UI_Slider *s = new UI_Slider(UIgetLook(r.lookType, nullptr), 0, 0, 1);
        factorySetSliderRange(s, r);
        return s;
    }
    case UI_GADGET_STEP_BUTTON:
        // Only type 2 steps down; every other value, 0 included, steps up.
        return new UI_StepButton(nullptr, r.type == 2 ? UI_STEP_DOWN
                                                      : UI_STEP_UP);
    case UI_GADGET_DRAG_BUTTON:
    {
        UI_DragButton *b = new UI_DragButton(nullptr);
        factorySetHelp(b, r.help);
        return b;
    }
    case UI_GADGET_LOOKSIZE_FEEL:
        return new UI_LooksizeFeel();
    case UI_GADGET_ANGLE_JACK:
        // With a dial look of its own, so that the jack shows.
        return new UI_AngleJack(
            UIkeepLook(std::unique_ptr<UI_Look>(new UI_Angle())));
    case UI_GADGET_ARC_RANGE:
        return new UI_ArcRange(nullptr, nullptr, 0, 0);
    case UI_GADGET_POLAR:
        return new UI_PolarJack(nullptr, 0, 0, nullptr);
    case UI_GADGET_CROPPER:
    {
        UI_Cropper *c = new UI_Cropper(UIgetLook(r.lookType, nullptr), 0, 0);
        c->paster = (r.options & UI_GADGET_PASTER) != 0;
        c->unclamped = (r.options & UI_GADGET_UNCLAMPED) != 0;
        c->cornerMode = (r.options & UI_GADGET_MINMAX) != 0;
        // Without given numbers the cropper keeps the range it was constructed with, and the tiles
        // option is skipped along with it.
        if (!(r.options & UI_GADGET_HAS_RANGE))
            return c;
        c->setRange(r.numbers[0], r.numbers[1], r.numbers[2], r.numbers[3]);
        if (r.options & UI_GADGET_TILES)
        {
            UI_Tile *grid = new UI_Tile(nullptr);
            // The grid's extent is read back from the cropper, so setRange has to come first for
            // the tiles to cover the requested range. The grid then replaces the look passed to
            // the constructor.
            c->getRange(&grid->xMin, &grid->xMax, &grid->yMin, &grid->yMax);
            c->setLook(UIkeepLook(std::unique_ptr<UI_Look>(grid)));
        }
        return c;
    }
    case UI_GADGET_SLIDER_2D:
    {
        UI_Slider2D *s = new UI_Slider2D(UIgetLook(r.lookType, nullptr), 0, 0);
        s->thumbLook = UIgetLook(6, nullptr);
        // The range value wins; the four numbers are used only when there is none.
        if (r.value)
            s->setRangeValue(r.value);
        else
            s->setRange(r.numbers[0], r.numbers[1], r.numbers[2],
                        r.numbers[3]);
        return s;
    }
    case UI_GADGET_SLIDER_FIELD:
    {
        UI_SliderField *s = new UI_SliderField(
            r.text, UIgetLook(r.lookType, nullptr), 0, 0);
        // The inner field and slider are set up by the same helpers as standalone ones, so both
        // read the one request: its type and map option for the field, its values and numbers for
        // the slider.
        factorySetField(s->getField(), r);
        factorySetSliderRange(s->getSlider(), r);
        return s;
    }
    case UI_GADGET_INPUT_FIELD:
    {
        UI_InputField *f =
            new UI_InputField(UIgetLook(r.lookType, nullptr), 0, 0);
        factorySetField(f, r);
        return f;
    }
    case UI_GADGET_LABELLED_FIELD:
    {
        UI_LabelledField *f = new UI_LabelledField(r.text, 0, 0);
        factorySetField(f->getField(), r);
        return f;
    }
    case UI_GADGET_RANGE:
    {
        // The third number is the count of decimals, at most 6.
        int decimals = int(r.numbers[2]);
        // The resolution is 10 to the power of the decimals: 2 gives 100, 0 or less gives 1, and 9
        // is cut to 6 and gives 1000000, which an int holds.
        decimals = decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals);
        int resolution = 1;
        for (int i = 0; i < decimals; i++)
            resolution *= 10;
        return factoryRange(r, r.numbers[0], r.numbers[1], resolution);
    }
    case UI_GADGET_RANGE_SLIDER:
        // Unlike RANGE, the third number is the resolution itself, truncated to an int and not
        // clamped.
        return factoryRange(r, r.numbers[0], r.numbers[1],
                            int(r.numbers[2]));
    case UI_GADGET_XCF:
    {
        // A ladder of a dialog has an owner: it draws in the window.
        UI_XCF *x = new UI_XCF(r.type, nullptr, nullptr, 0, 0);
        x->setOwner(x);
        x->setValue(r.value);
        return x;
    }
    case UI_GADGET_CHOOSER:
        // Empty until a list is handed to it.
        return new UI_Chooser(UIgetLook(18, nullptr), r.count, nullptr);
    case UI_GADGET_TEXT_DISPLAY:
    {
        // On paper with a line border, n lines high.
        UI_TextDisplay *t =
            new UI_TextDisplay(UIgetLook(18, nullptr), 0, r.count, nullptr);
        if (r.options & UI_GADGET_FILE_MODE)
            t->setMode(UI_TEXTDISPLAY_FILE);
        return t;
    }
    case UI_GADGET_XCF_PARENT:
    {
        UI_XCFButton *b = new UI_XCFButton(r.menu, nullptr, 0, 0);
        b->setPlacement(r.type);
        return b;
    }
    case UI_GADGET_WINDOW:
    {
        UI_Manager *m = UI_Object::getManager();
        // Without a manager the window is made directly from its title alone, so the type is set
        // below for both paths.
        UI_Window *w = m ? m->createWindow(r.text, r.type, 1, nullptr)
                         : new NT_Window(r.text);
        w->setType(r.type);
        w->setLayoutType(UI_LAYOUT_VERTICAL);
        return w;
    }
    case UI_GADGET_BUTTON_STRIP:
        return new UI_ButtonStrip(r.type, UI_LAYOUT_HORIZONTAL);
    case UI_GADGET_SWITCHER:
    {
        UI_Switcher *s = new UI_Switcher(nullptr, 0, 0);
        s->setTight((r.options & UI_GADGET_TIGHT) != 0);
        return s;
    }
    case UI_GADGET_MENU_CONTAINER:
        return new UI_MenuContainer(r.menu, 0, 0, UI_LAYOUT_VERTICAL);
    case UI_GADGET_OPEN_NOTIFIER:
        return new UI_OpenNotifier();
    case UI_GADGET_ASPECT_PRESERVER:
        return new UI_AspectPreserver();
    case UI_GADGET_SPLIT:
        return new UI_Split(nullptr, 0, 0);
    case UI_GADGET_SPLIT_PARENT:
        return new UI_SplitParent(nullptr, 0, 0);
    case UI_GADGET_SCROLL_REGION:
        return new UI_ScrollRegion(0, 0, r.type);
    case UI_GADGET_RESIZER:
        return new UI_Resizer();
    case UI_GADGET_PASS_THROUGH:
        return new UI_PassThroughFeel(nullptr, 0, 0);
    case UI_GADGET_RESIZER_FIELD:
    {
        // Numbers open the drag ladder with the middle button; text not.
        UI_FloaterInputField *f =
            new UI_FloaterInputField(UIgetLook(r.lookType, nullptr), 0, 0);
        factorySetField(f, r);
        // The bit is cleared as well as set, so the result does not depend on the options a new
        // field starts with.
        if (r.type == UI_FIELD_FLOAT || r.type == UI_FIELD_INTEGER)
            f->fieldOptions |= UI_INPUT_MIDDLE_LADDER;
        else
            f->fieldOptions &= ~uint32_t(UI_INPUT_MIDDLE_LADDER);
        return f;
    }
    default:
        return buildPlaceholder(r);
    }
}

void UIsetGadgetBuilder(UI_GadgetKind kind, UI_GadgetBuilder builder)
{
    // A kind out of range is ignored and the builder dropped. Storing an empty function is what
    // makes UIbuildGadget use the toolkit again.
    if (kind >= 0 && kind < UI_GADGET_KIND_COUNT)
        factoryState().builders[kind] = std::move(builder);
}

int UIisToolkitBuilder(UI_GadgetKind kind)
{
    // A kind out of range counts as the toolkit's and answers 1.
    return kind < 0 || kind >= UI_GADGET_KIND_COUNT ||
           !factoryState().builders[kind];
}

UI_Feel *UIbuildGadget(const UI_GadgetRequest &request)
{
    if (request.kind < 0 || request.kind >= UI_GADGET_KIND_COUNT)
        return nullptr;
    // The range check above must come before this indexing.
    const UI_GadgetBuilder &b = factoryState().builders[request.kind];
    return b ? b(request) : UIbuildToolkitGadget(request);
}

void UIsetLookFactory(const UI_LookFactory *factory)
{
    FactoryState &s = factoryState();
    // The factory's functions are copied, so the caller's struct need not outlive the call. Looks
    // handed out before the change are not replaced.
    s.hasLookFactory = factory != nullptr;
    s.lookFactory = factory ? *factory : UI_LookFactory();
}

int UIisToolkitLookFactory() { return !factoryState().hasLookFactory; }

UI_Look *UIgetLook(int lookType, const char *text)
{
    FactoryState &s = factoryState();
    // Each function of a factory is optional: one without getLook still gets toolkit looks here,
    // while its other functions stay in use.
    if (s.hasLookFactory && s.lookFactory.getLook)
        return s.lookFactory.getLook(lookType, text);
    return toolkitLook(lookType, text);
}

UI_Look *UIgetImageLook(const char *name, int borderStyle, int highlight)
{
    FactoryState &s = factoryState();
    if (s.hasLookFactory && s.lookFactory.getImageLook)
        return s.lookFactory.getImageLook(name, borderStyle, highlight);
    // The toolkit has no images: type 0 with no text gives a plain rectangle, and the name and
    // highlight are ignored. The look is new for this call, so setting its border affects no other
    // gadget.
    UI_Look *look = toolkitLook(0, nullptr);
    look->setBorderStyle(borderStyle);
    return look;
}

int UIisSharedLook(const UI_Look *look)
{
    FactoryState &s = factoryState();
    // When the factory has this function its answer is final, and the toolkit's own list is not
    // searched.
    if (s.hasLookFactory && s.lookFactory.isSharedLook)
        return s.lookFactory.isSharedLook(look);
    for (const UI_Look *l : s.sharedLooks)
        if (l == look)
            return 1;
    return 0;
}

UI_Look *UIlookToChange(UI_Look *look)
{
    // The toolkit's own looks are made anew for every request: only a
    // factory's shared instances serve more than one gadget.
    FactoryState &s = factoryState();
    // The look comes back unchanged if it is null, if no factory or copy function is installed, or
    // if it is not shared.
    if (!look || !s.hasLookFactory || !s.lookFactory.copySharedLook ||
        !UIisSharedLook(look))
        return look;
    UI_Look *copy = s.lookFactory.copySharedLook(look);
    // Every call that copies adds another kept look, so a caller should hold on to the answer
    // instead of asking again for the same gadget. A null copy falls back to the shared look, and
    // changes to that one show wherever it is used.
    return copy ? UIkeepLook(std::unique_ptr<UI_Look>(copy)) : look;
}

// Takes ownership; the pointer answered is for use only and must not be deleted. It stays valid
// until UIresetWidgetFactory.
UI_Look *UIkeepLook(std::unique_ptr<UI_Look> look)
{
    factoryState().keptLooks.push_back(std::move(look));
    return factoryState().keptLooks.back().get();
}

int UIkeptLookCount() { return int(factoryState().keptLooks.size()); }

UI_Look *UIkeptLook(int i)
{
    const auto &kept = factoryState().keptLooks;
    // Any index outside the list, negative ones included, answers null.
    return i >= 0 && i < int(kept.size()) ? kept[size_t(i)].get() : nullptr;
}

void UIsetSliderFieldSizes(float a, float b, float c)
{
    float *s = factoryState().sliderFieldSizes;
    // Written so that a NaN fails the first comparison and becomes 0. For example 1.2 becomes 0.9
    // and -1 becomes 0; for the third size both 0 and NaN become 1.
    s[0] = a >= 0 ? (a <= 0.9f ? a : 0.9f) : 0;
    s[1] = b >= 0 ? (b <= 0.9f ? b : 0.9f) : 0;
    s[2] = c > 0 ? c : 1.0f;
}

void UIresetSliderFieldSizes() { UIsetSliderFieldSizes(0.15f, 0.15f, 1.0f); }

void UIgetSliderFieldSizes(float sizes[3])
{
    for (int i = 0; i < 3; i++)
        sizes[i] = factoryState().sliderFieldSizes[i];
}

// Frees every kept look, including those that callers passed to UIkeepLook and the copies made by
// UIlookToChange. Pointers to them dangle afterwards, so gadgets that still hold such looks must
// not draw again.
void UIresetWidgetFactory()
{
    FactoryState &s = factoryState();
    UIresetSliderFieldSizes();
    for (UI_GadgetBuilder &b : s.builders)
        b = nullptr;
    s.hasLookFactory = false;
    s.lookFactory = UI_LookFactory();
    // Cleared before the owning list, so that it never holds pointers to freed looks.
    s.sharedLooks.clear();
    s.keptLooks.clear();
}
