// The look factory: one small integer look type (0 to 76) and an optional
// text give the standard appearance of every kind of gadget of the
// interface — which look class draws it, with which standard colours,
// border style, margins and font. Looks that carry no text are shared
// instances made on first use and never freed; the rest belong to the
// caller, who deletes a look only when SIisSharedLook says it is not
// shared.
//
// The background hack lets a panel that is being built redirect the plain
// background look (type 10) to looks that read its own colour value.
#pragma once

class UI_Look;
class UI_Value;

// Look types that callers name in code (the dialog reader and the widgets
// pass the numbers literally; these are the ones this module uses).
enum SI_LookType {
    SI_LOOK_NONE = 0,
    SI_LOOK_RADIO = 1,
    SI_LOOK_MENU_BAR = 2,
    SI_LOOK_BUTTON_STRIP = 3,
    SI_LOOK_TRACK = 4,
    SI_LOOK_THUMB = 5,
    SI_LOOK_BACKGROUND = 10,
    SI_LOOK_SHARED_TRACK = 30,
    SI_LOOK_SHARED_RADIO = 32,
    SI_LOOK_COLOR_RECT = 47,
    SI_LOOK_BUTTON_LABEL = 54,
    SI_LOOK_CHECK_TEXT = 56,
    SI_LOOK_RADIO_MENU = 61,
    SI_LOOK_PLAIN_LABEL = 69,
    SI_LOOK_LAST = 76
};

// The look of a type, or null (type 0; type 10 under a transparent
// background hack; types outside 0 to 76, which also print a message).
UI_Look *SIgetLook(int lookType, const char *text);
// 1 when the look is one of the factory's shared instances.
int SIisSharedLook(const UI_Look *look);
// The look when it is the caller's to delete; null for a shared one (or
// none).
UI_Look *SIlookToOwn(UI_Look *look);
// A new look, the caller's own, built as the shared standard look given
// was built, or showing the image file of a cached image look with its
// settings; null for any other look.
UI_Look *SIcopySharedLook(const UI_Look *look);
// A look named by an image: the image file's look (shared with the image
// cache), else an icon look of that name, else a rectangle in the button
// colour with that border style (both owned by the caller).
UI_Look *SIgetImageLook(const char *name, int style, int highlight);

void SIbeginBGHack(UI_Value *colour, int transparent);
void SIendBGHack();
int SIgetNumBGHackLooks();
UI_Look *SIgetBGHackLook(int i);
// Forgets the collected looks without deleting them (their panel owns
// them).
void SIclearBGHackLooks();

// Deletes the shared looks and the hack state (tests only: a look handed
// out before is gone afterwards).
void SIresetLooks();
