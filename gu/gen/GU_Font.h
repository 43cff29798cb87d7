// Type 1 outline fonts: the reader that deciphers a font file's glyph
// programs and subroutines, and the text builder that runs those programs
// and lays lines of glyph outlines into a detail.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include "math/UT_Matrix4.h"
#include "util/UT_KeyedHash.h"

class GU_Detail;
class GEO_Point;
class UT_Interrupt;

// Load status of a font.
enum GU_FontStatus : int {
    GU_FONT_VALID = 0,
    GU_FONT_INVALID = -1,
    GU_FONT_NO_MEMORY = -2
};

// One deciphered glyph program or subroutine: where it starts in the
// program buffer and how many bytes it has.
struct GU_FontProgram {
    int offset = 0;
    int length = 0;
};

// The reader over a font file held in memory. The enciphered private part
// is deciphered in place, behind the read position.
class GU_FontStream {
public:
    // Reads the whole stream (at most maxBytes); false when it is larger,
    // cannot be read or memory runs out (*noMemory then set). A file of
    // binary segments (0x80, type, little-endian length) is joined into
    // one text before parsing.
    bool open(std::istream &is, size_t maxBytes, bool *noMemory);
    // The next token into token (at most 99 characters and a terminating
    // zero); its length, 0 at the end of the data.
    int nextToken(char *token);
    // The next token as a decimal integer; 1 on success, 0 when no token
    // or not a number.
    int readInt(int *value);
    // The next byte; 0 at the end.
    int getByte(char *c);
    void detectHex();
    void decipherEexec();
    int left() const { return myEnd - myPos; }

    std::vector<unsigned char> myBuffer;
    int myPos = 0;
    int myEnd = 0;
    int mySegmentLeft = 0;
    bool myHex = false;
    bool myBinary = false;
    // Where the first binary segment of a segmented file begins in the
    // joined text; -1 for a file that was not segmented.
    int myBinaryStart = -1;

private:
    // The next enciphered byte as read from the file (hex pairs and
    // segment headers taken care of); false at the end.
    bool nextCipherByte(unsigned char *out);
    bool readSegmentHeader();
    // The eexec keyword just read ends a segmented file's text segment:
    // only white space lies between it and the binary segment.
    bool binarySegmentFollows() const;
    bool joinPfbSegments();
};

// A segment of a glyph contour, relative to the end of the previous one.
struct GU_FontSegment {
    int32_t dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0, dx3 = 0, dy3 = 0;
    bool isLine = false;
};

// What the glyphs of a text make and run: weighed before anything of the
// text is built.
struct GU_FontTextCost {
    int64_t glyphs = 0;
    int64_t operations = 0; // glyph-program operations run
    int64_t points = 0;
    int64_t vertices = 0;
    int64_t primitives = 0;
    // The frame's budget stopped the weighing (the glyphs it ran cost the
    // frame): the text is refused whatever it holds.
    bool stopped = false;
    // Past a budget, the glyphs not met before were counted, not run: the
    // elements and operations are those of the glyphs run.
    bool partial = false;
};

// The contour under construction and the placement state of one text.
class GU_FontPath {
public:
    void addLine(int32_t dx, int32_t dy);
    void addCurve(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3);
    // Turns the collected contour into a primitive and empties the path.
    // Without a detail the contour is only counted (myPointCount and the
    // others grow by what it would make).
    void flush(GU_Detail *gdp, const UT_Matrix4 &m);
    void placePoint(GEO_Point *pt, float x, float y, const UT_Matrix4 &m);
    void resetRange();

    std::vector<GU_FontSegment> mySegments;
    int myCurveCount = 0;
    int myLineCount = 0;
    bool myClosed = false;
    bool myAccentHold = false;
    float myOriginX = 0, myOriginY = 0;
    float myStartX = 0, myStartY = 0;
    float myCurX = 0, myCurY = 0;
    float myMinX = 10000, myMaxX = 0, myMinY = 10000, myMaxY = 0;
    bool myInterrupted = false;
    UT_Interrupt *myInterrupt = nullptr;
    // What the contours flushed without a detail would have made.
    int64_t myPointCount = 0, myVertexCount = 0, myPrimCount = 0;

private:
    void clear();
};

// The glyph interpreter's integer stacks: arrays of SIZE entries with a
// count of the entries held.
struct GU_FontStack {
    static constexpr int SIZE = 50;
    // Puts value on top: -1 when the SIZE entries are full, else 0.
    static int push(int32_t *stack, int *count, int32_t value);
    // Takes the top n values into out, topmost first: -1 (nothing taken)
    // when fewer than n are held, else 0.
    static int pop(int32_t *stack, int *count, int32_t *out, int n);
};

class GU_Font {
public:
    GU_Font();
    ~GU_Font();
    GU_Font(const GU_Font &) = delete;
    GU_Font &operator=(const GU_Font &) = delete;

    // Drops everything; status -1. Returns 0.
    int reset();
    // Reads and parses a whole font file; status 0 on success. Reports its
    // own failures. Polls interrupt (null: does not poll).
    int load(std::istream &is, UT_Interrupt *interrupt = nullptr);
    int status() const { return myStatus; }
    // Reports the status: -2 as a system error, -1 as "The font is not
    // valid"; nothing for a valid font.
    void reportError() const;

    // Appends the outlines of text to gdp (see the text syntax of the font
    // operator: "\n" breaks lines, "\\" is the backslash, "\65" glyph 65).
    // Polls interrupt (null: does not poll). The whole text is weighed
    // first (weighText): a text whose points, vertices and primitives would
    // pass the synth's memory budget, or whose glyph operations would pass
    // what is left of the frame's budget, builds nothing and is refused
    // with an error.
    void buildText(GU_Detail *gdp, const char *text, float italic, float sx, float sy, float tx,
                   float ty, float tz, float kernX, float kernY, int hcenter, int vcenter,
                   UT_Interrupt *interrupt = nullptr);

    // What the glyphs of text run and make, each distinct glyph run once
    // without building (glyphs x operations, points, vertices, primitives),
    // its operations charged to the frame's budget of the cook interrupt
    // polls for. Once the text is past a budget, glyphs not met before are
    // counted and not run, so that the weighing never runs more than it
    // refuses.
    GU_FontTextCost weighText(const char *text, UT_Interrupt *interrupt = nullptr);

    // -- What the reader found ---------------------------------------------
    int glyphCount() const { return int(myGlyphs.size()); }
    int subrCount() const { return int(mySubrs.size()); }
    const GU_FontProgram &glyph(int i) const { return myGlyphs[size_t(i)]; }
    const GU_FontProgram &subr(int i) const { return mySubrs[size_t(i)]; }
    const unsigned char *program() const { return myProgram.data(); }
    int programFill() const { return myProgramFill; }
    size_t programBufferSize() const { return myProgram.size(); }
    int encoding(int code) const { return (code >= 0 && code < 256) ? myEncoding[code] : -1; }
    int lenIV() const { return myLenIV; }
    int fontMatrixCount() const { return myFontMatrixCount; }
    const UT_Matrix4 &fontMatrix() const { return myFontMatrix; }
    const std::string &fullName() const { return myFullName; }

    // Largest font file read, in bytes.
    static constexpr size_t MAX_FILE_BYTES = size_t(32) << 20;
    // Operators one glyph (with its subroutines and accent) may run: a
    // font file's subroutines can call one another in a loop, which would
    // hang the cook, so a glyph past the count is given up with an error.
    static constexpr int MAX_GLYPH_OPERATIONS = 1 << 16;

private:
    int parse(GU_FontStream &s, UT_Interrupt *interrupt);
    int readFontMatrix(GU_FontStream &s);
    int readEncoding(GU_FontStream &s, UT_Interrupt *interrupt);
    int readSubrs(GU_FontStream &s, UT_Interrupt *interrupt);
    int readCharStrings(GU_FontStream &s, UT_Interrupt *interrupt);
    // Deciphers length charstring bytes at the read position into the
    // program buffer; -1 when the data ends first or on an interrupt.
    int readProgram(GU_FontStream &s, int length, UT_Interrupt *interrupt, GU_FontProgram *out);
    void enterName(const char *name, int code);
    // Decodes the number of a glyph program that starts with firstByte
    // (32 to 255), reading its further bytes at *position (moved past
    // them), and pushes it on the operand stack. A number cut off by the
    // program's end, or a full stack, makes the font not valid.
    void pushNumber(int *position, int firstByte);
    // Runs one glyph program; the operations it ran into *operations when
    // given. Without a detail the contours are only counted.
    void drawGlyph(GU_Detail *gdp, int glyphIndex, GU_FontPath *path, float *penX, float *penY,
                   const UT_Matrix4 &m, int *operations = nullptr);
    // Walks text as the layout reads it: visit(index) for every glyph drawn
    // (an index out of range already taken as 0) and visit(-1) for every
    // line break; a visit answering false ends the walk.
    template <typename Visit> void walkText(const char *text, Visit visit) const;
    // Whether a text of cost fits the budgets (an error added when not);
    // released are the bytes gdp holds already that the text may reuse.
    bool textFits(const GU_FontTextCost &cost, double released, UT_Interrupt *interrupt) const;
    int translatePoints(float dx, float dy, float dz, int *firstPoint, GU_Detail *gdp,
                        UT_Interrupt *interrupt);

    // The interpreter's state while a glyph is drawn, reset before each
    // glyph: the operand, return, accent and result stacks, the flex
    // points, and the end of the program running.
    struct Interpreter {
        struct Return {
            int pos;
            int end;
        };
        int32_t operands[GU_FontStack::SIZE];
        int nOperands = 0;
        Return returns[GU_FontStack::SIZE];
        int nReturns = 0;
        int32_t accents[GU_FontStack::SIZE];
        int nAccents = 0;
        int32_t results[GU_FontStack::SIZE];
        int nResults = 0;
        int32_t flexX[7], flexY[7];
        int nFlex = 0;
        int end = 0;

        void clear() { nOperands = nReturns = nAccents = nResults = nFlex = 0; }
    };
    Interpreter myRun;
    bool myFlex = false;
    int32_t myFlexX = 0, myFlexY = 0;
    int myStatus = GU_FONT_INVALID;
    int myLenIV = 4;
    int myFontMatrixCount = 0;
    std::string myFullName;
    bool myHasFullName = false;
    UT_Matrix4 myFontMatrix;
    std::vector<GU_FontProgram> mySubrs;
    bool myHasSubrs = false;
    std::vector<GU_FontProgram> myGlyphs;
    bool myHasGlyphs = false;
    std::vector<unsigned char> myProgram;
    int myProgramFill = 0;
    int myEncoding[256];
    std::unordered_map<std::string, int, UT_KeyedStringHasher> myGlyphNames;
};
