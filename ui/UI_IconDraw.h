// A vector icon: a short program of 2-D drawing commands in a square of
// 0 to 101, read from a text form (one command per line) or from the
// binary BINICON form, written in the binary form, and drawn by compiling
// it once per state (enabled, disabled) into display lists, one list per
// colour segment.
#pragma once

#include "util/UT_Color.h"

#include <iosfwd>
#include <memory>
#include <stdint.h>
#include <vector>

class RE_OGLRender;

// The commands' codes are their places in the command table (sorted by
// name); the binary form stores them.
enum UI_IconCommandCode : int16_t
{
    UI_ICON_ARC = 0,
    UI_ICON_ARCF,
    UI_ICON_BCLOS,
    UI_ICON_BGNCLOSEDLINE,
    UI_ICON_BGNLINE,
    UI_ICON_BGNOUTLINEPOLYGON,
    UI_ICON_BGNPOINT,
    UI_ICON_BGNPOLYGON,
    UI_ICON_COLOR,
    UI_ICON_DRAW,
    UI_ICON_ENDCLOSEDLINE,
    UI_ICON_ENDLINE,
    UI_ICON_ENDOUTLINEPOLYGON,
    UI_ICON_ENDPOINT,
    UI_ICON_ENDPOLYGON,
    UI_ICON_MOVE,
    UI_ICON_PCLOS,
    UI_ICON_PDR,
    UI_ICON_PMV,
    UI_ICON_PRINT,
    UI_ICON_VERTEX,
    UI_ICON_COMMAND_COUNT
};
static_assert(UI_ICON_COLOR == 8 && UI_ICON_VERTEX == 20 &&
                  UI_ICON_COMMAND_COUNT == 21,
              "icon command codes are stored in BINICON files");

// The named colour codes of the colour commands.
enum UI_IconColorCode
{
    UI_ICON_COLOR_ICON = -10000,    // "iconcolor"
    UI_ICON_COLOR_OUTLINE = -10001, // "outlinecolor"
    UI_ICON_COLOR_SHADOW = -10002   // "shadowcolor"
};

class UI_IconDraw
{
public:
    // Reads the text or binary form from the stream; name is used in the
    // messages.
    UI_IconDraw(const char *name, std::istream &in);
    // Opens path through the archive; a path that cannot be opened gives
    // an empty icon.
    explicit UI_IconDraw(const char *path);
    virtual ~UI_IconDraw();
    UI_IconDraw(const UI_IconDraw &) = delete;
    UI_IconDraw &operator=(const UI_IconDraw &) = delete;

    virtual const char *className() const { return "UI_IconDraw"; }

    // Writes the binary form next to path (its extension replaced by, or
    // extended with, ".bicon"). Answers 1 when every byte was written.
    int saveBinary(const char *path) const;
    // The binary form on a stream; answers the stream's state.
    int writeBinary(std::ostream &out) const;

    // Draws in the current projection with the look's state word (its
    // enabled bit 0x1 and pointer-inside bit 0x100 matter).
    void draw(RE_OGLRender *r, uint32_t state);

    int getCommandCount() const { return int(myCommands.size()); }
    int getCode(int i) const { return myCommands[size_t(i)].code; }
    // The command's arguments (null for a command without any).
    const float *getArgs(int i) const
    {
        return myCommands[size_t(i)].args.get();
    }
    static int getArgCount(int code);
    static const char *getCommandName(int code);

    // The RGB colour of a colour code of 0 or below (a colour map entry
    // for codes of 1 and above is the render's).
    static UT_Color colorOfCode(int code, uint32_t state);

    // Reads the binary form's body (after the "BINICON" line) into this
    // icon: used by the icon library and the text reader.
    void readBinary(std::istream &in);

private:
    struct Command
    {
        int16_t code;
        std::unique_ptr<float[]> args;
    };
    struct Segment
    {
        int colorIndex; // -1 for an RGB colour
        UT_Color color;
        unsigned list;
    };
    struct Compile;

    void readText(const char *name, std::istream &in);
    void run(Compile &c, size_t i);
    void setColor(Compile &c, int code);
    void outline(Compile &c, size_t at, int code);

    std::vector<Command> myCommands;
    std::vector<Segment> mySegments[2]; // disabled, enabled
};
