// The one-line text entry: shows the bound value as text, lets the user
// edit that text with the keyboard and the mouse, and writes it back to the
// value when the edit is committed (the keyboard focus leaves, a drop or a
// right-button recall). Numeric fields format their value with a fixed
// number of digits and decimals and accept only the characters of a
// number.
#pragma once

#include "ui/UI_HelpFeel.h"

#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

class RE_OGLFont;
class UI_UnixCommand;
class UI_XCF;

// Field types.
enum UI_InputFieldType
{
    UI_INPUT_TEXT = 0,
    UI_INPUT_FLOAT = 1,
    UI_INPUT_INTEGER = 2
};

// Bits of a field's edit state.
enum UI_InputEditState : uint16_t
{
    UI_INPUT_PAST_RIGHT = 0x1,    // the text runs past the right edge
    UI_INPUT_SCROLL_TIMER = 0x2,  // the auto-scroll timer is armed
    UI_INPUT_DOUBLE_CLICK = 0x4,  // the double-click time runs
    UI_INPUT_LADDER = 0x8,        // the drag ladder is open
    UI_INPUT_RIGHT_PRESS = 0x10,  // a right-button press runs
    UI_INPUT_TEXT_DRAG = 0x20,    // the selection is being dragged away
    UI_INPUT_PRESS_IN_SEL = 0x40, // a left press began in the selection
    UI_INPUT_CAN_RECALL = 0x80,   // the saved text can be recalled
    UI_INPUT_STALE = 0x100,       // the value changed while closed
    UI_INPUT_HOLD_REDRAW = 0x200  // no redraw while the value is applied
};
static_assert(UI_INPUT_CAN_RECALL == 0x80 && UI_INPUT_HOLD_REDRAW == 0x200,
              "edit state bits keep their values");

// The field's states in its feel flag word.
enum UI_InputFeelFlag : uint32_t
{
    UI_INPUT_EDITING = 0x4,   // holds the keyboard focus or a press runs
    UI_INPUT_DIRTY = 0x8,     // edited since the last commit
    UI_INPUT_WARN = 0x40,     // warning sound at the next drawing
    UI_INPUT_CROSSING = 0x10000
};

// Bits of the field options.
enum UI_InputOption : uint32_t
{
    UI_INPUT_MIDDLE_LADDER = 0x1, // the middle button opens the drag ladder
    UI_INPUT_CENTERED = 0x2       // centre the text in the field
};

// An object that answers drag and drop for a field in its place.
class UI_DropDelegate
{
public:
    virtual ~UI_DropDelegate() = default;
    virtual int dropAccept(UI_DragSource *source, const char *kind) = 0;
    virtual int dropTest(UI_DragSource *source) = 0;
    virtual void dropChoices(UI_DragSource *source,
                             std::vector<UI_DropChoice> &choices) = 0;
};

class UI_InputField : public UI_HelpFeel
{
public:
    UI_InputField(UI_Look *look, float width, float height);
    ~UI_InputField() override;

    const char *className() const override { return "UI_InputField"; }
    void handleEvent(UI_Event *event) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void keyboardFocusGained() override;
    void keyboardFocusLost(UI_Feel *next) override;
    void keyPressed(UI_Event *event) override;
    int acceptsKeyboardFocus() override { return 1; }
    // A drag of the selection offers its text (the kind "text", item 0,
    // copied through the cut buffer only when it is asked for); a drop of
    // text replaces the field's text and commits it.
    void *getDragData(const char *kind, int index) override;
    int canDrop(const char *type, void *data) override;
    int dropTest(UI_DragSource *source) override;
    int dropAccept(UI_DragSource *source, const char *kind) override;
    void dropChoices(UI_DragSource *source,
                     std::vector<UI_DropChoice> &choices) override;
    // With a delegate (not owned; null: none) every drop question goes to
    // it unchanged and the field's own drop handling is not used.
    void setDropDelegate(UI_DropDelegate *delegate) { myDropDelegate = delegate; }
    UI_DropDelegate *getDropDelegate() const { return myDropDelegate; }
    void draw(RE_OGLRender *r, int x, int y) override;
    // The start of a field's drawing: a pending warning (its sound plays
    // and the flag goes) or a closed field ends it with 0; otherwise the
    // draw plane state is pushed, the look is drawn behind the text when
    // drawFlags bit 0 is set, and the answer is 1.
    int drawPreparation(RE_OGLRender *r, int x, int y);
    // The end of a field's drawing: the open ladder (and a help popup) over
    // the text, then the draw plane state pushed at its start is popped.
    void drawLadderAndFinish(RE_OGLRender *r, int x, int y);
    // The field fills its look first unless a warning or the help popup
    // takes its next drawing, or it draws no look.
    int drawsLookFirst() const override;
    void doOpen() override;
    void doClose() override;

    virtual RE_OGLFont *getFont(RE_OGLRender *r);
    // The font of the text (null: the input font of the resources).
    void setFont(RE_OGLFont *font) { myFont = font; }
    // The font set or found so far (null before either).
    RE_OGLFont *fontField() const { return myFont; }
    // The font named by two resources (face, default Helvetica; size,
    // default 11).
    static RE_OGLFont *findResourceFont(RE_OGLRender *r,
                                        const char *faceResource,
                                        const char *sizeResource);
    // One typed character; 0 when a non-strict field took a character its
    // map refuses.
    virtual int insertKey(char c, const UI_Event &event);
    // One character typed with Alt or Ctrl.
    virtual int commandKey(char c, const UI_Event &event);

    void setFieldType(int type);
    int getFieldType() const { return myFieldType; }
    void setCharMap(const unsigned char *map256) { myCharMap = map256; }
    void setIdentifierMap();
    void setNoBlankMap();
    void setText(const char *s);
    const char *getText() const { return myText.c_str(); }
    int getTextLength() const { return int(myText.size()); }
    void setSavedText(const char *s) { mySavedText = s ? s : ""; }
    const char *getSavedText() const { return mySavedText.c_str(); }
    void saveText();
    void recallText();
    void commit(int force);
    void selectAll();
    void copy();
    void cut();
    void paste(const UI_Event &event);
    int isLadderOpen() const { return (myEditState & UI_INPUT_LADDER) != 0; }
    // The drag ladder of numeric fields (one shared by all fields): opened
    // by a middle press over the pointer, closed on release. Both do
    // nothing unless fieldOptions has UI_INPUT_MIDDLE_LADDER.
    void openLadder(const UI_Event &event);
    // Alt+E: the text goes to a new private file of the scratch folder and
    // the program's editor (UTgetEditor) is started on it from an argument
    // vector; when it ends, the file's text is typed over the whole text.
    void editExternally(const UI_Event &event);
    int isEditingExternally() const;
    // Looks at the editor now instead of at its next poll (tests).
    void pollExternalEditor();
    // The editor's argument vector for a file: the words of the program's
    // editor, then the file as one word.
    static std::vector<std::string> editorCommand(const char *file);
    void destroy() override;
    void closeLadder();
    // The shared ladder (made on first use).
    static UI_XCF *getLadder();
    int getAnchor() const { return myAnchor; }
    int getCursor() const { return myCursor; }
    int getFirstVisible() const { return myFirstVisible; }
    uint16_t getEditState() const { return myEditState; }
    // The pixel offset of centred text.
    int textOffset();
    // The character index at a local pixel x (already less 2).
    int indexAt(int x);
    // Places the cursor after the pointer; 1 when the press is inside the
    // selection.
    int pressAt(const UI_Event &event);
    // Moves the cursor (and scrolls) after the pointer; 1 when it changed.
    int dragTo(const UI_Event &event, int step);

    static UI_Value *getCutBuffer();
    // The process-wide pixel offset a press resets and a release adds to
    // its pointer, so that a field moved while pressed still measures the
    // release against the place it was pressed in.
    static void setReleaseOffset(int dx, int dy);
    static void getReleaseOffset(int &dx, int &dy);
    // The auto-scroll tick in milliseconds for a pointer that many pixels
    // beyond the text: the farther, the faster.
    static int scrollDelay(int pixels);

    // Public settings that owners write directly.
    int digits = -1;
    int decimals = 0;
    int strictFilter = 1;
    uint32_t fieldOptions = UI_INPUT_MIDDLE_LADDER;
    uint32_t drawFlags = 0x1;

private:
    // The width of the character at byte i (as the font draws it).
    int charWidth(int i);
    // The starts of the characters after and before byte i, and the
    // carets and first shown byte moved onto characters' starts.
    int nextChar(int i) const;
    int prevChar(int i) const;
    void snapToChars();
    int textArea();
    void revealForward();
    void revealBackward();
    void deleteSelection();
    void insertChar(char c);
    void deleteOne(int backspace);
    // Writes the number read from the text; whole says the text is that
    // number and nothing more.
    template <typename T> void commitNumber(UI_Value &v, T n, bool whole);
    void markDirty() { myFlags.set(UI_INPUT_DIRTY, 1); }
    void showText(const std::string &text);
    void insertText(const std::string &text, const UI_Event &event);
    void scrollDue(UI_Event *event);
    void drawText(RE_OGLRender *r, int x, int y);

    void editorDone(const UI_Event &event);

    std::unique_ptr<UI_UnixCommand> myEditor;
    UI_DropDelegate *myDropDelegate = nullptr;
    std::unique_ptr<UI_Value> myEditorDone;
    std::string myTempFile;
    RE_OGLFont *myFont = nullptr;
    int myFieldType = UI_INPUT_TEXT;
    const unsigned char *myCharMap = nullptr;
    std::string mySavedText;
    UI_Event myRepeatEvent;
    std::string myText;
    int myAnchor = -1;
    int myCursor = -1;
    int myFirstVisible = 0;
    uint16_t myEditState = 0;
    int myLastDelay = 0;
};
