// A read-only view of many lines of text: a bounded store (2000 lines by
// default, the oldest dropped first) scrolled in pixels, mirrored in two
// optional scroll values, panned with the pointer or one line's part
// selected and copied to the clipboard. It fills itself from its value: a
// file or folder name (mode 0), the whole text (mode 1) or text to append
// (mode 2).
#pragma once

#include "io/VFS_Open.h"
#include "ui/UI_Feel.h"

#include <vector>
#include <algorithm>
#include <iosfwd>
#include <map>
#include <stdint.h>
#include <string>

class RE_OGLFont;
struct UT_DirHandle;

enum UI_TextDisplayMode
{
    UI_TEXTDISPLAY_FILE = 0,
    UI_TEXTDISPLAY_TEXT = 1,
    UI_TEXTDISPLAY_APPEND = 2
};

// The lines of a text display in order, oldest first, in a ring: dropping
// the oldest keeps its slot (and a string's buffer) for the next line, so
// a display kept full appends without heap calls once its lines are as
// long as the ones they replace.
template <class T> class UI_LineRing
{
public:
    size_t size() const { return myCount; }
    bool empty() const { return myCount == 0; }
    T &operator[](size_t i) { return mySlots[(myHead + i) % mySlots.size()]; }
    const T &operator[](size_t i) const
    {
        return mySlots[(myHead + i) % mySlots.size()];
    }
    T &front() { return (*this)[0]; }
    T &back() { return (*this)[myCount - 1]; }
    const T &back() const { return (*this)[myCount - 1]; }
    // The slot after the last line, holding whatever it held before.
    T &pushSlot()
    {
        if (myCount == mySlots.size())
        {
            std::vector<T> grown(std::max<size_t>(16, mySlots.size() * 2));
            for (size_t i = 0; i < myCount; i++)
                grown[i] = std::move((*this)[i]);
            mySlots.swap(grown);
            myHead = 0;
        }
        myCount++;
        return back();
    }
    void popFront()
    {
        myHead = (myHead + 1) % mySlots.size();
        myCount--;
    }
    void popBack() { myCount--; }
    void erase(size_t i)
    {
        for (; i + 1 < myCount; i++)
            std::swap((*this)[i], (*this)[i + 1]);
        myCount--;
    }
    void clear() { myHead = myCount = 0; }

private:
    std::vector<T> mySlots;
    size_t myHead = 0, myCount = 0;
};

class UI_TextDisplay : public UI_Feel
{
public:
    UI_TextDisplay(UI_Look *look, float width, int rows,
                   const char *fileName);
    ~UI_TextDisplay() override;

    const char *className() const override { return "UI_TextDisplay"; }
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void focusGained() override;
    void focusMoved(UI_Feel *holder) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void doOpen() override;
    // A drop of text arrives as typing: the source's text items joined
    // with blanks, one keyboard record per character handed to the
    // display's key handling (the display's key value, else its parents).
    int dropTest(UI_DragSource *source) override;
    int dropAccept(UI_DragSource *source, const char *kind) override;
    void dropChoices(UI_DragSource *source,
                     std::vector<UI_DropChoice> &choices) override;

    void setMode(int mode) { myMode = mode; }
    int getMode() const { return myMode; }
    // Who named the file of mode 0 and loadFile: synth content reads only
    // what its access allows, and lists no folder.
    void setAccess(const VFS_Access &access) { myAccess = access; }

    void clear();
    void setText(const char *text);
    void appendText(const char *text);
    void addLine(const char *line, int update);
    void replaceLastLine(const char *line, int showEnd);
    void loadFile(int force);
    void setFileName(const char *name);
    // Replaces the text with the entry names of a folder listing ("."
    // left out), one a line.
    void fillFromDirectory(UT_DirHandle *dir);
    // Replaces the text with the lines of a stream (at most 8191
    // characters a line; longer lines continue on the next).
    void readStream(std::istream &in);
    void setMaxLines(int n);
    int getMaxLines() const { return myMaxLines; }
    int removeLine(int i);
    int getLastLine(char *buffer, int size) const;
    int getLineCount() const { return int(myLines.size()); }
    const std::string &getLine(int i) const { return myLines[size_t(i)]; }

    RE_OGLFont *getFont();
    void setFont(RE_OGLFont *font);
    // 1 when a font was set (getFont otherwise takes the default).
    int hasFont() const { return myFont != nullptr; }
    void setVerticalValue(UI_Value *v);
    void setHorizontalValue(UI_Value *v);
    int scrollTo(int x, int y, int notify);
    int canScrollX();
    int canScrollY();
    int getScrollX() const { return myScrollX; }
    int getScrollY() const { return myScrollY; }
    int getFirstVisibleLine();
    void setFirstVisibleLine(int n);
    int getLongestWidth() const { return myLongestWidth; }
    int getTextHeight() const { return myTextHeight; }

    int getSelectionLine() const { return mySelectionLine; }
    int getSelectionStart() const { return mySelectionStart; }
    int getSelectionEnd() const { return mySelectionEnd; }
    void copySelection();

    // Each tab becomes 1 to 8 blanks, up to the next multiple of 8.
    static std::string expandTabs(const std::string &line);

private:
    // Stores one expanded line, dropping the oldest past the limit;
    // answers the number dropped.
    int storeLine(std::string line);
    // Stores text (a C string) with its tabs expanded in the slot of the
    // next line.
    int storeExpanded(const char *text);
    void dropOldest();
    int widthOf(const std::string &s);
    void countWidth(int width, int add);
    void recountWidths();
    void updateVerticalSteps();
    void updateHorizontalSteps();
    void alignValues();
    int maxScrollX();
    int maxScrollY();
    int fontHeight();
    int lineAt(int y);
    int columnAt(int x);
    void startSelection(int x, int y);
    void extendSelection(int x);
    void finishSelection(int x);
    void showOneLine(const char *text);
    // Draws the line again alone, over its strip of the look.
    void redrawOneLine(int line);

    UI_LineRing<std::string> myLines;
    UI_LineRing<int> myWidths;
    // How many lines have each width: the widest is the last key, kept as
    // lines come and go without rescanning the store.
    std::map<int, int> myWidthCounts;
    int myMode;
    UI_Value *myVerticalValue;
    UI_Value *myHorizontalValue;
    RE_OGLFont *myFont;
    std::string myFileName;
    bool myHasFileName;
    VFS_Access myAccess;
    int myTextHeight;
    int64_t myFileTime;
    int myScrollY;
    int myMaxLines;
    int myRedrawLine;
    int mySelectionLine;
    int mySelectionStart, mySelectionEnd;
    int mySelectionAnchor, mySelectionLast;
    int myScrollX;
    int myLongestWidth;
    int myLastWidth;
    int myVisibleRows;
    int myRows;
    int myPressX, myPressY;
    uint16_t myDisplayFlags;
    bool myReloadAtOpen;
    // The cut text the last drop choice offered.
    std::string myDropChoiceText;
};
