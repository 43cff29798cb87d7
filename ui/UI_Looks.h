// The toolkit's shared look resources: the twenty standard colours that
// every look starts from and the table of further named colours read from
// the "MiscColors" files.
#pragma once

#include "util/UT_Color.h"

#include <stddef.h>

enum UI_StandardColor
{
    UI_FOREGROUND_COLOR = 0,
    UI_BACKGROUND_COLOR = 1,
    UI_PAPER_COLOR = 2,
    UI_BUTTON_COLOR = 5,
    UI_BUTTON_STRIP_COLOR = 6,
    UI_MENU_COLOR = 8,
    UI_LINE_COLOR = 19,
    UI_STANDARD_COLOR_COUNT = 20
};
static_assert(UI_LINE_COLOR == 19 && UI_STANDARD_COLOR_COUNT == 20,
              "standard colour indices keep their stored values");

class UI_Looks
{
public:
    // The standard colour of an index 0..19 (out of range: the fallback).
    static const UT_Color &getColor(int index);
    // The standard colour whose resource name equals name ignoring case;
    // black when none does.
    static const UT_Color &getColor(const char *name);
    // A standard colour (exact name), a colour of the "MiscColors" files,
    // the fallback, or black.
    static const UT_Color &getMiscColor(const char *name,
                                        const UT_Color *fallback);
    static const char *getColorName(int index);

    // Reads the lines of one "MiscColors" file into the further-colour
    // table: lines of at most 8191 characters, at most 31 words, at most
    // 4096 names. Answers the number of lines used.
    static int parseMiscColors(const char *text, size_t length);

    // Forgets both tables, so that the next request reads them again.
    static void resetState();
};
