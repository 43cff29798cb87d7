// The toolkit's shared look resources: the twenty standard colours that
// every look starts from and the table of further named colours read from
// the "MiscColors" files.
#pragma once

#include "util/UT_Color.h"

#include <stddef.h>
#include <string>

class RE_OGLFont;
class UI_Icon;
class UI_IconText;
class UI_Image;
class UI_Image2;
class UI_Look;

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

    // The look factory (process-wide, main thread).
    //
    // The bitmap font the resource fontResource names ("Helvetica" when
    // absent) at the size of the resource sizeResource (11 when absent);
    // null without a manager and a render.
    static RE_OGLFont *getFont(const char *fontResource,
                               const char *sizeResource);
    // A new icon look of the library icon name (or of two icons) with a
    // border style; highlight sets "locate_bg" and the background colour.
    // Null when the look cannot be allocated.
    static UI_Icon *createIcon(const char *iconName, int style,
                               int highlight);
    static UI_Icon *createIcon(const char *iconName, const char *iconName2,
                               int style, int highlight);
    // A new icon-and-text look, left-aligned, in the button font.
    static UI_IconText *createIconText(const char *iconName,
                                       const char *text, int style,
                                       int highlight);
    // A new look of one or two image files, each name resolved on the UI
    // path through the image file templates.
    static UI_Image2 *createImage2(const char *name, const char *name2,
                                   int style);
    // The shared image look of an image name (kept for the program), or
    // null when no file of that name is on the UI path; complain reports
    // the first failure of a name as a warning.
    static UI_Image *getImage(const char *name, int style, int complain);
    // A new look that shows a named symbol in a frame of the border style
    // (an unknown name shows the frame only).
    static UI_Look *createSymbol(const char *symbolName, int style);
    // The image file an image name resolves to: the first of "Icons/%s.pic",
    // "Icons/%s.pic.Z", "%s.pic", "%s.pic.Z" found on the UI path; empty
    // when none is.
    static std::string resolveImage(const char *name);
    // 1 when the look is one of the image cache's shared looks.
    static int isCachedImage(const UI_Look *look);
    // A new image look, the caller's own, of the file a cached image look
    // shows, with its border style, colours and options; null for any
    // other look.
    static UI_Image *copyCachedImage(const UI_Look *look);
    // Forgets the image cache (tests).
    static void resetImageCache();
};
