/*
 * Turns the text of a dialog description into gadget trees, values and looks. An entry point
 * (file, stream or bytes) ends in a UI_Lexer and one DialogReader, whose run lets the parser call
 * reduce for each grammar rule. Gadget rules fill a UI_GadgetRequest, build it and push the result
 * on a definition stack; property rules change the stack's top, and a finished child is popped
 * into the gadget beneath it. Names resolve first in the application's tables, then in the UI
 * manager's. Feels left without a parent are handed to an owner when the parse ends, and state
 * shared between parses lives in ReaderGlobals until UIresetDialogReader.
 */
#include "ui/UI_DialogReader.h"

#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "ui/NT_Window.h"
#include "ui/UI_DialogParser.h"
#include "ui/UI_DialogTables.h"
#include "ui/UI_Cropper.h"
#include "ui/UI_Feel.h"
#include "ui/UI_ChartLooks.h"
#include "ui/UI_Icon.h"
#include "ui/UI_Lexer.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_ScrollValue2D.h"
#include "ui/UI_SymbolLook.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Text.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_Window.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace DlgRule = UI_DialogTables;

namespace {

// Bounds on what a description may ask for. A synth's panels are dialog
// descriptions: taken as written, "VALUE(big:100000000)" or a chooser of a
// trillion lines would allocate what they name before a gadget is shown.
const int theMaxVectorSize = 1024;  // name:count and VECTORFIELD(n)
// A larger count is cut down to this by lineCount and the gadget is still built, whereas a named
// vector over its own bound is not made at all.
const int theMaxLines = 100000;     // CHOOSER, TEXTDISPLAY, FILECHOOSER
// Texts beyond this are dropped, with one message for the list; see the strings rule in reduce.
const int theMaxStrings = 65536;    // bracketed string lists
// Compared with ReaderGlobals::depth before a parse starts: with 8 parses already running, a ninth
// is refused.
const int theMaxNestedParses = 8;   // a parse started from inside a parse

// What the reader keeps for the program: the NULL container's stand-in,
// and what descriptions read without an application built.
struct ReaderGlobals
{
    // One plain feel shared by all NULL containers of all parses. It is missing from myBuilt, so
    // run does not hand it to an owner, and appendPopped does not accept it as a child.
    std::unique_ptr<UI_Feel> placeholder;
    // Feels without a parent from parses that had no application. They stay here until
    // UIresetDialogReader destroys them.
    std::vector<UI_Feel *> roots;
    // Value cascades defined without an application. The tables hold them by plain pointer under
    // their name; this list is what owns them.
    std::vector<std::unique_ptr<UI_Object>> objects;
    // The number of parses now running, one inside the other; UIparseBytesFor raises and lowers
    // it.
    int depth = 0;
    // The application whose tables the running parse fills (null: the UI
    // manager's). A parse started without naming one, from inside another
    // (an event delivered by PROCESS), fills the same tables.
    UI_SymbolTables *current = nullptr;
};

ReaderGlobals &readerGlobals()
{
    // Being local to the function, the state is constructed on the first call, so it is ready
    // however early in the program's start a description is read.
    static ReaderGlobals theGlobals;
    return theGlobals;
}

// Keyword codes of the option words, and what they map onto.
struct CodeMap
{
    // The code as a symbol of the grammar carries it.
    int code;
    int value;
};

// Searches in table order, so the first entry would win if a code stood twice. An unlisted code,
// including the 0 of an option word that was left out, gives the fallback: 405 in theLookKinds
// gives 30, while 0 there gives whatever the caller passed.
int mapCode(const CodeMap *map, size_t n, int code, int fallback)
{
    for (size_t i = 0; i < n; i++)
        if (map[i].code == code)
            return map[i].value;
    return fallback;
}

// The table must be named as an array, not passed as a pointer, because its length comes from
// sizeof.
#define DLG_MAP(table, code, fallback)                                        \
    mapCode(table, sizeof(table) / sizeof(table[0]), code, fallback)

// lookKind words onto standard look types.
const CodeMap theLookKinds[] = {
    {405, 30}, {406, 31}, {407, 32}, {408, 42}, {409, 34}, {410, 35},
    {411, 36}, {413, 8},  {414, 9},  {415, 11}, {416, 15}, {417, 12},
    {419, 14}, {420, 13}, {421, 17}, {422, 18}, {424, 2},  {425, 26},
    {429, 21}, {430, 22}, {431, 20}, {432, 19}, {433, 27}, {434, 28},
    {435, 29}, {436, 44}, {437, 43}, {438, 75}, {439, 38}, {440, 39},
    {441, 40}, {443, 16}, {444, 0},  {423, 10}};

// textLook words onto standard look types.
const CodeMap theTextLooks[] = {
    {445, 48}, {428, 49}, {426, 51}, {427, 52}, {453, 54}, {414, 54},
    {419, 54}, {461, 55}, {446, 56}, {447, 57}, {451, 58}, {452, 59},
    {449, 61}, {448, 62}, {450, 63}, {415, 65}, {417, 66}, {418, 67},
    {420, 68}, {423, 69}, {421, 70}, {422, 71}, {444, 72}, {442, 73},
    {443, 74}};

// border words onto border styles.
const CodeMap theBorders[] = {
    {444, 0}, {415, 1},  {416, 2},  {405, 3},  {419, 3},  {407, 5},
    {412, 5}, {409, 6},  {413, 7},  {417, 8},  {408, 9},  {420, 11},
    {443, 13}, {410, 16}, {411, 17}};

// justify words onto text justification; the *_nowrap words are the last
// three.
const CodeMap theJustify[] = {
    {470, 4}, {472, 8}, {471, 0}, {476, 5}, {477, 1}, {478, 9},
    {473, 6}, {474, 2}, {475, 10}, {479, 4}, {481, 8}, {480, 0}};

// layout words onto layout codes.
const CodeMap theLayouts[] = {
    {401, 1}, {393, 2}, {397, 0}, {444, 0}, {402, 9}, {403, 17},
    {404, 33}, {394, 10}, {395, 18}, {396, 34}, {398, 8}, {399, 16},
    {400, 32}};

// placement words onto menu positions; none is below.
const CodeMap thePlacements[] = {{465, 0}, {470, 1}, {472, 2}, {466, 3},
                                 {467, 4}, {471, 5}, {468, 6}};

// A strip type that is not listed falls back to 0, the same value as 464.
const CodeMap theStripTypes[] = {{464, 0}, {462, 1}, {461, 2},
                                 {463, 3}, {457, 4}, {460, 5}};

// The values are masks tested against a look's options, so one word stands for one mask; the
// LOOKOPTION property uses them.
const CodeMap theLookOptions[] = {
    {338, UI_LOOK_BORDER_HILIGHTS}, {339, UI_LOOK_BACKGROUND},
    {340, UI_LOOK_BORDERS},         {341, UI_LOOK_LOCATE_FG},
    {342, UI_LOOK_LOCATE_BG},       {343, UI_LOOK_SELECT_FG},
    {344, UI_LOOK_SHIFTED}};

const CodeMap theConfirmKinds[] = {{375, 0}, {376, 1}, {377, 2}, {378, 3}};

const CodeMap theXcfTypes[] = {{486, 0}, {487, 1}, {484, 2}, {485, 3}};

// Any code other than 488 and 487 counts as a float field, so 486 needs no test of its own.
int fieldTypeOf(int code)
{
    return code == 488 ? UI_FIELD_STRING
           : code == 487 ? UI_FIELD_INTEGER
                         : UI_FIELD_FLOAT;
}

// The range covers the last three entries of theJustify. Those map to the same justifications as
// the wrapping words (479 and 470 both give 4), so this test is what tells the two groups apart;
// setTextLook passes it on separately.
int isNoWrap(int code) { return code >= 479 && code <= 481; }

// A number of the description truncated to an int; out of range or not a
// number gives the nearest bound (0 for not a number).
int truncated(float v)
{
    // Not a number is the one value that differs from itself. It has to be caught first, since it
    // would fail both range tests below and reach the conversion.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2 to the power 31; the next float up no longer fits an
    // int, and converting such a value is undefined in C++. The two bounds therefore come before
    // the cast.
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return int(v);
}

// These codes are compared with the code field of a symbol. Some also occur in the maps above with
// another meaning, such as 453 in theTextLooks and 457 in theStripTypes, so the rule being reduced
// decides which reading applies.
const int theKeywordPush = 453;
const int theKeywordDrag = 454;
const int theKeywordToggle = 455;
const int theKeywordRepeat = 456;
const int theKeywordSticky = 457;
const int theKeywordStepUp = 458;
const int theKeywordStepDown = 459;
const int theKeywordDelayed = 482;
const int theKeywordLocate = 483;
const int theKeywordFloat = 486;
const int theKeywordInteger = 487;

// One parse: its reader state, the definition stack and the grammar's
// actions.
class DialogReader : public UI_DialogActions
{
public:
    // A null name becomes an empty string, since myName is printed in front of the messages.
    DialogReader(const char *name, UI_SymbolTables *app, VFS_Trust trust)
        : myName(name ? name : ""), myApp(app),
          mySynth(trust == VFS_Trust::SYNTH)
    {
    }

    int run(UI_Lexer &lexer);
    void reduce(int rule, UI_DialogSymbol &out, UI_DialogSymbol *rhs,
                int length) override;
    void syntaxError(int line) override;

private:
    void reduceGadget(int rule, UI_DialogSymbol &out, UI_DialogSymbol *rhs,
                      UI_GadgetRequest &r);
    void reduceChoiceGadget(int rule, UI_DialogSymbol &out,
                            UI_DialogSymbol *rhs, UI_GadgetRequest &r);
    void reduceAreaGadget(int rule, UI_DialogSymbol &out, UI_DialogSymbol *rhs,
                          UI_GadgetRequest &r);
    void reduceProperty(int rule, UI_DialogSymbol &out, UI_DialogSymbol *rhs);
    void reduceValue(int rule, UI_DialogSymbol &out, UI_DialogSymbol *rhs);
    // The n numbers of a gadget's range from rhs[from].
    static void setNumbers(UI_GadgetRequest &r, const UI_DialogSymbol *rhs,
                           int from, int n);

    // Messages.
    void actionMessage(int severity, const char *fmt, ...)
        __attribute__((format(printf, 3, 4)));

    // Names.
    UI_Object *findGadget(const char *name);
    UI_Feel *findFeel(const char *name);
    UI_Feel *findFeelOrWarn(const char *name);
    UI_Value *findValue(const char *name);
    UI_Value *findOrCreateValue(const char *name);
    UI_Value *keepValue(UI_Value *v, const char *name);
    void defineGadget(const char *name);
    void defineObject(const char *name, UI_Object *o);

    // The definition stack.
    void push(UI_Feel *f);
    UI_Feel *top() const { return myStack.empty() ? nullptr : myStack.back(); }
    UI_Feel *pop();
    void layOut(UI_Feel *f);
    void endTopLevel(bool check);
    void appendPopped();
    UI_Feel *namedOrEmpty(const char *name);
    // Keeps a feel this parse made: it is this parse's to place.
    void keepBuilt(UI_Feel *f);

    // Building.
    void build(UI_GadgetRequest &r);
    UI_GadgetRequest request(UI_GadgetKind kind) const;
    void buildButton(int type, UI_Value *sends, const UI_DialogSymbol *help);
    void buildMenuButton(const UI_DialogSymbol *menu, int placement,
                         int mode, const UI_DialogSymbol &help, bool app);
    UI_Value *vectorValue(const char *name, float count, int kind);
    UI_Value *vectorOver(UI_DialogSymbol *refs, int n);
    UI_Value *scrollValue(const char *h, const char *v);
    UI_Value *pasterValue(const char *name);
    void openStatement(const char *name, int mode);
    void assign(const char *name, const UI_DialogSymbol *index,
                const UI_DialogSymbol &what);
    int lineCount(float n);
    // Refuses range numbers that are not finite or whose ends are equal,
    // with a warning; answers whether they are kept.
    // Warns of range numbers that are not finite or have equal ends. With
    // perAxis the numbers are kept (the gadget leaves such an axis as it
    // is and takes the other); otherwise the default range replaces them.
    bool checkRange(UI_GadgetRequest &r, const char *what, bool perAxis = false);

    // Looks.
    void setLook(UI_Look *look);
    void setTextLook(int textLook, const char *text, UI_Value *value,
                     int justify, bool hasJustify);
    float gadgetMeasure(const char *name, int which);

    std::string myName;
    // The tables this parse defines names in and hands its gadgets and values to; when null, the
    // UI manager and ReaderGlobals take that part.
    UI_SymbolTables *myApp;
    // Set only while run is parsing; messages read the current line from it.
    UI_Lexer *myLexer = nullptr;
    // Gadgets whose definitions are still open, outermost first. The stack owns nothing and may
    // hold null entries: a gadget that yields no feel is still pushed, so that each pop takes the
    // entry its own rule expects.
    std::vector<UI_Feel *> myStack;
    // The texts of the bracketed list being read, kept until the gadget that uses them is built.
    std::vector<std::string> myStrings;
    // The feels this parse made, in order of making. These are plain pointers; run finds an owner
    // for those that ended up in no tree.
    std::vector<UI_Feel *> myBuilt;
    // The same feels as myBuilt, for the quick test in namedOrEmpty whether a named gadget is this
    // parse's own.
    std::unordered_set<const UI_Feel *> myBuiltSet;
    // Feels named here that another owner holds (code, another
    // application's tables, an earlier description), with the name they
    // were found by: this parse never moves them into its trees nor gives
    // them children, or two owners would free them.
    std::unordered_map<const UI_Feel *, std::string> myElsewhere;
    // The description came with a synth: it places only what it made.
    bool mySynth;
    // One bit per gadget kind already warned about, so that a description with many such gadgets
    // gives one message per kind. It starts empty for each parse.
    uint64_t myWarnedKinds = 0;
};

// build shifts a 64-bit one by the kind; a shift of 64 or more would be undefined.
static_assert(UI_GADGET_KIND_COUNT <= 64, "one warning bit per gadget kind");

void DialogReader::actionMessage(int severity, const char *fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    UI_Manager::errorMessage(nullptr, severity, "%s: Error (Line %d): %s\n",
                             myName.c_str(),
                             myLexer ? myLexer->getLine() : 0, text);
}

// Called by the parser, which supplies the line itself. Reporting is all that happens here: the
// clean-up of half-built definitions comes with the error rule in reduce, through endTopLevel.
void DialogReader::syntaxError(int line)
{
    UI_Manager::errorMessage(nullptr, UI_MESSAGE_ERROR,
                             "%s: Syntax error on line %d\n", myName.c_str(),
                             line);
}

// Names ----------------------------------------------------------------------

UI_Object *DialogReader::findGadget(const char *name)
{
    // The application's own tables are asked first, so a name there hides the same name in the UI
    // manager. Without a manager the answer is simply null.
    if (myApp)
        if (UI_Object *o = myApp->getObjectSymbol(name))
            return o;
    UI_Manager *m = UI_Object::getManager();
    return m ? m->findObjectSymbol(name) : nullptr;
}

UI_Feel *DialogReader::findFeel(const char *name)
{
    // Null means either that the name is unknown or that it names an object that is no feel, such
    // as a value cascade.
    return dynamic_cast<UI_Feel *>(findGadget(name));
}

UI_Feel *DialogReader::findFeelOrWarn(const char *name)
{
    // Reports a missing gadget but lets the parse go on; callers must be ready for null.
    UI_Feel *f = findFeel(name);
    if (!f)
        actionMessage(UI_MESSAGE_ERROR, "Undefined variable: \"%s\"", name);
    return f;
}

UI_Value *DialogReader::findValue(const char *name)
{
    // The 0 asks for an existing value only; findOrCreateValue passes 1 when a missing one is to
    // be made.
    if (myApp)
        if (UI_Value *v = myApp->getValueSymbol(name, 0))
            return v;
    UI_Manager *m = UI_Object::getManager();
    return m ? m->findValue(name, 0) : nullptr;
}

UI_Value *DialogReader::findOrCreateValue(const char *name)
{
    // The search covers both tables before anything is created. A name known only to the manager
    // therefore yields the manager's value, and no second one appears in the application's tables.
    if (UI_Value *v = findValue(name))
        return v;
    if (myApp)
        return myApp->getValueSymbol(name, 1);
    UI_Manager *m = UI_Object::getManager();
    return m ? m->findValue(name, 1) : nullptr;
}

// Gives a value the reader made to its owner, under a name or none.
UI_Value *DialogReader::keepValue(UI_Value *v, const char *name)
{
    // Takes ownership at once, so that the value is freed on the path where nobody can adopt it.
    // The plain pointer v stays valid after the move, because moving the owner does not move the
    // value; it is used below to enter the name and as the result.
    std::unique_ptr<UI_Value> owned(v);
    if (myApp)
    {
        myApp->adoptValue(std::move(owned));
        if (name)
            myApp->setValueSymbol(name, v, 1);
        return v;
    }
    UI_Manager *m = UI_Object::getManager();
    if (!m)
        return nullptr; // nobody could own it: owned frees it
    m->adoptValue(std::move(owned));
    if (name)
        m->setValueSymbol(name, v);
    return v;
}

// Enters an object under a name and replaces an earlier holder, with a warning. Entering the same
// object again is silent. As findGadget also looks in the manager, an application's name that
// hides one of the manager's is warned about too.
void DialogReader::defineObject(const char *name, UI_Object *o)
{
    UI_Object *old = findGadget(name);
    if (old && old != o)
        actionMessage(UI_MESSAGE_WARNING, "Variable \"%s\" multiply defined.",
                      name);
    if (myApp)
        myApp->setObjectSymbol(name, o, 1);
    else if (UI_Manager *m = UI_Object::getManager())
        m->setObjectSymbol(name, o);
}

void DialogReader::defineGadget(const char *name)
{
    // The gadget is named while it still lies on the stack; endTopLevel pops it afterwards. With a
    // null entry on top nothing is named.
    if (UI_Feel *f = top())
        defineObject(name, f);
}

// The definition stack -------------------------------------------------------

void DialogReader::push(UI_Feel *f) { myStack.push_back(f); }

// Null can mean an empty stack or a null entry that was pushed in place of a gadget; callers treat
// both alike.
UI_Feel *DialogReader::pop()
{
    if (myStack.empty())
        return nullptr;
    UI_Feel *f = myStack.back();
    myStack.pop_back();
    return f;
}

void DialogReader::layOut(UI_Feel *f)
{
    // The placeholder is shared between descriptions and belongs to no single one, so it is left
    // out of the layout.
    if (f && f != readerGlobals().placeholder.get())
        f->layout(UI_Object::getRenderer());
}

// Ends one top-level definition: the outermost gadget is popped and laid out with all its children
// in place. With check set, entries left over are reported; after a syntax error they are expected
// and dropped quietly.
void DialogReader::endTopLevel(bool check)
{
    layOut(pop());
    // The number printed is the index of the top entry, so one gadget left over is reported as 0
    // and two as 1.
    if (check && !myStack.empty())
        actionMessage(UI_MESSAGE_ERROR,
                      "EndDefinition: Nesting error; stackPointer=%d",
                      int(myStack.size()) - 1);
    // Clearing frees nothing. Feels that lose their place here are still listed in myBuilt, and
    // run passes them to an owner.
    myStack.clear();
}

void DialogReader::appendPopped()
{
    // The child lies above its parent, so the pop must come before top is read. With a window W
    // and a finished button B the stack is W, B: popping gives B, top gives W, and B goes into W
    // while W stays open for further children.
    UI_Feel *child = pop();
    UI_Feel *parent = top();
    if (!child || !parent || child == readerGlobals().placeholder.get())
        return;
    // A gadget another owner holds is neither moved here nor given this
    // parse's gadgets: each feel keeps the one owner that frees it. A child
    // left out stays where it was, or is loose and so the application's.
    auto elsewhere = myElsewhere.find(child);
    // The parent is looked up only if the child is not foreign, so when both are, the message
    // names the child.
    if (elsewhere == myElsewhere.end())
        elsewhere = myElsewhere.find(parent);
    if (elsewhere != myElsewhere.end())
    {
        // The key that was found tells which of the two was foreign, and that selects the wording.
        actionMessage(UI_MESSAGE_WARNING,
                      elsewhere->first == child
                          ? "\"%s\" belongs to another owner; it is left out."
                          : "\"%s\" belongs to another owner; it takes no "
                            "children here.",
                      elsewhere->second.c_str());
        return;
    }
    // A child goes only where destroying the parent destroys it too. One
    // that the parent cannot take stays loose, and so stays the reader's
    // (or its earlier owner's) to hand on.
    if (!parent->takesChildren())
    {
        actionMessage(UI_MESSAGE_WARNING,
                      "%s takes no children; one is left out.",
                      parent->className());
        return;
    }
    // From here on the parent's tree holds the child, and run no longer counts it as loose.
    parent->appendChild(child);
}

UI_Feel *DialogReader::namedOrEmpty(const char *name)
{
    // Lookup goes through both tables. A feel not built by this parse is recorded as foreign if
    // the description is a synth's, or if the application's tables do not hold this very feel
    // under the name. It is still returned and pushed, so properties can apply to it; appendPopped
    // is where the record takes effect. A second mention keeps the first name.
    if (UI_Feel *f = findFeel(name))
    {
        // What this parse made is its own. A synth's description owns
        // nothing else; the program's own descriptions also place what
        // their application's code names in its tables for them (that code
        // takes it out of the tree before the tables go), but not what they
        // find only in the UI manager.
        if (!myBuiltSet.count(f) &&
            (mySynth || (myApp && myApp->getObjectSymbol(name) != f)))
            myElsewhere.emplace(f, name);
        return f;
    }
    // An unknown name gets an empty feel in its place, so the properties and children that follow
    // have a gadget to act on and the stack keeps its depth.
    actionMessage(UI_MESSAGE_ERROR, "Variable \"%s\" not defined.", name);
    UI_Feel *f = new UI_Feel();
    keepBuilt(f);
    return f;
}

// The list and the set must be filled together: run reads the list to find owners, namedOrEmpty
// reads the set to recognise its own gadgets.
void DialogReader::keepBuilt(UI_Feel *f)
{
    myBuilt.push_back(f);
    myBuiltSet.insert(f);
}

// Building -------------------------------------------------------------------

UI_GadgetRequest DialogReader::request(UI_GadgetKind kind) const
{
    UI_GadgetRequest r;
    r.kind = kind;
    return r;
}

void DialogReader::build(UI_GadgetRequest &r)
{
    // The kind's bit is tested and then set, so kind 5, for example, uses the bit of value 32 and
    // warns once in this parse.
    if (UIisToolkitBuilder(r.kind) && UIisPlaceholderKind(r.kind) &&
        !(myWarnedKinds & (uint64_t(1) << r.kind)))
    {
        myWarnedKinds |= uint64_t(1) << r.kind;
        actionMessage(UI_MESSAGE_WARNING,
                      "%s is built as a plain feel; its own settings are "
                      "skipped.",
                      UIgadgetKindName(r.kind));
    }
    UI_Feel *f = UIbuildGadget(r);
    if (f)
        keepBuilt(f);
    // Pushed even when null. The grammar will later pop an entry for this gadget whether or not it
    // exists, and without the null it would take the parent instead.
    push(f);
}

void DialogReader::buildButton(int type, UI_Value *sends,
                               const UI_DialogSymbol *help)
{
    // The pointer refers to text inside the parser's symbol, so it holds only for this reduction;
    // that is long enough, as build is called before the method returns.
    const char *h = help && help->hasText ? help->text.c_str() : nullptr;
    UI_GadgetRequest r = request(UI_GADGET_BUTTON);
    // The button word selects a kind or a type. Step buttons ignore both the sent value and the
    // help, and a drag button ignores the sent value, because these cases build and return early.
    // Any word not listed, push included, becomes type 0.
    switch (type)
    {
    case theKeywordStepUp:
    case theKeywordStepDown:
        r.kind = UI_GADGET_STEP_BUTTON;
        r.type = type == theKeywordStepUp ? 1 : 2;
        build(r);
        return;
    case theKeywordDrag:
        r.kind = UI_GADGET_DRAG_BUTTON;
        r.help = h;
        build(r);
        return;
    case theKeywordRepeat:
        r.type = 1;
        break;
    case theKeywordToggle:
        r.type = 2;
        break;
    case theKeywordSticky:
        r.type = 3;
        break;
    default:
        r.type = 0;
        break;
    }
    r.lookType = 54;
    r.value = sends;
    r.help = h;
    build(r);
}

void DialogReader::buildMenuButton(const UI_DialogSymbol *menu,
                                   int placement, int mode,
                                   const UI_DialogSymbol &help, bool app)
{
    // The menu's name finds the menu only: the button has no label of its
    // own until a look is given to it.
    UI_GadgetRequest r = request(UI_GADGET_MENU_BUTTON);
    // A menu that is not defined yet gives a message and a null menu, but the button is still
    // built, so the definition around it stays whole. The menu's definition therefore has to come
    // earlier in the description.
    if (menu)
        r.menu = findFeelOrWarn(menu->text.c_str());
    r.lookType = 48;
    // A placement left out or unknown is not in the table and falls back to below.
    r.type = DLG_MAP(thePlacements, placement, UI_MENU_BELOW);
    // The mode is a single code, so a button is delayed, sticky or neither.
    if (mode == theKeywordDelayed)
        r.options |= UI_GADGET_DELAYED;
    if (mode == theKeywordSticky)
        r.options |= UI_GADGET_STICKY;
    if (app)
        r.options |= UI_GADGET_APP_MENU;
    r.help = help.hasText ? help.text.c_str() : nullptr;
    build(r);
}

UI_Value *DialogReader::vectorValue(const char *name, float count, int kind)
{
    // An existing value under this name is returned as it is, whatever its kind or size; count and
    // kind matter only for a new vector.
    if (UI_Value *v = findValue(name))
        return v;
    // Written as a negation so that not a number is refused along with anything below 1.
    if (!(count >= 1))
        return nullptr;
    // Compared as a float, before the conversion to int, so a count too large for an int never
    // reaches the cast. 1024.5 is already too large, while 2.9 gives a vector of 2 components.
    if (count > theMaxVectorSize)
    {
        actionMessage(UI_MESSAGE_ERROR,
                      "Vector \"%s\" of %g components is larger than %d.",
                      name, double(count), theMaxVectorSize);
        return nullptr;
    }
    int n = int(count);
    return keepValue(new UI_Vector(n, kind == theKeywordInteger
                                          ? UI_Vector::KIND_INT
                                          : UI_Vector::KIND_FLOAT),
                     name);
}

// Builds an unnamed vector on top of existing values. The grammar passes two to four references;
// unused places stay null, and so does a reference that did not resolve.
UI_Value *DialogReader::vectorOver(UI_DialogSymbol *refs, int n)
{
    UI_Value *v[4] = {};
    for (int i = 0; i < n && i < 4; i++)
        v[i] = static_cast<UI_Value *>(refs[i].pointer);
    return keepValue(new UI_Vector(n, v[0], v[1], v[2], v[3]), nullptr);
}

UI_Value *DialogReader::scrollValue(const char *h, const char *v)
{
    // Finds or makes the one-dimensional scroll value of a name, so that a scroll bar and the
    // region it moves share one value by using the same name.
    auto scroll = [this](const char *name) {
        if (UI_Value *found = findValue(name))
            return found;
        return keepValue(new UI_ScrollValue(0.01f, 0.1f, 0, 1), name);
    };
    if (!v)
        return scroll(h);
    // The pair is kept under both names joined by a dot: h and v are found again as "h.v". Looking
    // that up first lets a second mention of the pair share the first one's value instead of
    // making a new one over the same two.
    std::string joined = std::string(h) + "." + v;
    if (UI_Value *found = findValue(joined.c_str()))
        return found;
    UI_Value *hv = scroll(h);
    UI_Value *vv = scroll(v);
    // Either name may already have belonged to a value of another class; the cast then gives null
    // and the plain vector below is used.
    UI_ScrollValue *hs = dynamic_cast<UI_ScrollValue *>(hv);
    UI_ScrollValue *vs = dynamic_cast<UI_ScrollValue *>(vv);
    // The two-dimensional scroll value over the two; a plain vector when
    // a name already held some other kind of value.
    if (hs && vs)
        return keepValue(new UI_ScrollValue2D(hs, vs), joined.c_str());
    return keepValue(new UI_Vector(2, hv, vv), joined.c_str());
}

UI_Value *DialogReader::pasterValue(const char *name)
{
    // The paster options take a pair of floats, made on first mention under the given name.
    return vectorValue(name, 2, theKeywordFloat);
}

int DialogReader::lineCount(float n)
{
    // Negative counts and not a number become 0 without a message; the negated comparison catches
    // both.
    if (!(n >= 0))
        return 0;
    // The bound is checked on the float, so the int conversion at the end has a value from 0 to
    // 100000: 12.7 gives 12, and 1e12 gives 100000 with a message.
    if (n > theMaxLines)
    {
        actionMessage(UI_MESSAGE_ERROR, "Line count %g is larger than %d.",
                      double(n), theMaxLines);
        return theMaxLines;
    }
    return int(n);
}

// Gadgets without numbers of their own pass at once, since the option is set by setNumbers alone.
bool DialogReader::checkRange(UI_GadgetRequest &r, const char *what, bool perAxis)
{
    if (!(r.options & UI_GADGET_HAS_RANGE))
        return true;
    const char *fault = nullptr;
    for (int i = 0; i < r.numberCount && i < 4; i++)
        if (!isfinite(r.numbers[i]))
            fault = "is not finite";
    // The numbers are compared in pairs, first with second and third with fourth, and a third
    // number without a partner is not compared. Equal ends are looked for only when all numbers
    // were finite, so that fault is the one reported.
    for (int i = 0; !fault && i + 1 < r.numberCount && i < 3; i += 2)
        if (r.numbers[i] == r.numbers[i + 1])
            fault = "has equal ends";
    if (!fault)
        return true;
    if (perAxis)
    {
        actionMessage(UI_MESSAGE_WARNING,
                      "%s range %g %g %g %g %s; such an axis keeps its "
                      "default range.",
                      what, double(r.numbers[0]), double(r.numbers[1]),
                      double(r.numbers[2]), double(r.numbers[3]), fault);
        return false;
    }
    actionMessage(UI_MESSAGE_WARNING,
                  "%s range %g %g %g %g %s; the default range is kept.",
                  what, double(r.numbers[0]), double(r.numbers[1]),
                  double(r.numbers[2]), double(r.numbers[3]), fault);
    // One bad pair replaces both: 0 1 5 5 becomes 0 1 0 1. The option is cleared with it, so the
    // request no longer claims a range given by the description.
    r.options &= ~uint32_t(UI_GADGET_HAS_RANGE);
    r.numbers[0] = r.numbers[2] = 0;
    r.numbers[1] = r.numbers[3] = 1;
    return false;
}

// Serves all four open and close commands; mode is 0 to close, 1 to open, 2 for OPENALWAYS and 3
// for OPENEXCLUSIVE. A gadget of that name is preferred to a value, and a value is merely told the
// mode.
void DialogReader::openStatement(const char *name, int mode)
{
    if (UI_Object *o = findGadget(name))
    {
        if (UI_Feel *f = dynamic_cast<UI_Feel *>(o))
        {
            // Both flags are written on each command and not just set, so a plain OPEN after an
            // OPENEXCLUSIVE clears the modal flag again. They are written before setOpen, so they
            // are in place when the gadget opens.
            f->flags().set(UI_FEEL_MAIN_WINDOW, mode == 2);
            f->flags().set(UI_FEEL_MODAL, mode == 3);
            f->setOpen(mode != 0);
        }
        return;
    }
    if (UI_Value *v = findValue(name))
    {
        v->sendOpen(mode);
        return;
    }
    actionMessage(UI_MESSAGE_ERROR, "Undefined variable: \"%s\"", name);
}

void DialogReader::assign(const char *name, const UI_DialogSymbol *index,
                          const UI_DialogSymbol &what)
{
    UI_Value *v = nullptr;
    // An indexed assignment needs a vector that exists already and does nothing otherwise, whereas
    // a plain name is created when missing. For gain[2] = 0.5 the component numbered 2 of gain is
    // fetched and set.
    if (index)
    {
        UI_Value *whole = findValue(name);
        UI_Vector *vec = dynamic_cast<UI_Vector *>(whole);
        if (!vec)
            return;
        v = vec->getComponent(truncated(index->number));
    }
    else
        v = findOrCreateValue(name);
    if (!v)
        return;
    // hasText decides between text and number, so an assigned empty string is still stored as
    // text.
    if (what.hasText)
        v->setValue(what.text.c_str());
    else
        v->setValue(what.number);
    // Announces the change after the new content is stored, so whoever reacts to it reads the new
    // content.
    v->changed(nullptr, 1);
}

// Looks ----------------------------------------------------------------------

void DialogReader::setLook(UI_Look *look)
{
    // A null look leaves the gadget with the look it had.
    if (UI_Feel *f = top())
        if (look)
            f->setLook(look);
}

void DialogReader::setTextLook(int textLook, const char *text,
                               UI_Value *value, int justify, bool hasJustify)
{
    UI_Feel *f = top();
    if (!f)
        return;
    int type = DLG_MAP(theTextLooks, textLook, 72);
    // The text takes part in fetching the look only when a value is shown too. Without a value it
    // is set on the look below, even if it is null.
    UI_Look *look = UIgetLook(type, value ? text : nullptr);
    UI_Text *t = dynamic_cast<UI_Text *>(look);
    if (t)
    {
        if (!value)
            t->setText(text);
        else
        {
            if (text)
                t->setText(text);
            t->setValue(value);
        }
        // Without a justify word the result is 4, the same as for 470, and wrapping stays on.
        t->setJustify(hasJustify ? DLG_MAP(theJustify, justify, 4) : 4);
        t->setNoWrap(hasJustify && isNoWrap(justify));
    }
    f->setLook(look);
}

// Reads a measure at the moment its expression is reduced. A top-level gadget defined earlier in
// the description has been through endTopLevel and its layout by then. An undefined name is
// reported and counts as 0.
float DialogReader::gadgetMeasure(const char *name, int which)
{
    UI_Feel *f = findFeelOrWarn(name);
    if (!f)
        return 0;
    switch (which)
    {
    case 0:
        return f->getUnitWidth();
    case 1:
        return f->getUnitHeight();
    case 2:
        return f->getUnitX();
    default:
        return f->getUnitY();
    }
}

} // namespace

namespace {

// Text of a symbol, or null when it holds none.
const char *textOf(const UI_DialogSymbol &s)
{
    return s.hasText ? s.text.c_str() : nullptr;
}

UI_Value *valueOf(const UI_DialogSymbol &s)
{
    // The pointer must have been stored as a UI_Value pointer, since a cast back from void cannot
    // adjust the address of a derived class.
    return static_cast<UI_Value *>(s.pointer);
}

// The gadget's look, made its own first when it is shared: a property that
// changes the look changes this gadget only.
UI_Look *ownLook(UI_Feel *f)
{
    UI_Look *look = f->getLook();
    // The caller must have checked that the gadget has a look. The result may be a different
    // object from the one fetched, so changes have to go to the returned pointer.
    UI_Look *own = UIlookToChange(look);
    if (own != look)
        f->setLook(own);
    return own;
}

} // namespace

void DialogReader::reduce(int rule, UI_DialogSymbol &out,
                          UI_DialogSymbol *rhs, int length)
{
    (void)length;
    // Read before the rule acts: this is the gadget the window options apply to. Cases that build
    // something must call top again to reach the new gadget.
    UI_Feel *t = top();
    UI_GadgetRequest r;
    switch (rule)
    {
    // Statements and structure.
    case DlgRule::statement_definition:
        endTopLevel(true);
        break;
    case DlgRule::statement_error_RBRACE:
        // Reached after recovery at a closing brace. The stack may hold gadgets whose definitions
        // were cut short, so nothing left over is reported.
        endTopLevel(false);
        break;
    case DlgRule::command_OPEN_IDENT:
        openStatement(textOf(rhs[1]), 1);
        break;
    case DlgRule::command_OPENALWAYS_IDENT:
        openStatement(textOf(rhs[1]), 2);
        break;
    case DlgRule::command_OPENEXCLUSIVE_IDENT:
        openStatement(textOf(rhs[1]), 3);
        break;
    case DlgRule::command_CLOSE_IDENT:
        openStatement(textOf(rhs[1]), 0);
        break;
    case DlgRule::command_EXPORT_IDENT:
        if (myApp)
            myApp->exportSymbol(textOf(rhs[1]));
        break;
    case DlgRule::command_PROCESS:
        // Delivering events can run code that starts another parse from inside this one.
        // ReaderGlobals::current tells that parse which tables to fill, and the depth counter
        // limits the nesting.
        if (UI_Object::getManager())
            UI_Manager::processEvents();
        break;
    case DlgRule::command_SF_SIZES_expr_expr_expr:
        UIsetSliderFieldSizes(rhs[1].number, rhs[2].number, rhs[3].number);
        break;
    case DlgRule::command_SF_SIZES:
        UIresetSliderFieldSizes();
        break;
    case DlgRule::command_IDENT_ASSIGN_expr:
    case DlgRule::command_IDENT_ASSIGN_STRING:
        assign(textOf(rhs[0]), nullptr, rhs[2]);
        break;
    case DlgRule::command_IDENT_expr_ASSIGN_expr:
    case DlgRule::command_IDENT_expr_ASSIGN_STRING:
        // The symbols are the name, a bracket, the index, a bracket, the assignment sign and what
        // is assigned, which puts the index at 2 and the new content at 5.
        assign(textOf(rhs[0]), &rhs[2], rhs[5]);
        break;
    case DlgRule::command_IDENT_CASCADE_VALUES_valueRef_valueRef:
    {
        // The cascade starts to listen as soon as its source is set. It is entered under its name
        // by plain pointer first and given to its owner afterwards; the move leaves its address
        // unchanged, so the name stays good.
        std::unique_ptr<UI_ValueCascade> c(new UI_ValueCascade());
        c->setSource(valueOf(rhs[2]));
        c->setTarget(valueOf(rhs[3]));
        defineObject(textOf(rhs[0]), c.get());
        if (myApp)
            myApp->adoptObject(std::move(c));
        else
            readerGlobals().objects.push_back(std::move(c));
        break;
    }
    case DlgRule::definition_IDENT_container:
    case DlgRule::definition_IDENT_gadget_properties_SEMI:
        // The gadget stays on the stack here; statement_definition, reduced next, pops and lays it
        // out.
        defineGadget(textOf(rhs[0]));
        break;
    case DlgRule::children_children_child:
        // Reduced once per child, as soon as that child is complete, so children join their
        // container in the order they are written.
        appendPopped();
        break;

    // Container heads.
    case DlgRule::containerHead_empty:
    {
        // A container without a head still needs a feel on the stack to collect its children.
        UI_Feel *f = new UI_Feel();
        keepBuilt(f);
        push(f);
        break;
    }
    case DlgRule::windowHead_windowKind_STRING:
    {
        r = request(UI_GADGET_WINDOW);
        r.text = textOf(rhs[1]);
        r.type = 3;
        build(r);
        // The cast guards against a build that gave no window. The owner set here is removed again
        // by the noborder option, which is reduced later.
        if (UI_Window *w = dynamic_cast<UI_Window *>(top()))
            w->setEventOwner(myApp);
        break;
    }
    case DlgRule::containerHead_BUTTONSTRIP_stripType:
        r = request(UI_GADGET_BUTTON_STRIP);
        r.type = DLG_MAP(theStripTypes, rhs[1].code, 0);
        build(r);
        break;
    case DlgRule::containerHead_SCROLLREGION:
        r = request(UI_GADGET_SCROLL_REGION);
        r.type = UI_LAYOUT_VERTICAL;
        build(r);
        break;
    case DlgRule::containerHead_SCROLLER_layout:
        r = request(UI_GADGET_SCROLLER);
        r.type = DLG_MAP(theLayouts, rhs[1].code, 0);
        build(r);
        break;
    case DlgRule::containerHead_CROSSBAR:
        r = request(UI_GADGET_CROSSBAR);
        build(r);
        break;
    case DlgRule::containerHead_SWITCHER_tight:
    case DlgRule::containerHead_SWITCHER:
        r = request(UI_GADGET_SWITCHER);
        if (rule == DlgRule::containerHead_SWITCHER_tight)
            r.options |= UI_GADGET_TIGHT;
        build(r);
        break;
    case DlgRule::containerHead_NULL:
        // Pushed without keepBuilt, as it belongs to ReaderGlobals. It can collect children like
        // another container; those are destroyed in UIresetDialogReader.
        push(UIdialogPlaceholderFeel());
        break;
    case DlgRule::containerHead_LOOKSIZEFEEL:
        r = request(UI_GADGET_LOOKSIZE_FEEL);
        build(r);
        break;
    case DlgRule::containerHead_SPLITPARENT:
        r = request(UI_GADGET_SPLIT_PARENT);
        build(r);
        break;
    case DlgRule::containerHead_XCFPARENT_placement:
    case DlgRule::containerHead_XCFPARENT_IDENT_placement:
    {
        // The name, when present, moves the placement from the second symbol to the third, hence
        // the index 2 or 1 below.
        bool named = rule == DlgRule::containerHead_XCFPARENT_IDENT_placement;
        r = request(UI_GADGET_XCF_PARENT);
        if (named)
        {
            r.text = textOf(rhs[1]);
            r.menu = findFeelOrWarn(r.text);
        }
        r.type = DLG_MAP(thePlacements, rhs[named ? 2 : 1].code, 3);
        build(r);
        break;
    }
    case DlgRule::containerHead_MENUCONTAINER_IDENT:
        r = request(UI_GADGET_MENU_CONTAINER);
        r.text = textOf(rhs[1]);
        // Uses the quiet lookup: a menu that is not there gives no message, and the request
        // carries its name as well as the pointer.
        r.menu = findFeel(r.text);
        build(r);
        break;
    case DlgRule::containerHead_OPENNOTIFIER:
        r = request(UI_GADGET_OPEN_NOTIFIER);
        build(r);
        break;
    case DlgRule::containerHead_PASSTHROUGH:
        r = request(UI_GADGET_PASS_THROUGH);
        build(r);
        break;
    case DlgRule::containerHead_RESIZER:
        r = request(UI_GADGET_RESIZER);
        build(r);
        break;
    case DlgRule::containerHead_ASPECTPRESERVER:
        r = request(UI_GADGET_ASPECT_PRESERVER);
        build(r);
        break;
    case DlgRule::containerHead_IDENT:
    case DlgRule::gadget_IDENT:
        push(namedOrEmpty(textOf(rhs[0])));
        break;

    // Window options.
    case DlgRule::windowOption_noborder:
        if (UI_Window *w = dynamic_cast<UI_Window *>(t))
            w->setEventOwner(nullptr);
        break;
    case DlgRule::windowOption_STRING:
        if (UI_Window *w = dynamic_cast<UI_Window *>(t))
            w->setIconName(textOf(rhs[0]));
        break;
    case DlgRule::windowOption_LOOK_lookKind:
        if (UI_Window *w = dynamic_cast<UI_Window *>(t))
            w->setOptionLook(
                UIgetLook(DLG_MAP(theLookKinds, rhs[2].code, 0), nullptr));
        break;
    case DlgRule::windowOption_LOOKICON_IDENT_border:
        if (UI_Window *w = dynamic_cast<UI_Window *>(t))
            w->setOptionLook(UIgetImageLook(
                textOf(rhs[2]), DLG_MAP(theBorders, rhs[4].code, 0), 0));
        break;
    case DlgRule::windowOption_LOOKTEXT_textLook_STRING:
        if (UI_Window *w = dynamic_cast<UI_Window *>(t))
        {
            UI_Look *look =
                UIgetLook(DLG_MAP(theTextLooks, rhs[2].code, 72), nullptr);
            if (UI_Text *text = dynamic_cast<UI_Text *>(look))
            {
                text->setText(textOf(rhs[4]));
                text->setJustify(0);
            }
            w->setOptionLook(look);
        }
        break;
    case DlgRule::strings_strings_STRING:
        // The list may grow to one entry more than the bound. Text number 65537 gives the message
        // and is stored as an empty string, which takes the size past the bound, so later texts
        // match neither branch and are dropped without further messages.
        if (int(myStrings.size()) < theMaxStrings)
            myStrings.push_back(rhs[1].text);
        else if (int(myStrings.size()) == theMaxStrings)
        {
            actionMessage(UI_MESSAGE_ERROR,
                          "More than %d texts in one list.", theMaxStrings);
            myStrings.push_back(std::string());
        }
        break;

    // Rules not handled here pass along a chain: reduceGadget, reduceChoiceGadget,
    // reduceAreaGadget, reduceProperty and reduceValue. A rule that none of them knows leaves the
    // result as the copy of its first symbol, so a new rule needs a case in just one of them.
    default:
        reduceGadget(rule, out, rhs, r);
        break;
    }
}

// Sliders, fields and parameter gadgets; other rules go on to the buttons.
void DialogReader::reduceGadget(int rule, UI_DialogSymbol &out,
                                UI_DialogSymbol *rhs, UI_GadgetRequest &r)
{
    switch (rule)
    {
    case DlgRule::strings_empty:
        // The empty rule begins a list, so texts left from a list that a syntax error broke off do
        // not show up in the next one.
        myStrings.clear();
        break;
    case DlgRule::gadget_SLIDERFIELD_fieldType_label:
    case DlgRule::gadget_SLIDERFIELD_fieldType_label_expr_expr:
    case DlgRule::gadget_SLIDERFIELD_fieldType_label_RANGEVALUE_valueSpec:
        r = request(UI_GADGET_SLIDER_FIELD);
        r.type = fieldTypeOf(rhs[1].code);
        r.text = textOf(rhs[2]);
        r.lookType = 4;
        // Numbers written out go through setNumbers, which also marks the range as given; the
        // defaults below fill the numbers but leave that mark off.
        if (rule == DlgRule::gadget_SLIDERFIELD_fieldType_label_expr_expr)
            setNumbers(r, rhs, 3, 2);
        else if (rule == DlgRule::gadget_SLIDERFIELD_fieldType_label)
        {
            // Without numbers: 0 to 1 for floats, 0 to 10 otherwise.
            r.numbers[1] = r.type == UI_FIELD_FLOAT ? 1 : 10;
            r.numberCount = 2;
        }
        else
            r.value = valueOf(rhs[5]);
        build(r);
        break;
    case DlgRule::gadget_PARMSLIDER_valueRef_fieldType_label_expr_expr:
        r = request(UI_GADGET_PARM_SLIDER);
        r.value = valueOf(rhs[2]);
        r.type = fieldTypeOf(rhs[4].code);
        r.text = textOf(rhs[5]);
        r.lookType = 4;
        setNumbers(r, rhs, 6, 2);
        build(r);
        break;
    case DlgRule::gadget_SLIDER:
    case DlgRule::gadget_SLIDER_expr_expr:
    case DlgRule::gadget_SLIDER_expr_expr_expr:
        r = request(UI_GADGET_SLIDER);
        r.lookType = 4;
        // 0 to 1 is the range unless numbers follow, in which case setNumbers overwrites both the
        // numbers and their count.
        r.numbers[1] = 1;
        r.numberCount = 2;
        if (rule == DlgRule::gadget_SLIDER_expr_expr)
            setNumbers(r, rhs, 1, 2);
        else if (rule == DlgRule::gadget_SLIDER_expr_expr_expr)
            setNumbers(r, rhs, 1, 3);
        build(r);
        break;
    case DlgRule::gadget_SLIDER_RANGEVALUE_valueSpec:
    case DlgRule::gadget_SLIDER_RANGEVALUE_valueSpec_FRACTIONVALUE_valueRef:
        r = request(UI_GADGET_SLIDER);
        r.lookType = 4;
        r.value = valueOf(rhs[3]);
        if (rule != DlgRule::gadget_SLIDER_RANGEVALUE_valueSpec)
            r.second = valueOf(rhs[7]);
        build(r);
        break;
    case DlgRule::gadget_SLIDER2D:
    case DlgRule::gadget_SLIDER2D_expr_expr_expr_expr:
        r = request(UI_GADGET_SLIDER_2D);
        r.lookType = 4;
        r.numbers[1] = 1;
        r.numberCount = 4;
        if (rule == DlgRule::gadget_SLIDER2D_expr_expr_expr_expr)
        {
            setNumbers(r, rhs, 1, 4);
            // Checked per axis, so the numbers stay in the request even after a warning.
            checkRange(r, "SLIDER2D", true);
        }
        build(r);
        break;
    case DlgRule::gadget_SLIDER2D_RANGEVALUE_valueSpec:
        r = request(UI_GADGET_SLIDER_2D);
        r.lookType = 4;
        r.value = valueOf(rhs[3]);
        build(r);
        break;
    case DlgRule::gadget_SPLIT:
        r = request(UI_GADGET_SPLIT);
        build(r);
        break;
    case DlgRule::gadget_FIELD_fieldType_useMap_STRING:
    case DlgRule::gadget_FIELD_fieldType_useMap:
    case DlgRule::gadget_RESIZERFIELD_fieldType_useMap:
        r = request(rule == DlgRule::gadget_FIELD_fieldType_useMap_STRING
                        ? UI_GADGET_LABELLED_FIELD
                    : rule == DlgRule::gadget_FIELD_fieldType_useMap
                        ? UI_GADGET_INPUT_FIELD
                        : UI_GADGET_RESIZER_FIELD);
        r.type = fieldTypeOf(rhs[1].code);
        if (rhs[2].code)
            r.options |= UI_GADGET_USE_MAP;
        if (rule == DlgRule::gadget_FIELD_fieldType_useMap_STRING)
            r.text = textOf(rhs[3]);
        r.lookType = rule == DlgRule::gadget_RESIZERFIELD_fieldType_useMap
                         ? 60
                         : 9;
        build(r);
        break;
    case DlgRule::gadget_PARMFIELD_valueRef_fieldType_useMap:
        r = request(UI_GADGET_PARM_FIELD);
        r.value = valueOf(rhs[2]);
        r.type = fieldTypeOf(rhs[4].code);
        if (rhs[5].code)
            r.options |= UI_GADGET_USE_MAP;
        build(r);
        break;
    case DlgRule::gadget_VECTORFIELD_expr_fieldType:
    case DlgRule::gadget_VECTORFIELD_expr_fieldType_STRING:
    {
        r = request(UI_GADGET_VECTOR_FIELD);
        float n = rhs[2].number;
        // Not a number, negative and oversized counts are reported and become 0. The gadget is
        // still built, so the properties after it have something to apply to.
        if (!(n >= 0) || n > theMaxVectorSize)
        {
            actionMessage(UI_MESSAGE_ERROR,
                          "Vector field of %g elements is not 0 to %d.",
                          double(n), theMaxVectorSize);
            n = 0;
        }
        r.count = int(n);
        r.type = fieldTypeOf(rhs[4].code);
        if (rule == DlgRule::gadget_VECTORFIELD_expr_fieldType_STRING)
            r.text = textOf(rhs[5]);
        build(r);
        break;
    }
    case DlgRule::gadget_PARM_expr_STRING_expr_fieldType_label:
    case DlgRule::gadget_PARM_expr_STRING_expr_fieldType_label_expr_expr:
    {
        r = request(UI_GADGET_PARM);
        r.numbers[0] = rhs[2].number;
        r.numbers[1] = rhs[6].number;
        r.numberCount = 2;
        r.type = fieldTypeOf(rhs[8].code);
        r.text = textOf(rhs[9]);
        if (rule != DlgRule::gadget_PARM_expr_STRING_expr_fieldType_label)
        {
            r.numbers[2] = rhs[10].number;
            r.numbers[3] = rhs[11].number;
            r.numberCount = 4;
        }
        // A local copy that must outlive build: r.name points into it, and the names of the seven
        // values are formed from it.
        std::string base = rhs[4].text;
        // Looks up a value by the base name and a suffix: with the base "amp", ".val" finds
        // "amp.val". Nothing is created, so parts that do not exist stay null in the request.
        auto named = [&](const char *suffix) {
            return findValue((base + suffix).c_str());
        };
        r.name = base.c_str();
        r.parm.expression = named(".expr");
        r.parm.menu = named(".pmenu");
        r.parm.dragDrop = named(".dragdrop");
        r.parm.state = named(".state");
        r.parm.enable = named(".enable");
        r.parm.value = named(".val");
        r.parm.color = named(".color");
        build(r);
        break;
    }
    case DlgRule::gadget_XCF_xcfType:
        r = request(UI_GADGET_XCF);
        r.type = DLG_MAP(theXcfTypes, rhs[1].code, 0);
        build(r);
        break;
    default:
        reduceChoiceGadget(rule, out, rhs, r);
        break;
    }
}

// Buttons, menus, choosers, text displays and colour editors; other rules
// go on to the area gadgets.
void DialogReader::reduceChoiceGadget(int rule, UI_DialogSymbol &out,
                                      UI_DialogSymbol *rhs, UI_GadgetRequest &r)
{
    // Holds pointers into the strings of myStrings. The list must stay untouched until build has
    // returned, which is why the cases below clear it only afterwards.
    std::vector<const char *> texts;
    auto useStrings = [&]() {
        for (const std::string &s : myStrings)
            texts.push_back(s.c_str());
        r.strings = texts;
    };
    switch (rule)
    {
    case DlgRule::gadget_BUTTON_buttonType_help:
        buildButton(rhs[1].code, nullptr, &rhs[2]);
        break;
    case DlgRule::gadget_BUTTON_push_sends_help:
    case DlgRule::gadget_BUTTON_repeat_sends_help:
    case DlgRule::gadget_BUTTON_sticky_sends_help:
        buildButton(rhs[1].code, valueOf(rhs[2]), &rhs[3]);
        break;
    case DlgRule::gadget_MONITOR_heap:
        r = request(UI_GADGET_RESOURCE_MONITOR);
        build(r);
        break;
    case DlgRule::gadget_MENUBUTTON_placement_menuMode_help:
        buildMenuButton(nullptr, rhs[1].code, rhs[2].code, rhs[3], false);
        break;
    case DlgRule::gadget_MENUBUTTON_IDENT_placement_menuMode_help:
        buildMenuButton(&rhs[1], rhs[2].code, rhs[3].code, rhs[4], false);
        break;
    case DlgRule::gadget_APPMENUBUTTON_placement_menuMode_help:
        buildMenuButton(nullptr, rhs[1].code, rhs[2].code, rhs[3], true);
        break;
    case DlgRule::gadget_APPMENUBUTTON_IDENT_placement_menuMode_help:
        buildMenuButton(&rhs[1], rhs[2].code, rhs[3].code, rhs[4], true);
        break;
    case DlgRule::gadget_MEMORYGADGET:
    case DlgRule::gadget_MEMORYGADGET_STRING:
        r = request(UI_GADGET_MEMORY_BUTTONS);
        if (rule == DlgRule::gadget_MEMORYGADGET_STRING)
            r.text = textOf(rhs[2]);
        build(r);
        break;
    case DlgRule::gadget_SELECTBUTTON_strings:
        r = request(UI_GADGET_TEXT_CHOICE);
        useStrings();
        // The first text of the list also serves as the gadget's own text; an empty list gives
        // null.
        r.text = texts.empty() ? nullptr : texts[0];
        build(r);
        myStrings.clear();
        break;
    case DlgRule::gadget_CHOOSER_expr:
    case DlgRule::gadget_CHOOSER_NL_expr:
        r = request(UI_GADGET_CHOOSER);
        r.count = lineCount(rhs[1].number);
        if (rule == DlgRule::gadget_CHOOSER_NL_expr)
            r.options |= UI_GADGET_NO_LABEL;
        build(r);
        break;
    case DlgRule::gadget_TEXTDISPLAY_expr:
    case DlgRule::gadget_FILEDISPLAY_expr:
        r = request(UI_GADGET_TEXT_DISPLAY);
        r.count = lineCount(rhs[1].number);
        if (rule == DlgRule::gadget_FILEDISPLAY_expr)
            r.options |= UI_GADGET_FILE_MODE;
        build(r);
        break;
    case DlgRule::gadget_FILECHOOSER_autoOption_expr_strings:
    case DlgRule::gadget_FILECHOOSER_autoOption_expr:
    case DlgRule::gadget_FILECHOOSER_autoOption:
        r = request(UI_GADGET_FILE_CHOOSER);
        if (rhs[1].code)
            r.options |= UI_GADGET_AUTO;
        // Without a count the chooser gets 10 lines; a written count goes through the same bound
        // as the other line counts.
        r.count = rule == DlgRule::gadget_FILECHOOSER_autoOption
                      ? 10
                      : lineCount(rhs[2].number);
        if (rule == DlgRule::gadget_FILECHOOSER_autoOption_expr_strings)
            useStrings();
        build(r);
        if (rule == DlgRule::gadget_FILECHOOSER_autoOption_expr_strings)
            myStrings.clear();
        break;
    case DlgRule::gadget_RGBEDIT:
    case DlgRule::gadget_HSVEDIT:
    case DlgRule::gadget_COLORLIST:
    case DlgRule::gadget_COLORPALETTE:
    case DlgRule::gadget_COLORPALETTE_STRING:
    case DlgRule::gadget_POLAR:
    case DlgRule::gadget_POLARJACK:
    case DlgRule::gadget_ANGLEJACK:
    case DlgRule::gadget_ARCRANGE:
        // The two palette rules are the ones that fall through to the last choice, so a rule added
        // to this group needs its own line here or it becomes a palette.
        r = request(rule == DlgRule::gadget_RGBEDIT     ? UI_GADGET_RGB_EDIT
                    : rule == DlgRule::gadget_HSVEDIT   ? UI_GADGET_HSV_EDIT
                    : rule == DlgRule::gadget_COLORLIST ? UI_GADGET_COLOR_LIST
                    : rule == DlgRule::gadget_POLAR     ? UI_GADGET_POLAR
                    : rule == DlgRule::gadget_POLARJACK ? UI_GADGET_POLAR_JACK
                    : rule == DlgRule::gadget_ANGLEJACK ? UI_GADGET_ANGLE_JACK
                    : rule == DlgRule::gadget_ARCRANGE
                        ? UI_GADGET_ARC_RANGE
                        : UI_GADGET_COLOR_PALETTE);
        if (rule == DlgRule::gadget_COLORPALETTE_STRING)
            r.text = textOf(rhs[1]);
        build(r);
        break;
    default:
        reduceAreaGadget(rule, out, rhs, r);
        break;
    }
}

// Croppers, pasters, scroll bars, ranges, flex, confirm and separator
// gadgets; other rules are properties and values.
void DialogReader::reduceAreaGadget(int rule, UI_DialogSymbol &out,
                                    UI_DialogSymbol *rhs, UI_GadgetRequest &r)
{
    switch (rule)
    {
    case DlgRule::cropperHead_CROPPER_cropOptions:
    case DlgRule::cropperHead_CROPPER_cropOptions_expr_expr_expr_expr:
        r = request(UI_GADGET_CROPPER);
        r.lookType = 4;
        // The option words were joined into one number by reduceValue, in any order: unconstrained
        // gives 1, minmax 2 and tiles 4. Unconstrained with tiles arrives as 5 and sets the first
        // and third option.
        if (rhs[1].code & 1)
            r.options |= UI_GADGET_UNCLAMPED;
        if (rhs[1].code & 2)
            r.options |= UI_GADGET_MINMAX;
        if (rhs[1].code & 4)
            r.options |= UI_GADGET_TILES;
        if (rule != DlgRule::cropperHead_CROPPER_cropOptions)
        {
            setNumbers(r, rhs, 2, 4);
            // Unlike SLIDER2D, one bad pair here discards all four numbers.
            checkRange(r, "CROPPER");
        }
        build(r);
        break;
    case DlgRule::pasterHead_PASTER:
    case DlgRule::gadget_PASTER_expr_expr_expr_expr:
        r = request(UI_GADGET_CROPPER);
        r.lookType = 4;
        r.options |= UI_GADGET_PASTER;
        if (rule == DlgRule::gadget_PASTER_expr_expr_expr_expr)
        {
            setNumbers(r, rhs, 1, 4);
            checkRange(r, "PASTER");
        }
        build(r);
        break;
    case DlgRule::pasterOption_PASTER_RATIO_IDENT:
    case DlgRule::pasterOption_PASTER_OFF_PIXEL_IDENT:
    case DlgRule::pasterOption_PASTER_RES_SRC_IDENT:
    case DlgRule::pasterOption_PASTER_RES_PIXEL_IDENT:
    {
        // The value is found or made before the gadget is checked, so the name exists afterwards
        // even if the top of the stack is no cropper.
        UI_Value *v = pasterValue(textOf(rhs[2]));
        UI_Cropper *c = dynamic_cast<UI_Cropper *>(top());
        if (!c)
            break;
        if (rule == DlgRule::pasterOption_PASTER_OFF_PIXEL_IDENT)
            c->setOffsetPixelsValue(v);
        else if (rule == DlgRule::pasterOption_PASTER_RATIO_IDENT)
            c->setSizeValue(v);
        else if (rule == DlgRule::pasterOption_PASTER_RES_SRC_IDENT)
            c->setResolutionValue(v);
        else
            c->setSizePixelsValue(v);
        break;
    }
    case DlgRule::gadget_HSCROLLBAR:
    case DlgRule::gadget_HSCROLLBAR_tight:
    case DlgRule::gadget_VSCROLLBAR:
    case DlgRule::gadget_VSCROLLBAR_tight:
        r = request(UI_GADGET_SCROLL_BAR);
        if (rule == DlgRule::gadget_HSCROLLBAR ||
            rule == DlgRule::gadget_HSCROLLBAR_tight)
            r.options |= UI_GADGET_HORIZONTAL;
        if (rule == DlgRule::gadget_HSCROLLBAR_tight ||
            rule == DlgRule::gadget_VSCROLLBAR_tight)
            r.options |= UI_GADGET_TIGHT;
        build(r);
        break;
    case DlgRule::gadget_RAMPEDIT:
    case DlgRule::gadget_RAMPEDIT_RAMPCOLOR_valueSpec:
        r = request(UI_GADGET_RAMP_EDIT);
        if (rule == DlgRule::gadget_RAMPEDIT_RAMPCOLOR_valueSpec)
            r.value = valueOf(rhs[3]);
        build(r);
        break;
    case DlgRule::gadget_RANGE_expr_expr_expr_expr:
    case DlgRule::gadget_RANGE_expr_expr_expr:
        r = request(UI_GADGET_RANGE);
        // Takes three or four numbers; the count tells the builder whether the fourth was written.
        setNumbers(r, rhs, 1, rule == DlgRule::gadget_RANGE_expr_expr_expr ? 3 : 4);
        build(r);
        break;
    case DlgRule::gadget_RANGE_RANGEVALUE_valueSpec_expr:
    case DlgRule::gadget_RANGE_RANGEVALUE_valueSpec_expr_expr:
    case DlgRule::gadget_RANGESLIDER_RANGEVALUE_valueSpec_expr:
    case DlgRule::gadget_RANGESLIDER_RANGEVALUE_valueSpec_expr_expr:
    {
        bool slider =
            rule == DlgRule::gadget_RANGESLIDER_RANGEVALUE_valueSpec_expr ||
            rule ==
                DlgRule::gadget_RANGESLIDER_RANGEVALUE_valueSpec_expr_expr;
        bool withD =
            rule == DlgRule::gadget_RANGE_RANGEVALUE_valueSpec_expr_expr ||
            rule ==
                DlgRule::gadget_RANGESLIDER_RANGEVALUE_valueSpec_expr_expr;
        r = request(slider ? UI_GADGET_RANGE_SLIDER : UI_GADGET_RANGE);
        r.value = valueOf(rhs[3]);
        // The value supplies the range itself, so the first two numbers are just 0 and 1 and the
        // range is not marked as given. The written numbers go to the third and fourth places,
        // where the form without a value has them too.
        r.numbers[0] = 0;
        r.numbers[1] = 1;
        r.numbers[2] = rhs[5].number;
        r.numbers[3] = withD ? rhs[6].number : 0;
        r.numberCount = withD ? 4 : 3;
        build(r);
        break;
    }
    case DlgRule::gadget_RANGESLIDER_expr_expr_expr:
        r = request(UI_GADGET_RANGE_SLIDER);
        setNumbers(r, rhs, 1, 3);
        build(r);
        break;
    case DlgRule::gadget_FLEX_IDENT_IDENT_IDENT_IDENT_IDENT_IDENT_help:
        r = request(UI_GADGET_FLEX);
        // The six parts must be defined earlier. One that is missing is reported and left null,
        // and the gadget is still built with the others.
        for (int i = 0; i < 6; i++)
            r.parts[i] = findFeelOrWarn(textOf(rhs[1 + i]));
        r.help = textOf(rhs[7]);
        build(r);
        break;
    case DlgRule::gadget_CONFIRM_STRING_confirmKind:
    case DlgRule::gadget_CONFIRM_STRING_confirmKind_STRING:
    case DlgRule::gadget_CONFIRM_STRING_confirmKind_STRING_STRING:
    case DlgRule::gadget_CONFIRM_STRING_confirmKind_STRING_STRING_STRING:
    {
        // The rule fixes how many button texts follow the kind. They start at symbol 3, so with
        // two of them symbols 3 and 4 are read and the third entry stays as the request had it.
        int buttons =
            rule == DlgRule::gadget_CONFIRM_STRING_confirmKind          ? 0
            : rule == DlgRule::gadget_CONFIRM_STRING_confirmKind_STRING ? 1
            : rule ==
                    DlgRule::gadget_CONFIRM_STRING_confirmKind_STRING_STRING
                ? 2
                : 3;
        r = request(UI_GADGET_CONFIRM);
        r.text = textOf(rhs[1]);
        r.type = DLG_MAP(theConfirmKinds, rhs[2].code, 0);
        for (int i = 0; i < buttons; i++)
            r.confirmButtons[i] = textOf(rhs[3 + i]);
        build(r);
        break;
    }
    case DlgRule::gadget_SEPARATOR:
    {
        // The height is two pixels expressed in gadget units: at 20 pixels to the unit it is 0.1.
        // Being made without a request, the feel has to be kept and pushed by hand.
        UI_Feel *f = new UI_Feel(UIgetLook(33, nullptr), 0,
                                 2.0f / float(UIpixelsPerUnit(
                                            UI_Object::getRenderer())));
        f->enable(0);
        keepBuilt(f);
        push(f);
        break;
    }
    case DlgRule::gadget_DEBUGBUTTONS:
        // Nothing is built, but an entry is needed for the later pop. Properties skip a null top,
        // and appendPopped ignores a null child.
        push(nullptr);
        break;
    default:
        reduceProperty(rule, out, rhs);
        break;
    }
}

void DialogReader::setNumbers(UI_GadgetRequest &r, const UI_DialogSymbol *rhs,
                              int from, int n)
{
    // Needs the expressions to be neighbouring symbols, beginning at from. For SLIDER with two
    // numbers the call reads symbols 1 and 2. Places beyond n keep what they held before.
    for (int i = 0; i < n && i < 4; i++)
        r.numbers[i] = rhs[from + i].number;
    r.numberCount = n;
    r.options |= UI_GADGET_HAS_RANGE;
}

void DialogReader::reduceProperty(int rule, UI_DialogSymbol &out,
                                  UI_DialogSymbol *rhs)
{
    // Properties follow the head of the gadget they belong to, so that gadget is on top. It is
    // null when the gadget gave no feel, and the property is then skipped.
    UI_Feel *t = top();
    switch (rule)
    {
    case DlgRule::property_DISABLED:
        if (t)
            t->enable(0);
        break;
    case DlgRule::property_EXCLUSIVE:
        if (t)
            t->flags().set(UI_FEEL_MODAL, 1);
        break;
    case DlgRule::property_ACTIVE:
        if (t)
            t->flags().set(UI_FEEL_REDRAW_ON_CHANGE, 1);
        break;
    case DlgRule::property_TABGROUP:
        if (t)
            t->flags().set(UI_FEEL_FOCUS_BOUNDARY, 1);
        break;
    case DlgRule::property_OVERLAY:
        if (t)
            t->setOverlay(1);
        break;
    case DlgRule::property_FULLOVERLAY:
        if (t)
        {
            // A full overlay also counts as an ordinary overlay, so both are switched on.
            t->setFullOverlay(1);
            t->setOverlay(1);
        }
        break;
    case DlgRule::property_LAYOUT_layout:
    case DlgRule::property_LAYOUT_layout_expr:
        if (t)
        {
            t->setLayoutType(DLG_MAP(theLayouts, rhs[2].code, 0));
            if (rule == DlgRule::property_LAYOUT_layout_expr)
            {
                float n = rhs[4].number;
                // Counts below 1 and not a number leave the setting alone, and huge ones are
                // capped at a million before the conversion, so the cast stays in range.
                if (n >= 1)
                    t->setPerLine(n > 1e6f ? 1000000 : int(n));
            }
        }
        break;
    case DlgRule::property_STRETCH_expr_expr:
        if (t)
            t->setStretch(truncated(rhs[2].number), truncated(rhs[4].number));
        break;
    case DlgRule::property_SHRINK_expr_expr:
        if (t)
        {
            // Only the lowest bit of each number counts: 1 and 3 switch the flag on, 0 and 2
            // switch it off.
            t->flags().set(UI_FEEL_WIDTH_FOLLOWS, truncated(rhs[2].number) & 1);
            t->flags().set(UI_FEEL_HEIGHT_FOLLOWS,
                          truncated(rhs[4].number) & 1);
        }
        break;
    case DlgRule::property_MOVE_expr_expr:
        if (t)
            t->setPosition(rhs[2].number, rhs[4].number);
        break;
    case DlgRule::property_SIZE_expr_expr:
        if (t)
        {
            t->setSize(rhs[2].number, rhs[4].number);
            // The written size is also the least size, so a later layout does not have to guess
            // how far the gadget may shrink.
            t->setLeastSize(rhs[2].number, rhs[4].number);
        }
        break;
    case DlgRule::property_MARGIN_expr_expr:
        if (t)
            t->setMargins(rhs[2].number, rhs[4].number);
        break;
    case DlgRule::property_LOOK_lookKind:
    case DlgRule::property_LOOK_lookKind_border:
        if (t)
        {
            UI_Look *look =
                UIgetLook(DLG_MAP(theLookKinds, rhs[2].code, 0), nullptr);
            if (look && rule == DlgRule::property_LOOK_lookKind_border)
            {
                const int style = DLG_MAP(theBorders, rhs[4].code, 0);
                // A copy is made only when the border really differs, so gadgets with the same
                // look go on sharing it. Writing the style to the shared look would change the
                // border of the others as well.
                if (look->getBorderStyle() != style)
                {
                    look = UIlookToChange(look);
                    look->setBorderStyle(style);
                }
            }
            setLook(look);
        }
        break;
    case DlgRule::property_LOOKIMAGE_IDENT_border:
        // The new look goes straight into a unique_ptr and on to UIkeepLook, so it has an owner
        // before the gadget refers to it.
        if (t)
            setLook(UIkeepLook(std::unique_ptr<UI_Look>(UI_Looks::createImage2(
                textOf(rhs[2]), nullptr, DLG_MAP(theBorders, rhs[4].code, 0)))));
        break;
    case DlgRule::property_LOOKICON_IDENT_border:
    case DlgRule::property_LOOKICON_IDENT_border_locate:
        if (t)
        {
            int style = DLG_MAP(theBorders, rhs[4].code, 0);
            // Both conditions are needed: the sixth symbol exists only in the longer rule, so it
            // may be read only after the rule has been tested.
            int locate = rule == DlgRule::property_LOOKICON_IDENT_border_locate &&
                         rhs[6].code == theKeywordLocate;
            UI_Look *look = UIgetImageLook(textOf(rhs[2]), style, locate);
            if (look && look->getBorderStyle() != style)
            {
                look = UIlookToChange(look);
                look->setBorderStyle(style);
            }
            setLook(look);
        }
        break;
    case DlgRule::property_LOOKICONS_IDENT_IDENT_border:
    case DlgRule::property_LOOKICONS_IDENT_IDENT_border_locate:
    case DlgRule::property_LOOKIMAGES_IDENT_IDENT_border:
        if (t)
        {
            int style = DLG_MAP(theBorders, rhs[6].code, 0);
            int locate =
                rule == DlgRule::property_LOOKICONS_IDENT_IDENT_border_locate &&
                rhs[8].code == theKeywordLocate;
            // Both functions return a bare pointer that is wrapped just below. The cast gives the
            // two branches one common type, which the conditional expression needs.
            UI_Look *look =
                rule == DlgRule::property_LOOKIMAGES_IDENT_IDENT_border
                    ? static_cast<UI_Look *>(UI_Looks::createImage2(
                          textOf(rhs[2]), textOf(rhs[4]), style))
                    : UI_Looks::createIcon(textOf(rhs[2]), textOf(rhs[4]),
                                           style, locate);
            setLook(UIkeepLook(std::unique_ptr<UI_Look>(look)));
        }
        break;
    case DlgRule::property_LOOKICONTEXT_IDENT_STRING_border:
    case DlgRule::property_LOOKICONTEXT_IDENT_STRING_border_locate:
        if (t)
        {
            int style = DLG_MAP(theBorders, rhs[6].code, 0);
            int locate =
                rule == DlgRule::property_LOOKICONTEXT_IDENT_STRING_border_locate &&
                rhs[8].code == theKeywordLocate;
            setLook(UIkeepLook(std::unique_ptr<UI_Look>(
                UI_Looks::createIconText(textOf(rhs[2]), textOf(rhs[4]), style,
                                         locate))));
        }
        break;
    case DlgRule::property_LOOKOPTION_lookOption_expr:
        if (t && t->getLook())
        {
            const int mask = DLG_MAP(theLookOptions, rhs[2].code, 0);
            const bool on = truncated(rhs[4].number) != 0;
            // The look is separated from its sharers only if the option really changes. If the
            // mask is already set and the number is 1, nothing is touched.
            if (((t->getLook()->getOptions() & mask) != 0) != on)
                ownLook(t)->setFlag(mask, on);
        }
        break;
    case DlgRule::property_FGCOLOR_STRING:
    case DlgRule::property_BGCOLOR_STRING:
        // An empty colour text leaves the look's colour alone.
        if (t && t->getLook() && !rhs[2].text.empty())
        {
            const UT_Color &c =
                UI_Looks::getMiscColor(rhs[2].text.c_str(), nullptr);
            if (rule == DlgRule::property_FGCOLOR_STRING)
            {
                // Compared before ownLook is called, so naming the colour a shared look already
                // has does not split it off.
                if (!(t->getLook()->getForeground() == c))
                    ownLook(t)->setForeground(c);
            }
            else if (!(t->getLook()->getBackground() == c))
                ownLook(t)->setBackground(c);
        }
        break;
    case DlgRule::property_LOOKSYMBOL_STRING_STRING_border:
    case DlgRule::property_LOOKSYMBOL_STRING_border:
        if (t)
        {
            // The colour text takes two more symbols, itself and its separator, so the border
            // moves from place 4 to place 6.
            bool coloured =
                rule == DlgRule::property_LOOKSYMBOL_STRING_STRING_border;
            UI_Look *look = UIkeepLook(
                std::unique_ptr<UI_Look>(UI_Looks::createSymbol(
                    textOf(rhs[2]),
                    DLG_MAP(theBorders, rhs[coloured ? 6 : 4].code, 0))));
            if (look && coloured && !rhs[4].text.empty())
            {
                const UT_Color &c =
                    UI_Looks::getMiscColor(rhs[4].text.c_str(), nullptr);
                // A symbol look has a colour for the symbol itself; if another kind of look came
                // back, the colour goes to its foreground.
                if (UI_SymbolLook *s = dynamic_cast<UI_SymbolLook *>(look))
                    s->setSymbolColor(c);
                else
                    look->setForeground(c);
            }
            setLook(look);
        }
        break;
    case DlgRule::property_LOOKTEXT_textLook_STRING:
        setTextLook(rhs[2].code, textOf(rhs[4]), nullptr, 0, false);
        break;
    case DlgRule::property_LOOKTEXT_textLook_STRING_justify:
        setTextLook(rhs[2].code, textOf(rhs[4]), nullptr, rhs[6].code, true);
        break;
    case DlgRule::property_LOOKTEXT_textLook_valueRef:
        setTextLook(rhs[2].code, nullptr, valueOf(rhs[4]), 0, false);
        break;
    case DlgRule::property_LOOKTEXT_textLook_valueRef_justify:
        setTextLook(rhs[2].code, nullptr, valueOf(rhs[4]), rhs[6].code,
                    true);
        break;
    case DlgRule::property_LOOKTEXT_textLook_STRING_valueRef:
        setTextLook(rhs[2].code, textOf(rhs[4]), valueOf(rhs[6]), 0, false);
        break;
    case DlgRule::property_LOOKTEXT_textLook_STRING_valueRef_justify:
        setTextLook(rhs[2].code, textOf(rhs[4]), valueOf(rhs[6]),
                    rhs[8].code, true);
        break;
    case DlgRule::property_LOOKAPPTEXT_textLook_valueRef:
        if (t)
        {
            UI_Look *look =
                UIgetLook(DLG_MAP(theTextLooks, rhs[2].code, 72), nullptr);
            if (UI_Text *text = dynamic_cast<UI_Text *>(look))
            {
                // Unlike the LOOKTEXT forms, this one shows the label of the value's item and is
                // justified left, with no justify word to change that.
                text->setShowItemLabel(1);
                text->setValue(valueOf(rhs[4]));
                text->setJustify(UI_JUSTIFY_LEFT);
            }
            setLook(look);
        }
        break;
    case DlgRule::property_LOOKCOLOR_IDENT_border:
    case DlgRule::property_LOOKCOLOR_IDENT_border_locate:
        if (t)
        {
            // The named value is created if missing, so a swatch may be written before anything
            // sets its colour.
            UI_Value *v = findOrCreateValue(textOf(rhs[2]));
            UI_Look *look = UIgetLook(46, nullptr);
            if (look)
            {
                look->setBorderStyle(DLG_MAP(theBorders, rhs[4].code, 0));
                look->setValue(v);
                if (rule == DlgRule::property_LOOKCOLOR_IDENT_border_locate &&
                    rhs[6].code == theKeywordLocate)
                    look->setFlag(UI_LOOK_LOCATE_BG, 1);
            }
            setLook(look);
        }
        break;
    case DlgRule::property_LOOKOVERLAP_valueRef_valueRef_valueRef_valueRef:
        if (t)
        {
            std::unique_ptr<UI_Overlap> look(new UI_Overlap());
            // References stand at every second symbol, with separators between them.
            look->setValues(valueOf(rhs[2]), valueOf(rhs[4]), valueOf(rhs[6]),
                            valueOf(rhs[8]));
            setLook(UIkeepLook(std::move(look)));
        }
        break;
    case DlgRule::property_LOOKHISTOGRAM_valueRef:
        if (t)
        {
            std::unique_ptr<UI_Histogram> look(new UI_Histogram());
            look->setValue(valueOf(rhs[2]));
            setLook(UIkeepLook(std::move(look)));
        }
        break;
    case DlgRule::keyProperty_KEYVALUE_valueSpec:
        if (t)
            t->setKeyValue(valueOf(rhs[2]));
        break;
    case DlgRule::valueProperty_VALUE_valueSpec:
        if (t)
            t->setValue(valueOf(rhs[2]));
        break;
    case DlgRule::valueProperty_SCROLLVALUE_IDENT:
        if (t)
            t->setValue(scrollValue(textOf(rhs[2]), nullptr));
        break;
    case DlgRule::valueProperty_SCROLLVALUE_IDENT_IDENT:
        if (t)
            t->setValue(scrollValue(textOf(rhs[2]), textOf(rhs[4])));
        break;

    default:
        reduceValue(rule, out, rhs);
        break;
    }
}

// Values, sends, help texts, expressions and option words.
void DialogReader::reduceValue(int rule, UI_DialogSymbol &out,
                               UI_DialogSymbol *rhs)
{
    switch (rule)
    {
    // Values.
    case DlgRule::valueRef_IDENT:
        // A plain name creates the value if needed. The indexed form below finds an existing
        // vector's component or gives null, as an index alone does not tell how large a new vector
        // should be.
        out.pointer = findOrCreateValue(textOf(rhs[0]));
        break;
    case DlgRule::valueRef_IDENT_expr:
    {
        UI_Vector *vec = dynamic_cast<UI_Vector *>(findValue(textOf(rhs[0])));
        out.pointer =
            vec ? vec->getComponent(truncated(rhs[2].number)) : nullptr;
        break;
    }
    case DlgRule::valueSpec_IDENT_expr:
    case DlgRule::valueSpec_IDENT_expr_float:
    case DlgRule::valueSpec_IDENT_expr_integer:
        // The count without a type word is taken as float.
        out.pointer = vectorValue(textOf(rhs[0]), rhs[2].number,
                                  rule == DlgRule::valueSpec_IDENT_expr_integer
                                      ? theKeywordInteger
                                      : theKeywordFloat);
        break;
    case DlgRule::valueSpec_valueRef_valueRef:
    {
        // The references lie at symbols 0 and 2 with a separator between, so they are copied
        // together for vectorOver, which expects neighbours.
        UI_DialogSymbol refs[2] = {rhs[0], rhs[2]};
        out.pointer = vectorOver(refs, 2);
        break;
    }
    case DlgRule::valueSpec_valueRef_valueRef_valueRef:
    {
        UI_DialogSymbol refs[3] = {rhs[0], rhs[2], rhs[4]};
        out.pointer = vectorOver(refs, 3);
        break;
    }
    case DlgRule::valueSpec_valueRef_valueRef_valueRef_valueRef:
    {
        UI_DialogSymbol refs[4] = {rhs[0], rhs[2], rhs[4], rhs[6]};
        out.pointer = vectorOver(refs, 4);
        break;
    }
    case DlgRule::sends_SENDS_STRING:
        // Each SENDS makes a value of its own without a name, so two buttons that send the same
        // text do not share one.
        out.pointer = keepValue(new UI_Value(textOf(rhs[2])), nullptr);
        break;
    case DlgRule::sends_SENDS_expr:
        out.pointer = keepValue(new UI_Value(rhs[2].number), nullptr);
        break;
    case DlgRule::help_HELP_STRING:
        // The whole symbol is copied, because out began as a copy of the HELP keyword and the
        // builders test hasText as well as the text.
        out = rhs[2];
        break;

    // Expressions.
    case DlgRule::expr_expr_PLUS_expr:
        out.number = rhs[0].number + rhs[2].number;
        break;
    case DlgRule::expr_expr_MINUS_expr:
        out.number = rhs[0].number - rhs[2].number;
        break;
    case DlgRule::expr_expr_TIMES_expr:
        out.number = rhs[0].number * rhs[2].number;
        break;
    case DlgRule::expr_expr_DIVIDE_expr:
        // A zero divisor is not reported. In the usual float arithmetic it gives infinity or not a
        // number, which travels on to the gadget; truncated, lineCount and checkRange handle such
        // values where they are used.
        out.number = rhs[0].number / rhs[2].number;
        break;
    case DlgRule::expr_ESC:
        out.number = 27;
        break;
    case DlgRule::expr_ALT_CHAR:
        // The modifier is a bit above the character code: for "a", which is 97, ALT gives 2145 and
        // CTRL gives 1121. Numbers this small are exact in a float, so the bits survive the trip.
        out.number = float(int(rhs[2].number) | 0x800);
        break;
    case DlgRule::expr_CTRL_CHAR:
        out.number = float(int(rhs[2].number) | 0x400);
        break;
    case DlgRule::expr_PIXEL_expr:
    {
        float n = rhs[2].number;
        // Truncated to a whole count first (a huge count stays huge).
        n = fabsf(n) < 2e9f ? float(truncated(n)) : n;
        // Converts pixels to gadget units: 20.7 pixels count as 20, which at 10 pixels to the unit
        // gives 2. Not a number fails the comparison above and stays as it is.
        out.number = n / float(UIpixelsPerUnit(UI_Object::getRenderer()));
        break;
    }
    case DlgRule::expr_WIDTH_IDENT:
    case DlgRule::expr_HEIGHT_IDENT:
    case DlgRule::expr_XPOS_IDENT:
    case DlgRule::expr_YPOS_IDENT:
        // The rule is turned into the selector that gadgetMeasure expects: 0 width, 1 height, 2
        // and 3 the position.
        out.number = gadgetMeasure(
            textOf(rhs[2]), rule == DlgRule::expr_WIDTH_IDENT    ? 0
                            : rule == DlgRule::expr_HEIGHT_IDENT ? 1
                            : rule == DlgRule::expr_XPOS_IDENT   ? 2
                                                                 : 3);
        break;
    case DlgRule::expr_expr:
        // The inner expression is the second symbol. Without this line the result would keep the
        // copy of the bracket before it.
        out.number = rhs[1].number;
        break;

    // Option words.
    case DlgRule::autoOption_auto:
        out.code = 1;
        break;
    case DlgRule::cropOptions_cropOptions_unconstrained:
        // Adds one bit to those collected so far, so repeating a word changes nothing;
        // reduceAreaGadget reads the sum.
        out.code = rhs[0].code | 1;
        break;
    case DlgRule::cropOptions_cropOptions_minmax:
        out.code = rhs[0].code | 2;
        break;
    case DlgRule::cropOptions_cropOptions_tiles:
        out.code = rhs[0].code | 4;
        break;
    default:
        break;
    }
}

// Parses and then settles ownership, which happens even when the parse failed: gadgets made before
// the stop would otherwise belong to nobody. Returns 1 for success and 0 for failure, the reverse
// of the parser's own result.
int DialogReader::run(UI_Lexer &lexer)
{
    myLexer = &lexer;
    int failed = UI_DialogParser::parse(lexer, *this);
    myLexer = nullptr;
    // What no tree holds is owned by the application, or by the reader.
    std::vector<UI_Feel *> loose;
    // A feel with a parent goes with its tree. The loose ones are gathered before the first is
    // handed on, so the choice rests on how the trees stood at the end of the parse.
    for (UI_Feel *f : myBuilt)
        if (f && !f->getParent())
            loose.push_back(f);
    for (UI_Feel *f : loose)
    {
        if (myApp)
            myApp->adoptRoot(f);
        else
            readerGlobals().roots.push_back(f);
    }
    return failed ? 0 : 1;
}

// UI_ValueCascade ------------------------------------------------------------

UI_ValueCascade::~UI_ValueCascade() { setSource(nullptr); }

void UI_ValueCascade::setSource(UI_Value *v)
{
    // Setting the same source again must not register the cascade twice. Otherwise the old source
    // is left before the new one is joined, and null simply ends the link; the destructor relies
    // on that, so that no source keeps a pointer to a destroyed cascade.
    if (v == mySource)
        return;
    if (mySource)
        mySource->removeDependent(this);
    mySource = v;
    if (mySource)
        mySource->addDependent(this);
}

void UI_ValueCascade::handleEvent(UI_Event *event)
{
    // Only a change of the source itself is passed on; other events, and changes while no target
    // is set, are ignored.
    if (event->type != UI_VALUE_CHANGE || !myTarget || !event->value ||
        event->value != mySource)
        return;
    // The target takes over the source's content and then announces its own change with the same
    // event data, naming the cascade as the sender.
    myTarget->setValue(*event->value);
    myTarget->changed(this, event->data);
}

void UI_ValueCascade::objectDeleted(UI_Object *gone)
{
    // The pointer is cleared directly and not through setSource, which would call removeDependent
    // on an object that is going away. The two tests are separate, as one value can be both source
    // and target.
    if (gone == mySource)
        mySource = nullptr;
    if (gone == myTarget)
        myTarget = nullptr;
}

// Entry points ---------------------------------------------------------------

UI_Feel *UIdialogPlaceholderFeel()
{
    ReaderGlobals &g = readerGlobals();
    // Made on first use and again after a reset, so pointers from before a UIresetDialogReader
    // must not be kept.
    if (!g.placeholder)
        g.placeholder.reset(new UI_Feel());
    return g.placeholder.get();
}

void UIresetDialogReader()
{
    ReaderGlobals &g = readerGlobals();
    // The roots go first, then the placeholder's children and the placeholder itself, and last the
    // cascades. A later parse can start afresh, as everything is made again on demand; no parse
    // may be running when this is called.
    UIdestroyRoots(g.roots);
    if (g.placeholder)
        for (int i = g.placeholder->getChildCount() - 1; i >= 0; i--)
            g.placeholder->getChild(i)->destroy();
    g.placeholder.reset();
    // Removes the newest object first, one at a time, and looks at the list again after each
    // destructor has run.
    while (!g.objects.empty())
        g.objects.pop_back();
    g.depth = 0;
    g.current = nullptr;
}

int UIparseBytesFor(const char *data, size_t size, const char *name,
                    UI_SymbolTables *app, VFS_Trust trust)
{
    ReaderGlobals &g = readerGlobals();
    // Tested before anything is changed, so the refusal leaves depth and current as they were.
    if (g.depth >= theMaxNestedParses)
    {
        UI_Manager::errorMessage(nullptr, UI_MESSAGE_ERROR,
                                 "%s: Dialog descriptions nested too deeply",
                                 name ? name : "");
        return 0;
    }
    g.depth++;
    // A nested parse may fill other tables, so the outer parse's choice is put back afterwards.
    // With an outer parse for A and an inner one for B, current goes A, B, A.
    UI_SymbolTables *saved = g.current;
    g.current = app;
    // The lexer works on the caller's bytes during this call, so they must stay in place until it
    // returns.
    UI_Lexer lexer(data, size);
    DialogReader reader(name, app, trust);
    int ok = reader.run(lexer);
    g.current = saved;
    g.depth--;
    return ok;
}

namespace {

// Reads a whole stream within the size bound; 0 when it is larger.
int readWhole(std::istream &in, std::string &out)
{
    char buf[65536];
    out.clear();
    while (in)
    {
        in.read(buf, sizeof(buf));
        // The last block is usually short, and such a read sets the stream's fail state although
        // bytes arrived. The count is therefore used before the loop tests the stream again.
        std::streamsize n = in.gcount();
        if (n <= 0)
            break;
        // Checked before appending, so the text does not grow beyond the bound; a description of
        // exactly that size is still accepted.
        if (out.size() + size_t(n) > UI_DIALOG_MAX_BYTES)
            return 0;
        out.append(buf, size_t(n));
    }
    return 1;
}

} // namespace

int UIparseStreamFor(std::istream *in, const char *name,
                     UI_SymbolTables *app, VFS_Trust trust)
{
    // A null stream is a failure here, without a message.
    if (!in)
        return 0;
    std::string bytes;
    if (!readWhole(*in, bytes))
    {
        UI_Manager::errorMessage(
            nullptr, UI_MESSAGE_ERROR,
            "%s: Dialog description larger than %zu bytes",
            name ? name : "", size_t(UI_DIALOG_MAX_BYTES));
        return 0;
    }
    // The text is held in a local string that lives until the parse has finished.
    return UIparseBytesFor(bytes.data(), bytes.size(), name, app, trust);
}

int UIparseStream(std::istream *in, const char *name)
{
    // Uses the tables of the parse now running, if there is one, so a description read by an event
    // handler during PROCESS lands in the same application.
    return UIparseStreamFor(in, name, readerGlobals().current);
}

int UIparseFileFor(const char *path, UI_SymbolTables *app)
{
    // No path means nothing to read and counts as success, unlike a null stream or a file that
    // cannot be opened.
    if (!path)
        return 1;
    VFS_Archive *archive = vfsGetArchive(0);
    VFS_Entry *entry = nullptr;
    std::string why;
    // Cleared so that the message below cannot report an error left by some earlier call.
    errno = 0;
    // The program's dialogs come from the disk, the search path or the
    // program's own archive, never from the mounted synth: a synth's member
    // of the same name would otherwise put its own window, with its own
    // bindings, where the user expects the player's.
    std::istream *in =
        archive ? archive->openProgramStream(path, &entry,
                                             VFS_TYPE_RESOURCE |
                                                 VFS_TYPE_SETTING |
                                                 VFS_TYPE_DATA,
                                             nullptr, &why)
                : nullptr;
    if (!in)
    {
        // The reason given by the archive comes first, then the system's error, and "no such file"
        // when neither is known, as when there is no archive at all.
        const char *reason = !why.empty() ? why.c_str()
                             : errno      ? strerror(errno)
                                          : strerror(ENOENT);
        UI_Manager::errorMessage(nullptr, UI_MESSAGE_ERROR,
                                 "Couldn't open \"%s\" for reading: %s", path,
                                 reason);
        return 0;
    }
    // With this trust mySynth is false, so the description may also place gadgets that the
    // application's own tables name. The stream stays open until the parse is done and is closed
    // whatever the result.
    int ok = UIparseStreamFor(in, path, app, VFS_Trust::TRUSTED);
    archive->closeStream(in, entry);
    return ok;
}

int UIparseFile(const char *path)
{
    return UIparseFileFor(path, readerGlobals().current);
}
