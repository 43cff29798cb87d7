/*
 * Turns the text of a dialog script into a tree of parameter entries and folder pages. A token
 * stream splits the input into words, following include files as it goes, and the script, entry
 * and folder-list parsers pull words from that one stream by recursive descent. Each parser starts
 * just after its keyword and consumes everything through its closing brace. Folders recurse: a
 * script hands a group to an entry, which parses every page as a script of its own. A parse method
 * that returns 0 stops all of its callers, while a warning lets the parse go on.
 */
#include "prm/PRM_DialogScript.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "io/VFS_Entry.h"
#include "prm/PRM_Template.h"
#include "sys/SYS_File.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_ReadLine.h"

namespace {

// Room for an include name after variable expansion.
const int MAX_INCLUDE_NAME = 8192;

// A string without a buffer matches no word, not even an empty one.
bool isWord(const UT_String &s, const char *word)
{
    return s.buffer() && std::strcmp(s.buffer(), word) == 0;
}

// A null buffer and a zero-length text count as the same.
bool isEmpty(const UT_String &s)
{
    return !s.buffer() || !*s.buffer();
}

// A word that reads as a number: sign, digits, one point, exponent.
bool readsAsNumber(const UT_String &s)
{
    const char *t = s.buffer();
    if (!t || !*t || !s.isFloat())
        return false;
    // A digit is demanded on top of isFloat(), so a lone sign or point is not taken for a number
    // and parseDefaults() keeps it as text.
    for (; *t; ++t)
        if (*t >= '0' && *t <= '9')
            return true;
    return false;
}

bool isReadableKind(const char *name)
{
    SYS_StatInfo info;
    if (SYSstat(name, &info) != 0)
        return true;  // not on disk as named: the archive layer decides
    // Something that exists but is not a regular file, such as a directory, is refused here before
    // any stream is made for it.
    return (info.mode & SYS_MODE_TYPE) == SYS_MODE_REG;
}

} // namespace

// Returns null when the name is null, is not a readable kind or cannot be opened. The caller owns
// the returned stream and gives it back through DScloseScriptFile(), together with the entry. When
// the first check fails, *entry is not written, so callers set it to null beforehand.
std::istream *DSopenScriptFile(const char *name, VFS_Entry **entry,
                               const VFS_Access &access)
{
    // Synth content is given only what the door gives it (its members, a
    // plain file of its scratch folder): no disk path of the name is looked
    // at for it, not even for its kind.
    if (!name || (access.trust != VFS_Trust::SYNTH && !isReadableKind(name)))
        return nullptr;
    if (entry)
        *entry = nullptr; // the door's stream: closing deletes it
    return vfsOpenRead(name, VFS_Purpose::RESOURCE, access).release();
}

void DScloseScriptFile(std::istream *is, VFS_Entry *entry)
{
    if (VFS_Archive *archive = vfsGetArchive(1))
        archive->closeStream(is, entry);
}

// --- DS_TokenStream ---------------------------------------------------------

DS_TokenStream::DS_TokenStream(std::istream &is, const char *name)
    : myName(name, 1), myStream(&is), myCurrent{nullptr, nullptr, ""},
      myLineCount(0), myIncludeCount(0), myArgc(0), myNextWord(0),
      myMessages(&UTerrorStream())
{
    myLine[0] = '\0';
    myArgv[0] = nullptr;
}

DS_TokenStream::~DS_TokenStream()
{
    // Includes still open after a parse that stopped early are closed here, innermost first. The
    // outer stream came in by reference and is left to the caller.
    while (myCurrent.stream)
        closeInclude();
}

// Ends the innermost include and resumes the file that included it. With nothing left in
// myIncludes the current stream becomes null, which readLine() takes as the sign to read from the
// outer script again.
void DS_TokenStream::closeInclude()
{
    DScloseScriptFile(myCurrent.stream, myCurrent.entry);
    if (myIncludes.empty()) {
        myCurrent = Open{nullptr, nullptr, ""};
    } else {
        myCurrent = myIncludes.back();
        myIncludes.pop_back();
    }
}

void DS_TokenStream::openInclude(const char *word)
{
    char expanded[MAX_INCLUDE_NAME];
    // A synth's script expands its include names without the user's
    // environment.
    const UT_EnvLookup lookup = myAccess.expansionLookup();
    // A name that cannot be expanded is skipped in the same way as a file that is not found.
    if (UTexpandString(expanded, word, MAX_INCLUDE_NAME, lookup) < 0)
        return;
    std::string name = expanded;
    VFS_Entry *entry = nullptr;
    std::istream *is = DSopenScriptFile(name.c_str(), &entry, myAccess);
    // Names that are not explicit paths get a second try in the script folder: "common.ds" becomes
    // "config/Scripts/common.ds". The longer name is then the one recorded, so the cycle test
    // below compares names as they were opened.
    if (!is && !UTisExplicitPath(name.c_str(), lookup)) {
        name = "config/Scripts/" + name;
        is = DSopenScriptFile(name.c_str(), &entry, myAccess);
    }
    if (!is)
        return;  // a missing include is skipped without a message

    // A file that is already being read would include itself for ever;
    // deep chains of distinct names stop at the depth limit.
    bool cycle = name == myName.buffer() || name == myCurrent.name;
    for (const Open &o : myIncludes)
        cycle = cycle || o.name == name;
    // myIncludes holds only the suspended files, so the one being read is added. With two
    // suspended and one current the depth is 3.
    int depth = (int)myIncludes.size() + (myCurrent.stream ? 1 : 0);
    bool many = myIncludeCount >= DS_MAX_INCLUDES;
    if (cycle || many || depth >= DS_MAX_INCLUDE_DEPTH) {
        // The file is already open but not yet stored in myCurrent, so nothing else would close
        // it. The error is recorded, yet the parse continues with the line after the include.
        DScloseScriptFile(is, entry);
        std::string text = cycle  ? "Include file includes itself: '"
                           : many ? "Too many include files at '"
                                  : "Include file nesting too deep for '";
        error((text + name + "'").c_str());
        return;
    }
    ++myIncludeCount;
    // The includer has to be saved before myCurrent is overwritten. When the includer is the outer
    // script there is nothing to save, since myStream keeps it.
    if (myCurrent.stream)
        myIncludes.push_back(myCurrent);
    myCurrent = Open{is, entry, name};
}

// Loads the next line into myArgv. A result of 1 does not promise words: blank lines, comment
// lines, include lines and the end of an included file all give 1 with myArgc at 0. A result of 0
// means the outer script has ended or the line limit is reached.
int DS_TokenStream::readLine()
{
    std::istream &is = myCurrent.stream ? *myCurrent.stream : *myStream;
    myArgc = 0;
    myNextWord = 0;
    if (myLineCount >= DS_MAX_LINES) {
        // The count covers the lines of all files together. The increment moves it past the limit,
        // so the message appears on the first call that hits the limit and later calls fail
        // silently.
        if (myLineCount++ == DS_MAX_LINES)
            error("Script too long");
        return 0;
    }
    if (!UTreadLine(is, myLine, DS_MAX_LINE + 1)) {
        if (!myCurrent.stream)
            return 0;
        // The end of an include is not the end of input: the next call reads on in the file that
        // included it.
        closeInclude();
        return 1;
    }
    ++myLineCount;
    // The cut comes before the line is split, so a # in the middle of a word also drops the rest
    // of the line.
    if (char *hash = std::strchr(myLine, '#'))
        *hash = '\0';
    myWords.assign(myLine);
    int n = myWords.parseArgs(myArgv, DS_MAX_WORDS + 1);
    if (n < 0)
        n = 0;
    // An include is recognised only as a line of exactly two words. With any other number of
    // words, "include" is passed on as an ordinary token.
    if (n == 2 && std::strcmp(myArgv[0], "include") == 0) {
        openInclude(myArgv[1]);
        return 1;
    }
    myArgc = n;
    return 1;
}

// Gives the pushed-back word first, then the remaining words of the line, then those of later
// lines, so line breaks mean nothing to the parsers. At the end of input it returns 0 and sets out
// to an empty text.
int DS_TokenStream::getToken(UT_String &out)
{
    if (!isEmpty(myPushed)) {
        out.assign(myPushed.buffer());
        myPushed.assign("");
        return 1;
    }
    // This has to loop, because a line read successfully may hold no words.
    while (myNextWord >= myArgc) {
        if (!readLine()) {
            out.assign("");
            return 0;
        }
    }
    out.assign(myArgv[myNextWord++]);
    return 1;
}

// There is room for one word: a second push before the next getToken() replaces the first. An
// empty or null text leaves nothing pushed.
void DS_TokenStream::pushBack(const char *text)
{
    myPushed.assign(text ? text : "");
}

// Reads one word and tells whether it is an open brace. The word is used up either way, so a
// caller cannot try it as something else afterwards.
int DS_TokenStream::expect()
{
    UT_String tok;
    if (!getToken(tok))
        return 0;
    return isWord(tok, "{") ? 1 : 0;
}

void DS_TokenStream::message(const char *kind, const char *text, int isError)
{
    // kind brings the opening parenthesis that is closed after the number, as in "Error(12): ".
    // The name is that of the outer script and the number is the running count over all files,
    // even while an include is being read.
    std::string line = std::string(myName.buffer() ? myName.buffer() : "") +
                       kind + std::to_string(myLineCount) + "): " +
                       (text ? text : "");
    if (myMessages)
        *myMessages << line << "\n";
    // Errors are collected in myErrorList even when there is no message stream. Warnings go to the
    // stream alone.
    if (isError)
        myErrorList += line + "\n";
}

void DS_TokenStream::error(const char *text)
{
    message("Error(", text, 1);
}

void DS_TokenStream::warning(const char *text)
{
    message("Warning (", text, 0);
}

// --- DS_Script --------------------------------------------------------------

DS_Script::DS_Script() : myFlags(0), myDepth(0) {}

DS_Script::~DS_Script() = default;

// Null for an index out of range. The script keeps ownership of the entry.
DS_Entry *DS_Script::getEntry(int i) const
{
    if (i < 0 || i >= (int)myEntries.size())
        return nullptr;
    return myEntries[size_t(i)].get();
}

// The caller owns the result. The parse methods below hold it in a unique_ptr, so an entry whose
// parse fails is freed and never reaches myEntries.
DS_Entry *DS_Script::newEntry()
{
    return new DS_Entry();
}

// Counts the entries of this script and, recursively, those of all folder pages. A group counts as
// one entry besides its contents: two parms and a group of two pages with three parms each give 2
// + 1 + 6 = 9.
int DS_Script::countTemplates() const
{
    int n = 0;
    for (const auto &e : myEntries) {
        ++n;
        if (DS_FolderList *f = e->getFolderList())
            for (int p = 0; p < f->getPageCount(); ++p)
                n += f->getPage(p)->countTemplates();
    }
    return n;
}

// Help text is read and thrown away. Braces are not nested here: the first word that is a lone
// close brace ends the block.
int DS_Script::parseHelp(DS_TokenStream &ts)
{
    if (!ts.expect()) {
        ts.error("Expecting open brace for help");
        return 0;
    }
    UT_String tok;
    for (;;) {
        if (!ts.getToken(tok)) {
            ts.error("Expecting close brace for help");
            return 0;
        }
        if (isWord(tok, "}"))
            return 1;
    }
}

// The result decides whether parse() carries on after a word it does not know; 0 stops it.
int DS_Script::parseUnknown(DS_TokenStream &ts, const UT_String &word)
{
    std::string text = "script unkown identifier ";
    text += word.buffer() ? word.buffer() : "";
    ts.error(text.c_str());
    return 0;
}

int DS_Script::parseGroupEntry(DS_TokenStream &ts)
{
    std::unique_ptr<DS_Entry> entry(newEntry());
    if (!entry->parseGroup(ts, this))
        return 0;
    myEntries.push_back(std::move(entry));
    return 1;
}

int DS_Script::parseParmEntry(DS_TokenStream &ts)
{
    std::unique_ptr<DS_Entry> entry(newEntry());
    if (!entry->parseParm(ts))
        return 0;
    myEntries.push_back(std::move(entry));
    return 1;
}

// Reads one braced body, for the outermost script as well as for every folder page. On failure the
// entries completed so far stay in myEntries.
int DS_Script::parse(DS_TokenStream &ts)
{
    // The flags and depth are not reset, because parseGroup() sets them on a page before parsing
    // it.
    myName.assign("");
    myLabel.assign("");
    myDefault.assign("");
    myEntries.clear();

    if (!ts.expect()) {
        ts.error("Expecting open brace");
        return 0;
    }
    UT_String tok;
    for (;;) {
        if (!ts.getToken(tok)) {
            ts.error("Expecting close brace for script");
            return 0;
        }
        if (isWord(tok, "}"))
            break;
        if (isWord(tok, "name") || isWord(tok, "label") ||
            isWord(tok, "default")) {
            UT_String value;
            if (!ts.getToken(value)) {
                std::string text = std::string("script missing ") +
                                   tok.buffer();
                ts.error(text.c_str());
                return 0;
            }
            UT_String &field = isWord(tok, "name")    ? myName
                               : isWord(tok, "label") ? myLabel
                                                      : myDefault;
            field.assign(value.buffer());
        } else if (isWord(tok, "help")) {
            if (!parseHelp(ts))
                return 0;
        } else if (isWord(tok, "group")) {
            if (!parseGroupEntry(ts))
                return 0;
        } else if (isWord(tok, "rman")) {
            // Pages copy the flags when they are created, so this word and the next reach only the
            // groups that follow them in the script.
            myFlags |= DS_SCRIPT_RMAN;
        } else if (isWord(tok, "qel")) {
            myFlags |= DS_SCRIPT_QEL;
        } else if (isWord(tok, "parm")) {
            if (!parseParmEntry(ts))
                return 0;
        } else if (!parseUnknown(ts, tok)) {
            return 0;
        }
    }
    // Tested after the close brace, since the name may stand anywhere in the body. Folder pages
    // come through here too and need a name as well.
    if (isEmpty(myName)) {
        ts.error("script without a name");
        return 0;
    }
    if (isEmpty(myLabel))
        myLabel.assign(myName.buffer());
    return 1;
}

// --- DS_Entry ---------------------------------------------------------------

DS_Entry::DS_Entry()
    : myType(PRM_TYPE_FLOAT), myVectorSize(1), myOptionFlags(0)
{
    // parseParm() sets the token and label from local word buffers that are gone once it returns,
    // so the name is made owning before any text is set.
    myName.makeOwned();
}

DS_Entry::~DS_Entry() = default;

DS_FolderList *DS_Entry::newFolderList()
{
    return new DS_FolderList(this);
}

DS_Script *DS_Entry::newFolderPage(DS_Script *)
{
    return new DS_Script();
}

// The defaults point at the characters held by myDefaultTexts, so the two are cleared together.
void DS_Entry::dropDefaults()
{
    myDefaults.clear();
    myDefaultTexts.clear();
}

void DS_Entry::dropMenu()
{
    // The choice list holds a bare pointer to the item array and does not own it, so the list goes
    // first.
    myChoiceList.reset();
    myMenuItems.reset();
}

// Gathers adjacent groups into one folder list with a page for each. "group { A } group { B } parm
// { C }" makes one entry of two pages, with myVectorSize 2, followed by a separate parm entry. The
// first "group" word has already been read by the script.
int DS_Entry::parseGroup(DS_TokenStream &ts, DS_Script *parent)
{
    // Each folder level adds a round of recursion through DS_Script::parse(), so the limit also
    // bounds the stack.
    if (parent->getDepth() >= DS_MAX_FOLDER_DEPTH) {
        ts.error("Folders nested too deeply");
        return 0;
    }
    myFolders.reset(newFolderList());
    UT_String tok;
    for (;;) {
        DS_Script *page = newFolderPage(parent);
        // Flags and depth must be in place before parse(), because nested groups read them from
        // this page.
        page->setFlags(parent->getFlags());
        page->setDepth(parent->getDepth() + 1);
        // Appended before it is parsed, so that the folder list owns the page and resetting the
        // list frees it on failure.
        myFolders->appendPage(page);
        if (!page->parse(ts)) {
            myFolders.reset();
            return 0;
        }
        if (!ts.getToken(tok)) {
            ts.error("missing closing brace on group");
            myFolders.reset();
            return 0;
        }
        // The word after the last page belongs to the enclosing script, often its close brace, and
        // is put back for that script's loop.
        if (!isWord(tok, "group")) {
            ts.pushBack(tok.buffer());
            break;
        }
    }
    myType = DS_SWITCHER_TYPE;
    myVectorSize = myFolders->getPageCount();
    return 1;
}

// Option bits are added to those already set. A direction also forces three components, while the
// colour types leave the size alone. A size word that comes later still overrides the 3.
int DS_Entry::setType(DS_TokenStream &ts, const UT_String &word)
{
    static const struct {
        const char *word;
        unsigned type;
        int option;
    } types[] = {
        {"integer", PRM_WORD_INT_UNLINKED, 0},
        {"int", PRM_WORD_INT_UNLINKED, 0},
        {"float", PRM_WORD_FLOAT_UNLINKED, 0},
        {"angle", PRM_WORD_ANGLE_UNLINKED, 0},
        {"string", PRM_WORD_STRING, 0},
        {"file", PRM_WORD_FILE, 0},
        {"image", PRM_WORD_IMAGE_FILE, 0},
        {"geometry", PRM_WORD_GEOMETRY_FILE, 0},
        {"toggle", PRM_WORD_TOGGLE, 0},
        {"direction", PRM_WORD_DIRECTION_UNLINKED, DS_OPTION_DIRECTION},
        {"dir", PRM_WORD_DIRECTION_UNLINKED, DS_OPTION_DIRECTION},
        {"color", PRM_WORD_RGB_UNLINKED, DS_OPTION_COLOR},
        {"color4", PRM_WORD_RGBA_UNLINKED, DS_OPTION_COLOR},
        {"object", PRM_WORD_STRING, DS_OPTION_OBJECT},
        {"render", PRM_WORD_STRING, DS_OPTION_RENDER},
    };
    for (const auto &t : types) {
        if (isWord(word, t.word)) {
            myType = t.type;
            myOptionFlags |= t.option;
            if (t.option == DS_OPTION_DIRECTION)
                myVectorSize = 3;
            return 1;
        }
    }
    // Not fatal: the parm is read on with the type it already has, which is PRM_TYPE_FLOAT from
    // the constructor if no earlier type word matched.
    ts.warning("Unknown parameter type - assuming float");
    return 1;
}

// The words may come in any order, except that type and size belong before the defaults, which are
// read according to both. A later type or size drops the defaults with a warning.
int DS_Entry::parseParm(DS_TokenStream &ts)
{
    dropMenu();
    dropDefaults();
    myName.setToken(nullptr);
    myName.setLabel(nullptr);

    if (!ts.expect()) {
        ts.error("Expecting open brace for parm");
        return 0;
    }
    UT_String tok, value;
    bool hasLabel = false;
    for (;;) {
        if (!ts.getToken(tok)) {
            ts.error("Expecting close brace for parm");
            return 0;
        }
        if (isWord(tok, "}"))
            break;
        if (isWord(tok, "name")) {
            if (!ts.getToken(value)) {
                ts.error("parm missing name");
                return 0;
            }
            myName.setToken(value.buffer());
        } else if (isWord(tok, "label")) {
            if (!ts.getToken(value)) {
                ts.error("parm missing label");
                return 0;
            }
            myName.setLabel(value.buffer());
            // An empty label counts as none, so the name takes its place after the loop.
            hasLabel = !isEmpty(value);
        } else if (isWord(tok, "type")) {
            if (!ts.getToken(value)) {
                ts.error("parm missing type");
                return 0;
            }
            if (!myDefaults.empty()) {
                ts.warning("Warning defaults must be specified after type");
                dropDefaults();
            }
            setType(ts, value);
        } else if (isWord(tok, "menu")) {
            if (!parseMenu(ts))
                return 0;
        } else if (isWord(tok, "size")) {
            if (!ts.getToken(value)) {
                ts.error("parm missing vector size");
                return 0;
            }
            // A word without leading digits converts to 0 and is refused below, which leaves a
            // size of 1.
            long n = std::strtol(value.buffer(), nullptr, 10);
            // Sizes beyond any parameter kind are refused like sizes
            // below one: each component costs memory in every node.
            if (n < 1 || n > DS_MAX_VECTOR_SIZE) {
                ts.warning("Invalid vector size");
                n = 1;
            }
            myVectorSize = (int)n;
            if (!myDefaults.empty()) {
                ts.warning("Warning defaults should be specified after size");
                // The list was cut to the old size. In "default { 1 2 3 } size 3" only the 1 is
                // kept while the size is still 1, and the size word then discards that as well.
                dropDefaults();
            }
        } else if (isWord(tok, "defaults") || isWord(tok, "default")) {
            if (!parseDefaults(ts, (myType & PRM_TYPE_CLASS_MASK) ==
                                       PRM_TYPE_STRING))
                return 0;
        } else if (isWord(tok, "range")) {
            if (!parseRange(ts))
                return 0;
        } else if (isWord(tok, "option")) {
            if (!ts.getToken(value)) {
                ts.error("parm missing option name");
                return 0;
            }
            myOptionName.assign(value.buffer());
        } else if (isWord(tok, "required")) {
            myOptionFlags |= DS_OPTION_REQUIRED;
        } else {
            std::string text = "DialogScript: unkown identifier ";
            text += tok.buffer();
            ts.error(text.c_str());
            return 0;
        }
    }
    const char *token = myName.getToken();
    if (!token || !*token) {
        ts.error("parameter without a name");
        return 0;
    }
    if (!hasLabel) {
        // The token pointer comes from myName itself, so the text is copied before the same object
        // is changed.
        std::string name = token;
        myName.setLabel(name.c_str());
    }
    // Done after the loop so that it holds whichever of "type toggle" and "required" came first.
    if (myType == PRM_WORD_TOGGLE)
        myOptionFlags &= ~DS_OPTION_REQUIRED;
    return 1;
}

int DS_Entry::parseMenu(DS_TokenStream &ts)
{
    if (!ts.expect()) {
        ts.error("Expecting open brace for menu");
        return 0;
    }
    // The pairs are collected first because the item array needs its final size, and so that a
    // malformed menu leaves an earlier one untouched.
    std::vector<std::pair<std::string, std::string>> items;
    UT_String token, label;
    for (;;) {
        if (!ts.getToken(token)) {
            ts.error("Expecing close brace for menu");
            return 0;
        }
        if (isWord(token, "}"))
            break;
        if (!ts.getToken(label)) {
            ts.error("Expecting close brace for menu");
            return 0;
        }
        // A close brace in the label position means the list has an odd number of words.
        if (isWord(label, "}")) {
            ts.error("Unexpected close brace for menu");
            return 0;
        }
        items.emplace_back(token.buffer(), label.buffer());
    }
    dropMenu();
    // One extra record stays default constructed and serves as the end item that readers of a
    // static menu look for: two items make an array of three.
    myMenuItems.reset(new PRM_Name[items.size() + 1]);
    for (size_t i = 0; i < items.size(); ++i) {
        myMenuItems[i].makeOwned();
        myMenuItems[i].setToken(items[i].first.c_str());
        myMenuItems[i].setLabel(items[i].second.c_str());
    }
    // The list points into myMenuItems, so the array has to live as long as the list does.
    myChoiceList.reset(
        new PRM_ChoiceList(PRM_CHOICELIST_SINGLE, myMenuItems.get()));
    return 1;
}

// Leaves exactly myVectorSize defaults, padding a short list with "0" or, for strings, with empty
// text. A numeric parm of size 3 with "{ 1 $F }" gets the number 1, the text "$F" with number 0,
// and the number 0.
int DS_Entry::parseDefaults(DS_TokenStream &ts, int isString)
{
    if (!ts.expect())
        return 0;
    std::vector<std::string> words;
    UT_String tok;
    for (;;) {
        if (!ts.getToken(tok)) {
            ts.error("Expecting close brace for defaults");
            return 0;
        }
        if (isWord(tok, "}"))
            break;
        if ((int)words.size() < myVectorSize)
            words.emplace_back(tok.buffer());
        else
            ts.warning("Too many defaults specified");
    }
    dropDefaults();
    myDefaults.reserve(size_t(myVectorSize));
    for (int i = 0; i < myVectorSize; ++i) {
        std::string text = i < (int)words.size() ? words[size_t(i)]
                           : isString            ? std::string()
                                                 : std::string("0");
        UT_String word(text.c_str());
        if (isString) {
            // Each text is a separate heap string, so the pointer kept in the default stays valid
            // when the vector grows.
            myDefaultTexts.emplace_back(new std::string(text));
            myDefaults.emplace_back((float)std::atof(text.c_str()),
                                    myDefaultTexts.back()->c_str());
        } else if (readsAsNumber(word)) {
            // The null entry keeps the texts at the same index as their defaults.
            myDefaultTexts.emplace_back(nullptr);
            myDefaults.emplace_back((float)std::atof(text.c_str()), nullptr);
        } else {
            // A word that is not a number is kept as the text of a numeric default, with 0 as its
            // number.
            myDefaultTexts.emplace_back(new std::string(text));
            myDefaults.emplace_back(0.0f, myDefaultTexts.back()->c_str());
        }
    }
    return 1;
}

int DS_Entry::parseRange(DS_TokenStream &ts)
{
    if (!ts.expect())
        return 0;
    UT_String lo, hi;
    // A "}" where a bound belongs ends the list as the end of input does,
    // so that the words after the range are not taken as its values.
    if (!ts.getToken(lo) || isWord(lo, "}")) {
        ts.error("Expeced minimum value for range");
        return 0;
    }
    if (!ts.getToken(hi) || isWord(hi, "}")) {
        ts.error("Expeced maximum value for range");
        return 0;
    }
    // A bound that is not a number converts to 0.
    float minValue = (float)std::atof(lo.buffer());
    float maxValue = (float)std::atof(hi.buffer());
    // Equal bounds are refused too: "{ 5 5 }" gives a warning and leaves myRange as it was.
    if (maxValue > minValue)
        myRange.reset(new PRM_Range(PRM_RANGE_UI, minValue, PRM_RANGE_UI,
                                    maxValue));
    else
        ts.warning("Invalid range specification");
    // Extra words are skipped up to the close brace, with one warning however many there are.
    bool warned = false;
    UT_String tok;
    for (;;) {
        if (!ts.getToken(tok)) {
            ts.error("Expecting close brace for range");
            return 0;
        }
        if (isWord(tok, "}"))
            return 1;
        if (!warned) {
            ts.warning("Too many range values specified");
            warned = true;
        }
    }
}

// --- DS_FolderList ----------------------------------------------------------

DS_FolderList::~DS_FolderList() = default;

// Null for an index out of range. The list keeps ownership of the page.
DS_Script *DS_FolderList::getPage(int i) const
{
    if (i < 0 || i >= (int)myPages.size())
        return nullptr;
    return myPages[size_t(i)].get();
}

// Describes each page by its entry count and label, followed by an empty end item. Pages with 3
// and 1 entries give the numbers 3, 1 and 0, the last with a null text. The texts point into the
// page labels, so they are valid only while the pages live and keep their labels.
PRM_Default *DS_FolderList::getDefaults()
{
    // Filled on the first call and reused afterwards. The end item makes the array non-empty even
    // when there are no pages.
    if (myDefaults.empty()) {
        myDefaults.reserve(myPages.size() + 1);
        for (const auto &page : myPages)
            myDefaults.emplace_back((float)page->getEntryCount(),
                                    page->getLabel().buffer());
        myDefaults.emplace_back();
    }
    return myDefaults.data();
}
