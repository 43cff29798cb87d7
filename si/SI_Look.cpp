/*
 * Turns a look type number into a look object, either built once and kept in a table or built anew
 * on each call. SIgetLook checks the range, then the background hack, then folds types 30 and 32
 * into 4 and 1, and only then picks buildShared or buildOwned. Both builders take their standard
 * colours from one LookFactory, made on first use, which also keeps the shared looks and the hack
 * state. The ownership queries compare pointers with that table and ask UI_Looks about cached
 * images. Looks collected during a hack outlast SIendBGHack and stay listed until
 * SIclearBGHackLooks.
 */
#include "si/SI_Look.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_CheckLooks.h"
#include "ui/UI_ColorRect.h"
#include "ui/UI_Icon.h"
#include "ui/UI_LabeledLooks.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Standard colour indices the factory reads.
enum SI_StdColor {
    // The values are passed as they stand to UI_Looks::getColor and index LookFactory::colours, so
    // they cannot be renumbered freely. Index 10 has no name here but is still read with the
    // others.
    SI_FOREGROUND = 0,
    SI_BACKGROUND = 1,
    SI_PAPER = 2,
    SI_LIST_TITLE = 3,
    SI_LIST_ENTRY = 4,
    SI_BUTTON = 5,
    SI_BUTTON_STRIP = 6,
    SI_MENU_BAR = 7,
    SI_MENU = 8,
    SI_INPUT = 9,
    SI_SCROLLBAR_BG = 11,
    SI_SLIDER_THUMB = 12,
    SI_RADIO = 13,
    SI_FIELD_UNDERBAR = 14,
    // Both the size of the colour array and the limit of the loop that fills it: a new index must
    // stay below it, so raise it when adding one at the end.
    SI_STD_COLOR_COUNT = 15
};

const UT_Color theSiBlack(UT_Color::RGB, 0, 0, 0);
const UT_Color theSiWhite(UT_Color::RGB, 1, 1, 1);
const UT_Color theSiRed(UT_Color::RGB, 1, 0, 0);
const UT_Color theSiGreen(UT_Color::RGB, 0, 1, 0);
const UT_Color theSiBlue(UT_Color::RGB, 0, 0, 1);
const UT_Color theSiCheckGrey(UT_Color::RGB, 0.7f, 0.7f, 0.7f);
// The hue circle unrolled.
const UT_Color theSiHueStart(UT_Color::HSV, 0, 1, 1);
const UT_Color theSiHueEnd(UT_Color::HSV, 360, 1, 1);

// The factory's process-wide state.
struct LookFactory {
    // Set once the colours have been read. A later change in what UI_Looks::getColor returns is
    // therefore not seen until SIresetLooks drops the factory.
    bool coloursRead = false;
    UT_Color colours[SI_STD_COLOR_COUNT];
    // Indexed directly by look type, 0 to 76. Slots of types that isSharedType rejects, such as 0,
    // 30, 32 and 43 upwards, stay null.
    std::unique_ptr<UI_Look> shared[SI_LOOK_LAST + 1];

    // While this is set, SIgetLook answers type 10 from the fields below instead of from the
    // shared table.
    bool hackActive = false;
    bool hackTransparent = false;
    // Borrowed from the caller of SIbeginBGHack and handed to each colour rectangle made during
    // the hack; the factory never deletes it.
    UI_Value *hackColour = nullptr;
    // Plain pointers in the order the looks were requested. The looks belong to whoever asked for
    // them, and deleting one does not take it off this list.
    std::vector<UI_Look *> hackLooks;
};

// Null until something needs colours, looks or the hack. The queries test this pointer rather than
// call lookFactory(), so asking about a look never creates the factory.
std::unique_ptr<LookFactory> theLookFactory;

// The one way to the factory for code that may have to create it; it guarantees that the colours
// are filled in before the reference is returned.
LookFactory &lookFactory()
{
    if (!theLookFactory)
        theLookFactory.reset(new LookFactory);
    LookFactory &f = *theLookFactory;
    if (!f.coloursRead) {
        f.coloursRead = true;
        for (int i = 0; i < SI_STD_COLOR_COUNT; i++)
            f.colours[i] = UI_Looks::getColor(i);
    }
    return f;
}

// The reference points into the factory, so it must not be kept across SIresetLooks.
const UT_Color &stdColor(int index) { return lookFactory().colours[index]; }

// The larger label font: LabelFont at LabelFontSize plus 2, the size
// being 10 when the resource is absent (so 12 by default).
RE_OGLFont *largeLabelFont()
{
    UI_Manager *m = UI_Object::getManager();
    RE_OGLRender *r = UI_Object::getRenderer();
    // Without a manager or a renderer there is no font to find; label() takes the null and leaves
    // the look with the font it was made with.
    if (!m || !r)
        return nullptr;
    return r->findFont(m->getResource("LabelFont", "Helvetica"),
                       m->getResourceFloat("LabelFontSize", 10.0f) + 2.0f);
}

// Returns a new rectangle that the caller must own. The foreground is passed only where a type
// names one, as type 6 does; otherwise the one-colour constructor decides it.
UI_Look *rect(const UT_Color &bg, int border,
              const UT_Color *fg = nullptr)
{
    UI_Look *l = fg ? new UI_Rectangle(bg, *fg) : new UI_Rectangle(bg);
    l->setBorderStyle(border);
    return l;
}

// A label with the factory's default margins (4 by 2 pixels, centred).
UI_Text *label(const char *text, const UT_Color &bg, int border,
               RE_OGLFont *font)
{
    UI_Text *t = new UI_Label(text, 0);
    t->setBackground(bg);
    t->setBorderStyle(border);
    t->setPixelMargins(4, 2);
    if (font)
        t->setFont(font);
    return t;
}

// Sets its margins after label() has set the pixel margins. Type 23 wants the same justification
// but label()'s own margins, so it calls label() and setJustify itself.
UI_Text *leftLabel(const char *text, const UT_Color &bg, int border,
                   RE_OGLFont *font, float mx, float my)
{
    UI_Text *t = label(text, bg, border, font);
    t->setJustify(4);
    t->setMargins(mx, my);
    return t;
}

// A look with a box or button before its text: its margins and font.
UI_Text *boxed(UI_Text *t, RE_OGLFont *font, float mx, float my)
{
    t->setMargins(mx, my);
    if (font)
        t->setFont(font);
    return t;
}

// A text with a decoration at its right end in a square box, drawn
// without its own fill or border; owned decorations go with the label.
UI_LabeledLook *labeled(const char *text, const UT_Color &bg,
                        UI_Look *decoration, bool owned, RE_OGLFont *font)
{
    // An owned decoration is left out of the constructor and handed over through adoptSubLook
    // below, which passes its ownership to the label. One that is not owned goes in as a plain
    // pointer and stays with its owner.
    UI_LabeledLook *t = new UI_LabeledLook(
        text, owned ? nullptr : decoration, UI_JUSTIFY_LEFT, UI_PLACE_RIGHT, 1);
    t->setBackground(bg);
    t->setSquare();
    if (decoration)
    {
        decoration->setFlag(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS, 0);
        if (owned)
            t->adoptSubLook(std::unique_ptr<UI_Look>(decoration));
    }
    if (font)
        t->setFont(font);
    return t;
}

// Must agree with the cases of buildShared: a type accepted here without a case there would yield
// null and be tried again on every request.
bool isSharedType(int type)
{
    return (type >= 1 && type <= 29) || type == 31 ||
           (type >= 33 && type <= 42);
}

// The look of a shared type (30 and 32 already mapped to 4 and 1).
UI_Look *buildShared(int type)
{
    // Always the standard background, even during a hack: only type 10 is redirected, so type 11,
    // for instance, keeps this colour.
    const UT_Color &bg = stdColor(SI_BACKGROUND);
    switch (type) {
    case 1: return rect(stdColor(SI_RADIO), 4);
    case 2: return rect(stdColor(SI_MENU_BAR), 0);
    case 3: return rect(stdColor(SI_BUTTON_STRIP), 3);
    case 4: return rect(stdColor(SI_BUTTON), 1);
    case 5: return rect(stdColor(SI_SLIDER_THUMB), 1);
    case 6: {
        // The later setFlag call turns off the fill and the border highlights, so the black given
        // here is not painted as a background.
        UI_Look *l = rect(theSiBlack, 1, &theSiWhite);
        l->setFlag(UI_LOOK_BORDER_HILIGHTS | UI_LOOK_BACKGROUND, 0);
        return l;
    }
    case 7: return rect(stdColor(SI_SCROLLBAR_BG), 0);
    case 8: return rect(stdColor(SI_INPUT), 1);
    case 9: {
        UI_Look *l = new UI_InputLook(bg, stdColor(SI_FIELD_UNDERBAR));
        l->setBorderStyle(3);
        l->setFlag(UI_LOOK_LOCATE_BG, 1);
        return l;
    }
    case 10: return rect(bg, 0);
    case 11: return rect(bg, 1);
    case 12: return rect(bg, 8);
    case 13: return rect(bg, 11);
    case 14: return rect(bg, 10);
    case 15: return rect(bg, 2);
    case 16: return rect(bg, 13);
    case 17: return rect(stdColor(SI_PAPER), 0);
    case 18: return rect(stdColor(SI_PAPER), 1);
    case 19: case 20: case 21: case 22: { // scroll arrows
        // Indexed by type - 19: type 21 takes angles[2], which is 180.
        static const float angles[4] = {270, 90, 180, 0};
        return new UI_BevelArrow(stdColor(SI_BUTTON),
                                 stdColor(SI_SLIDER_THUMB), angles[type - 19],
                                 0.6f);
    }
    case 23: {
        // Shared looks are built with a null text, since one instance serves every caller; the
        // text given to SIgetLook is dropped for these types.
        UI_Text *t = label(nullptr, stdColor(SI_LIST_TITLE), 0,
                           UI_Looks::getFont("ListFont", "ListTitleSize"));
        t->setJustify(4);
        return t;
    }
    case 24: {
        UI_Text *t = leftLabel(nullptr, stdColor(SI_LIST_ENTRY), 1,
                               UI_Looks::getFont("ListFont", "ListFontSize"),
                               0.02f, 0.01f);
        t->setNoWrap(1);
        return t;
    }
    case 25: // check text
        return boxed(new UI_CheckText(nullptr, bg, theSiCheckGrey, 1),
                     UI_Looks::getFont("ListFont", "ListFontSize"), 0.01f, 0.01f);
    case 26: return rect(stdColor(SI_MENU), 3);
    case 27: return new UI_RampRect(theSiBlack, theSiRed, 3); // colour ramps
    case 28: return new UI_RampRect(theSiBlack, theSiGreen, 3);
    case 29: return new UI_RampRect(theSiBlack, theSiBlue, 3);
    case 31: {
        UI_Look *l = rect(stdColor(SI_BUTTON), 3);
        l->setFlag(UI_LOOK_LOCATE_BG, 1);
        return l;
    }
    case 33: return rect(stdColor(SI_MENU), 14);
    case 34: return rect(bg, 6);
    case 35: return rect(bg, 16);
    case 36: return rect(bg, 17);
    case 37: {                                     // angle dial
        UI_Look *l = new UI_Angle(stdColor(SI_BUTTON));
        l->setBorderStyle(1);
        return l;
    }
    case 38: case 39: {                            // bands
        // The two bands differ only in this argument: false for type 38, true for type 39.
        UI_Band *l = new UI_Band(type == 39);
        l->setBorderStyle(UI_BORDER_BEVEL);
        return l;
    }
    case 40: {                                     // split bar
        UI_Look *l = new UI_SplitBar(1, 0);
        l->setBackground(bg);
        return l;
    }
    case 41: {                                     // folder arrow
        UI_Look *l = new UI_FolderArrow(stdColor(SI_BUTTON),
                                        stdColor(SI_SLIDER_THUMB));
        l->setFlag(UI_LOOK_LOCATE_BG, 1);
        return l;
    }
    case 42: return rect(bg, 9);
    default: return nullptr;
    }
}

// The look of a type the caller owns.
UI_Look *buildOwned(int type, const char *text)
{
    const UT_Color &bg = stdColor(SI_BACKGROUND);
    const UT_Color &button = stdColor(SI_BUTTON);
    const UT_Color &menu = stdColor(SI_MENU);
    // Lambdas, so that a font is looked up only by the case that uses it and not on every call.
    auto buttonFont = [] { return UI_Looks::getFont("ButtonFont", "ButtonFontSize"); };
    auto menuFont = [] { return UI_Looks::getFont("MenuFont", "MenuFontSize"); };
    auto labelFont = [] { return UI_Looks::getFont("LabelFont", "LabelFontSize"); };
    switch (type) {
    case 43: return new UI_RampRect(theSiHueStart, theSiHueEnd, 3);
    case 44: return new UI_RampRect(theSiBlack, theSiWhite, 3);
    // Draws the same ramp as shared type 27, but as a new instance that the caller owns.
    case 45: return new UI_RampRect(theSiBlack, theSiRed, 3);
    case 46: case 47: {
        UI_ColorRect *l = new UI_ColorRect(theSiWhite, theSiBlack);
        l->setBorderStyle(type == 46 ? UI_BORDER_BEVEL : UI_BORDER_NONE);
        return l;
    }
    case 48: {
        UI_Text *t = label(text, stdColor(SI_MENU_BAR), 0, menuFont());
        t->setMargins(0.06f, 0.02f);
        return t;
    }
    case 49: {
        UI_Text *t = new UI_SelectorLook(text, 1);
        t->setBackground(stdColor(SI_MENU_BAR));
        t->setFlag(UI_LOOK_LOCATE_BG | UI_LOOK_BORDERS, 1);
        // A null font is not passed on; the look then keeps the one it started with.
        if (RE_OGLFont *f = buttonFont())
            t->setFont(f);
        return t;
    }
    case 50: case 51: case 52: {                   // text and an arrow
        // Indexed by type - 50: type 51, the face of the name menu in SI_MemoryButtons, takes
        // angles[1], which is 0.
        static const float angles[3] = {90, 0, 270};
        UI_Look *arrow =
            new UI_BevelArrow(button, button, angles[type - 50], 0.5f);
        arrow->setBorderStyle(UI_BORDER_NONE);
        return labeled(text, bg, arrow, true, buttonFont());
    }
    case 53: {                                     // text and a picture
        // An image file's look stays with the image cache; an icon or the
        // plain stand-in belongs to the label.
        UI_Look *picture = SIgetImageLook("LineArrow", 3, 0);
        UI_LabeledLook *t = labeled(text, button, picture,
                                    !UI_Looks::isCachedImage(picture),
                                    buttonFont());
        t->setFlag(UI_LOOK_LOCATE_BG, 1);
        return t;
    }
    case 54: {
        UI_Text *t = label(text, button, 1, buttonFont());
        t->setFlag(UI_LOOK_LOCATE_BG, 1);
        return t;
    }
    case 55: {
        UI_Text *t = boxed(new UI_RadioText(text, button, 3), buttonFont(),
                           0.04f, 0.02f);
        t->setFlag(UI_LOOK_LOCATE_BG, 1);
        return t;
    }
    case 56: return boxed(new UI_CheckText(text, bg, bg, 0), buttonFont(),
                          0.04f, 0.02f);
    case 57: return boxed(new UI_CheckText(text, button, button, 3),
                          buttonFont(), 0.04f, 0.02f);
    case 58: {
        UI_Text *t = new UI_FolderText(text, bg);
        if (RE_OGLFont *f = buttonFont())
            t->setFont(f);
        return t;
    }
    case 59: {
        UI_Text *t = new UI_FloaterText(text);
        if (RE_OGLFont *f = buttonFont())
            t->setFont(f);
        return t;
    }
    // Ignores the text, yet is not shared: each call makes another rectangle for the caller to
    // delete.
    case 60: return rect(bg, 5);
    case 61: return boxed(new UI_RadioText(text, menu, 15), menuFont(),
                          0.04f, 0.02f);
    case 62: return boxed(new UI_CheckText(text, menu, menu, 15), menuFont(),
                          0.04f, 0.02f);
    case 63: return leftLabel(text, menu, 5, menuFont(), 0.04f, 0.02f);
    case 64: return leftLabel(text, menu, 0, menuFont(), 0.04f, 0.02f);
    case 65: return label(text, bg, 1, labelFont());
    case 66: return label(text, bg, 8, labelFont());
    // Differs from type 66 only in its font, which is 2 larger than the LabelFontSize resource.
    case 67: return label(text, bg, 8, largeLabelFont());
    case 68: return label(text, bg, 11, labelFont());
    case 69: return label(text, bg, 0, labelFont());
    case 70: return label(text, stdColor(SI_PAPER), 0, labelFont());
    case 71: return label(text, stdColor(SI_PAPER), 1, labelFont());
    case 72: {
        UI_Text *t = new UI_Text(text, 4);
        t->setBorderStyle(3);
        if (RE_OGLFont *f = labelFont())
            t->setFont(f);
        return t;
    }
    case 73: return label(text, bg, 0,
                          UI_Looks::getFont("ListFont", "ListFontSize"));
    case 74: return label(text, bg, 1,
                          UI_Looks::getFont("ListFont", "ListFontSize"));
    case 75: return new UI_HueCircle();
    case 76: return UI_Looks::createSymbol(text, 3);
    default: return nullptr;
    }
}

} // namespace

UI_Look *SIgetLook(int type, const char *text)
{
    if (type == SI_LOOK_NONE)
        return nullptr;
    // Also guards the table, whose last index is SI_LOOK_LAST: type 77 prints the message and
    // returns null before shared[77] could be touched.
    if (type < 0 || type > SI_LOOK_LAST) {
        std::fputs("Missing SI_Look!!\n\r", stderr);
        return nullptr;
    }
    LookFactory &f = lookFactory();
    // Must come before the shared lookup, or type 10 would return the common background instance
    // and the panel's own colour would never be used.
    if (type == SI_LOOK_BACKGROUND && f.hackActive) {
        if (f.hackTransparent)
            return nullptr;
        // Default colours and no border; the colour follows the value.
        UI_ColorRect *l = new UI_ColorRect();
        l->setBorderStyle(UI_BORDER_NONE);
        l->setValue(f.hackColour);
        // Recorded so that the panel can find it later, but not put in the shared table:
        // SIlookToOwn hands it to the caller as its own.
        f.hackLooks.push_back(l);
        return l;
    }
    // Folded before the lookup so that both numbers give the same instance: types 30 and 4 return
    // one pointer, held in slot 4.
    if (type == SI_LOOK_SHARED_TRACK)
        type = SI_LOOK_TRACK;
    else if (type == SI_LOOK_SHARED_RADIO)
        type = SI_LOOK_RADIO;
    if (isSharedType(type)) {
        // Built at the first request and returned again on later ones, so a change a caller makes
        // to this look shows wherever the type is used.
        if (!f.shared[type])
            f.shared[type].reset(buildShared(type));
        return f.shared[type].get();
    }
    return buildOwned(type, text);
}

UI_Look *SIlookToOwn(UI_Look *look)
{
    // Gives null for a shared look, so a caller can store the result in an owning pointer without
    // testing first, as SI_MemoryButtons::ownLook does.
    return look && !SIisSharedLook(look) ? look : nullptr;
}

int SIisSharedLook(const UI_Look *look)
{
    // Cached images belong to the image cache and not to this table, so they are asked about first
    // and count as shared even before the factory exists.
    if (UI_Looks::isCachedImage(look))
        return 1;
    if (!look || !theLookFactory)
        return 0;
    for (const auto &s : theLookFactory->shared)
        if (s.get() == look)
            return 1;
    return 0;
}

UI_Look *SIcopySharedLook(const UI_Look *look)
{
    if (UI_Look *image = UI_Looks::copyCachedImage(look))
        return image;
    if (!look || !theLookFactory)
        return nullptr;
    // Finds the type from the slot holding the pointer and builds it afresh. Settings changed on
    // the shared instance since it was made are not carried over. A look obtained as type 30 is
    // found in slot 4.
    for (int type = 0; type <= SI_LOOK_LAST; type++)
        if (theLookFactory->shared[type].get() == look)
            return buildShared(type);
    return nullptr;
}

// The style reaches whichever of the three looks is made, but highlight is used only for an icon.
// The caller cannot tell from the arguments which it gets, so it must ask SIisSharedLook before
// deleting.
UI_Look *SIgetImageLook(const char *name, int style, int highlight)
{
    // An image file first (without a warning), then an icon look of that
    // name (the icon library reports a name it lacks, and the look then
    // shows its frame only), and only when no icon look can be made a plain
    // button-coloured rectangle. Only the image looks are shared.
    if (UI_Image *image = UI_Looks::getImage(name, style, 0))
        return image;
    if (UI_Icon *icon = UI_Looks::createIcon(name, style, highlight))
        return icon;
    return rect(stdColor(SI_BUTTON), style);
}

void SIbeginBGHack(UI_Value *colour, int transparent)
{
    LookFactory &f = lookFactory();
    // Only reports the nesting: the new colour and mode then replace the earlier ones. Nothing is
    // stacked, so a single SIendBGHack ends both.
    if (f.hackActive)
        std::fputs("Error: can't nest BG hack!\n", stderr);
    f.hackActive = true;
    f.hackColour = colour;
    f.hackTransparent = transparent != 0;
}

void SIendBGHack()
{
    LookFactory &f = lookFactory();
    if (!f.hackActive)
        std::fputs("Error: Can't end BG hack that wasn't begun\n", stderr);
    // Only the flag is cleared. The collected looks remain readable, and a later hack adds to the
    // same list unless SIclearBGHackLooks is called in between.
    f.hackActive = false;
}

int SIgetNumBGHackLooks()
{
    return theLookFactory ? int(theLookFactory->hackLooks.size()) : 0;
}

UI_Look *SIgetBGHackLook(int i)
{
    // Valid indices run from 0 to the count less 1; anything else gives null, as does a call
    // before the factory exists.
    if (!theLookFactory || i < 0 || i >= SIgetNumBGHackLooks())
        return nullptr;
    return theLookFactory->hackLooks[size_t(i)];
}

void SIclearBGHackLooks()
{
    if (theLookFactory)
        theLookFactory->hackLooks.clear();
}

// The next SIgetLook call that needs the factory makes a new one and reads the standard colours
// again. Looks made by buildOwned are not held here and survive.
void SIresetLooks() { theLookFactory.reset(); }
