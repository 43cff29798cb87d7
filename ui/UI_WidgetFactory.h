// What the dialog descriptions build, behind one registry: the standard
// looks by type code and one constructor per gadget kind. The toolkit fills
// every entry with its own plain classes (a gadget whose class it does not
// have is a plain placeholder feel); the interface widget layer replaces
// entries with its composite widgets at start-up, through UIsetGadgetBuilder
// and UIsetLookFactory. The toolkit never links that layer.
#pragma once

#include <functional>
#include <memory>
#include <stdint.h>
#include <vector>

class UI_Feel;
class UI_Look;
class UI_Value;

// One kind per gadget form and container head of the dialog language.
enum UI_GadgetKind
{
    // Gadgets.
    UI_GADGET_BUTTON = 0,        // BUTTON push/repeat/toggle/sticky
    UI_GADGET_STEP_BUTTON,       // BUTTON stepup/stepdown
    UI_GADGET_DRAG_BUTTON,       // BUTTON drag
    UI_GADGET_MENU_BUTTON,       // MENUBUTTON, APPMENUBUTTON
    UI_GADGET_SLIDER,            // SLIDER
    UI_GADGET_SLIDER_2D,         // SLIDER2D
    UI_GADGET_SLIDER_FIELD,      // SLIDERFIELD
    UI_GADGET_PARM_SLIDER,       // PARMSLIDER
    UI_GADGET_SPLIT,             // SPLIT
    UI_GADGET_INPUT_FIELD,       // FIELD without a label
    UI_GADGET_LABELLED_FIELD,    // FIELD with a label
    UI_GADGET_RESIZER_FIELD,     // RESIZERFIELD
    UI_GADGET_PARM_FIELD,        // PARMFIELD
    UI_GADGET_VECTOR_FIELD,      // VECTORFIELD
    UI_GADGET_PARM,              // PARM
    UI_GADGET_XCF,               // XCF
    UI_GADGET_RESOURCE_MONITOR,  // MONITOR heap
    UI_GADGET_MEMORY_BUTTONS,    // MEMORYGADGET
    UI_GADGET_TEXT_CHOICE,       // SELECTBUTTON
    UI_GADGET_CHOOSER,           // CHOOSER, CHOOSER_NL
    UI_GADGET_TEXT_DISPLAY,      // TEXTDISPLAY, FILEDISPLAY
    UI_GADGET_FILE_CHOOSER,      // FILECHOOSER
    UI_GADGET_RGB_EDIT,          // RGBEDIT
    UI_GADGET_HSV_EDIT,          // HSVEDIT
    UI_GADGET_COLOR_LIST,        // COLORLIST
    UI_GADGET_COLOR_PALETTE,     // COLORPALETTE
    UI_GADGET_POLAR,             // POLAR
    UI_GADGET_POLAR_JACK,        // POLARJACK
    UI_GADGET_ANGLE_JACK,        // ANGLEJACK
    UI_GADGET_ARC_RANGE,         // ARCRANGE
    UI_GADGET_CROPPER,           // CROPPER, PASTER
    UI_GADGET_SCROLL_BAR,        // HSCROLLBAR, VSCROLLBAR
    UI_GADGET_RAMP_EDIT,         // RAMPEDIT
    UI_GADGET_RANGE,             // RANGE
    UI_GADGET_RANGE_SLIDER,      // RANGESLIDER
    UI_GADGET_FLEX,              // FLEX
    UI_GADGET_CONFIRM,           // CONFIRM
    // Container heads.
    UI_GADGET_WINDOW,            // WINDOW and its five synonyms
    UI_GADGET_BUTTON_STRIP,      // BUTTONSTRIP
    UI_GADGET_SCROLL_REGION,     // SCROLLREGION
    UI_GADGET_SCROLLER,          // SCROLLER
    UI_GADGET_CROSSBAR,          // CROSSBAR
    UI_GADGET_SWITCHER,          // SWITCHER
    UI_GADGET_LOOKSIZE_FEEL,     // LOOKSIZEFEEL
    UI_GADGET_SPLIT_PARENT,      // SPLITPARENT
    UI_GADGET_XCF_PARENT,        // XCFPARENT
    UI_GADGET_MENU_CONTAINER,    // MENUCONTAINER
    UI_GADGET_OPEN_NOTIFIER,     // OPENNOTIFIER
    UI_GADGET_PASS_THROUGH,      // PASSTHROUGH
    UI_GADGET_RESIZER,           // RESIZER
    UI_GADGET_ASPECT_PRESERVER,  // ASPECTPRESERVER
    UI_GADGET_KIND_COUNT
};

// Option bits of a gadget request.
enum UI_GadgetOption : uint32_t
{
    UI_GADGET_USE_MAP = 0x1,       // FIELD ... usemap
    UI_GADGET_AUTO = 0x2,          // FILECHOOSER auto
    UI_GADGET_TIGHT = 0x4,         // SWITCHER/HSCROLLBAR/VSCROLLBAR tight
    UI_GADGET_DELAYED = 0x8,       // MENUBUTTON ... delayed
    UI_GADGET_STICKY = 0x10,       // MENUBUTTON ... sticky
    UI_GADGET_APP_MENU = 0x20,     // APPMENUBUTTON
    UI_GADGET_NO_LABEL = 0x40,     // CHOOSER_NL
    UI_GADGET_FILE_MODE = 0x80,    // FILEDISPLAY
    UI_GADGET_HORIZONTAL = 0x100,  // HSCROLLBAR
    UI_GADGET_UNCLAMPED = 0x200,   // CROPPER unconstrained
    UI_GADGET_MINMAX = 0x400,      // CROPPER minmax
    UI_GADGET_TILES = 0x800,       // CROPPER tiles
    UI_GADGET_PASTER = 0x1000,     // PASTER
    UI_GADGET_HAS_RANGE = 0x2000   // the numbers were given
};
static_assert(UI_GADGET_USE_MAP == 1 && UI_GADGET_HAS_RANGE == 0x2000,
              "gadget option bits keep their values");

// Field types of the dialog language's fields.
enum UI_FieldType
{
    UI_FIELD_STRING = 0,
    UI_FIELD_FLOAT = 1,
    UI_FIELD_INTEGER = 2
};

// The values a parameter gadget (PARM) is handed, by the suffix of their
// names: ".expr", ".state", ".pmenu", ".enable", ".val", ".color",
// ".dragdrop".
struct UI_ParmValues
{
    UI_Value *expression = nullptr;
    UI_Value *state = nullptr;
    UI_Value *menu = nullptr;
    UI_Value *enable = nullptr;
    UI_Value *value = nullptr;
    UI_Value *color = nullptr;
    UI_Value *dragDrop = nullptr;
};

// Everything one gadget form of a dialog gives its constructor. Texts and
// arrays live only for the builder's call; a builder copies what it keeps.
struct UI_GadgetRequest
{
    UI_GadgetKind kind = UI_GADGET_BUTTON;
    // By kind: the button type (0 push, 1 repeat, 2 toggle, 3 sticky; step
    // buttons 1 up, 2 down), the strip type, the field type, the layout
    // code (SCROLLER), the XCF kind, the confirm kind, the menu placement,
    // the window type.
    int type = 0;
    // The standard look type the constructor takes, when it takes one.
    int lookType = 0;
    uint32_t options = 0;       // UI_GadgetOption bits
    const char *text = nullptr; // label, title, menu or palette name
    const char *help = nullptr;
    // SELECTBUTTON and FILECHOOSER texts.
    std::vector<const char *> strings;
    // Ranges and counts: slider min, max, thumb; 2-D and cropper ranges;
    // RANGE a, b, c, d; line counts; PARM a and b.
    float numbers[4] = {0, 0, 0, 0};
    int numberCount = 0;
    int count = 0; // VECTORFIELD n, CHOOSER/TEXTDISPLAY/FILECHOOSER lines
    UI_Value *value = nullptr;  // sends, range, parameter or ramp colour value
    UI_Value *second = nullptr; // slider thumb-size value
    UI_Feel *menu = nullptr;    // menu of a menu button, XCF parent
    UI_Feel *parts[6] = {};     // FLEX
    UI_ParmValues parm;
    const char *confirmButtons[3] = {};
    // The definition's name, when the gadget is being defined under one.
    const char *name = nullptr;
};

// Builds one gadget; null when it cannot. The built feel is owned by
// whoever the dialog reader hands it to (its parent or its name).
typedef std::function<UI_Feel *(const UI_GadgetRequest &request)>
    UI_GadgetBuilder;

// Replaces the builder of a kind; an empty builder restores the toolkit's.
void UIsetGadgetBuilder(UI_GadgetKind kind, UI_GadgetBuilder builder);
// 1 when the kind's builder is the toolkit's own.
int UIisToolkitBuilder(UI_GadgetKind kind);
// Builds through the kind's builder.
UI_Feel *UIbuildGadget(const UI_GadgetRequest &request);
// The toolkit's own builder of a kind, for a registered builder that
// wants to fall back on it.
UI_Feel *UIbuildToolkitGadget(const UI_GadgetRequest &request);
// 1 when the toolkit builds the kind as a plain placeholder feel.
int UIisPlaceholderKind(UI_GadgetKind kind);
const char *UIgadgetKindName(UI_GadgetKind kind);

// The standard looks. A look factory answers looks that it keeps itself
// (shared looks are never deleted by their users).
struct UI_LookFactory
{
    // The standard look of a type code with a text (may be null).
    std::function<UI_Look *(int lookType, const char *text)> getLook;
    // The look of an image or icon name with a border style and a
    // highlight switch.
    std::function<UI_Look *(const char *name, int borderStyle,
                            int highlight)>
        getImageLook;
    // 1 when the look is one the factory keeps and shares.
    std::function<int(const UI_Look *look)> isSharedLook;
    // A new look of the caller's own that draws as the shared look given
    // (a fresh instance of its standard type), or null when none can be
    // made.
    std::function<UI_Look *(const UI_Look *shared)> copySharedLook;
};

// Replaces the look factory; null restores the toolkit's (a plain
// rectangle look in the standard colours, a label for the text types).
void UIsetLookFactory(const UI_LookFactory *factory);
int UIisToolkitLookFactory();
UI_Look *UIgetLook(int lookType, const char *text);
UI_Look *UIgetImageLook(const char *name, int borderStyle, int highlight);
int UIisSharedLook(const UI_Look *look);
// The look to change for one gadget: a look the factory shares among many
// gadgets is answered as a copy of the gadget's own (kept as UIkeepLook
// keeps it), so that a border, option or colour given to one gadget does
// not change every other look of that type; any other look is answered
// as it is, as is a shared one the factory cannot copy.
UI_Look *UIlookToChange(UI_Look *look);

// Keeps a look that a dialog made for the rest of the program (feels do
// not own their looks); answers it.
UI_Look *UIkeepLook(std::unique_ptr<UI_Look> look);
// The looks kept so far, in the order they were kept (tests and tools).
int UIkeptLookCount();
UI_Look *UIkeptLook(int i);

// The three layout sizes of the slider fields built from now on: the
// first two clamped to 0 .. 0.9, the third 1 unless it is above 0.
void UIsetSliderFieldSizes(float a, float b, float c);
void UIresetSliderFieldSizes(); // 0.15, 0.15 and 1
void UIgetSliderFieldSizes(float sizes[3]);

// Restores the toolkit's builders and look factory and frees the looks it
// made.
void UIresetWidgetFactory();
