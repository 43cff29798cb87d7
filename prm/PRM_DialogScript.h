// Dialog scripts: text files that describe a set of parameters (names,
// labels, types, vector sizes, defaults, ranges, menus and folders) for
// operators whose parameters are not compiled into the program.
//
//   { name sphere label "Sphere"
//     parm { name rad label Radius type float size 3 defaults { 1 1 1 } }
//     group { name page2 label "More" parm { ... } }
//   }
//
// The token stream reads words from the file and from the files its
// "include" lines name; a script is one page of such a file; an entry is a
// parameter or a folder set of pages. Scripts and entries are classes with
// overridable operations so that readers of richer files can add keywords
// and entry fields.
//
// Scripts come with synths and are untrusted: includes are bounded in depth
// and refuse a file that is already being read, folders are bounded in
// depth and vector sizes in size, so no input makes the reader recurse or
// allocate without limit.
#ifndef PRM_DIALOGSCRIPT_H
#define PRM_DIALOGSCRIPT_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "io/VFS_Open.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "util/UT_String.h"

class VFS_Entry;

enum {
    // Most files an include chain may hold open at once (the first file
    // not counted). Every level keeps its file and stream open, so a chain
    // without end from a synth would run the process out of file handles.
    DS_MAX_INCLUDE_DEPTH = 32,
    // Most folder sets nested inside one another: each level is parsed by
    // a nested call, and nesting without bound would overrun the stack.
    DS_MAX_FOLDER_DEPTH = 64,
    // Largest vector size a parameter may ask for (no parameter kind has
    // more): every component costs memory in every node made from the
    // script, so a synth's size of 10^8 would be gigabytes.
    DS_MAX_VECTOR_SIZE = 64,
    // Longest line read at once (longer lines continue as the next line).
    DS_MAX_LINE = 511,
    // Most words taken from one line.
    DS_MAX_WORDS = 512,
    // Most lines one stream reads, includes counted: a stream without end
    // would otherwise hang the reader.
    DS_MAX_LINES = 1 << 20,
    // Most includes one stream opens in all: files that each include the
    // next twice would otherwise open 2^n files.
    DS_MAX_INCLUDES = 1024
};

// Option flags of an entry.
enum {
    DS_OPTION_REQUIRED = 0x1,
    DS_OPTION_DIRECTION = 0x2,
    DS_OPTION_COLOR = 0x4,
    DS_OPTION_OBJECT = 0x8,
    DS_OPTION_RENDER = 0x10
};

// Page flags.
enum {
    DS_SCRIPT_RMAN = 0x1,
    DS_SCRIPT_QEL = 0x4
};

// The type word of a folder set: a silent ordinal switcher.
enum { DS_SWITCHER_TYPE = 0x409 };

// Opens a script file through the archive layer (disk first, then the
// archives). Devices, pipes and other files that are not regular files on
// disk are refused: they could block the reader or feed it without end.
// A synth's scripts are opened with its access: what the data door gives
// it, no disk path of the name looked at first.
std::istream *DSopenScriptFile(const char *name, VFS_Entry **entry,
                               const VFS_Access &access = VFS_Access::trusted());
void DScloseScriptFile(std::istream *is, VFS_Entry *entry);

class DS_TokenStream {
public:
    // Reads from is (not owned) under the file name name, which heads every
    // message.
    DS_TokenStream(std::istream &is, const char *name);
    ~DS_TokenStream();

    DS_TokenStream(const DS_TokenStream &) = delete;
    DS_TokenStream &operator=(const DS_TokenStream &) = delete;

    // The next word into out (owned copy): 1, or 0 with out empty at the
    // end of all input.
    int getToken(UT_String &out);
    // The next getToken returns text first.
    void pushBack(const char *text);
    // Reads one token: 1 when it is "{".
    int expect();

    // "<name>Error(<line>): <message>" and "<name>Warning (<line>): ..."
    // on the message stream (standard error unless set). Errors are also
    // kept in the error list.
    void error(const char *message);
    void warning(const char *message);
    void setMessageStream(std::ostream *os) { myMessages = os; }
    // The access the script's includes are opened with (trusted unless
    // set): a synth's script includes only the synth's own files.
    void setAccess(const VFS_Access &access) { myAccess = access; }

    const UT_String &getName() const { return myName; }
    int getLineCount() const { return myLineCount; }
    // The errors reported so far, one line each.
    const std::string &getErrorList() const { return myErrorList; }

private:
    struct Open {
        std::istream *stream;
        VFS_Entry *entry;
        std::string name;
    };
    int readLine();
    void openInclude(const char *word);
    void closeInclude();
    void message(const char *kind, const char *text, int isError);

    UT_String myName;
    std::istream *myStream;
    std::vector<Open> myIncludes;  // the interrupted streams
    Open myCurrent;                // the include being read, if any
    int myLineCount;
    int myIncludeCount;
    char myLine[DS_MAX_LINE + 1];
    UT_String myWords;
    char *myArgv[DS_MAX_WORDS + 1];
    int myArgc;
    int myNextWord;
    UT_String myPushed;
    std::ostream *myMessages;
    std::string myErrorList;
    VFS_Access myAccess;
};

class DS_Entry;
class DS_FolderList;

// One dialog page.
class DS_Script {
public:
    DS_Script();
    virtual ~DS_Script();

    DS_Script(const DS_Script &) = delete;
    DS_Script &operator=(const DS_Script &) = delete;

    // Reads one page, "{" to "}": 1, or 0 after an error was printed.
    int parse(DS_TokenStream &ts);

    int getEntryCount() const { return (int)myEntries.size(); }
    DS_Entry *getEntry(int i) const;
    // Number of templates the page makes: one per parameter, one per folder
    // set plus those of its pages.
    int countTemplates() const;

    const UT_String &getName() const { return myName; }
    const UT_String &getLabel() const { return myLabel; }
    const UT_String &getDefault() const { return myDefault; }
    int getFlags() const { return myFlags; }
    void setFlags(int flags) { myFlags = flags; }
    // Nesting level of folder pages (0 for a top page).
    int getDepth() const { return myDepth; }
    void setDepth(int depth) { myDepth = depth; }

    virtual DS_Entry *newEntry();
    // Reads "{" words "}" (the words are dropped).
    virtual int parseHelp(DS_TokenStream &ts);
    // A keyword the page does not know: the base prints an error and fails.
    virtual int parseUnknown(DS_TokenStream &ts, const UT_String &word);

private:
    int parseGroupEntry(DS_TokenStream &ts);
    int parseParmEntry(DS_TokenStream &ts);

    UT_String myName;
    UT_String myLabel;
    UT_String myDefault;
    std::vector<std::unique_ptr<DS_Entry>> myEntries;
    int myFlags;
    int myDepth;
};

// A parameter, or a set of folder pages.
class DS_Entry {
public:
    DS_Entry();
    virtual ~DS_Entry();

    DS_Entry(const DS_Entry &) = delete;
    DS_Entry &operator=(const DS_Entry &) = delete;

    virtual DS_FolderList *newFolderList();
    virtual DS_Script *newFolderPage(DS_Script *parent);

    int parseParm(DS_TokenStream &ts);
    int parseGroup(DS_TokenStream &ts, DS_Script *parent);
    int parseMenu(DS_TokenStream &ts);
    int parseRange(DS_TokenStream &ts);
    int parseDefaults(DS_TokenStream &ts, int isString);

    DS_FolderList *getFolderList() const { return myFolders.get(); }
    PRM_ChoiceList *getChoiceList() const { return myChoiceList.get(); }
    PRM_Name *getMenuItems() const { return myMenuItems.get(); }
    PRM_Name &getName() { return myName; }
    const PRM_Name &getName() const { return myName; }
    unsigned getType() const { return myType; }
    int getVectorSize() const { return myVectorSize; }
    // One default per component, or null when none were given.
    PRM_Default *getDefaults() const
    {
        return myDefaults.empty() ? nullptr
                                  : const_cast<PRM_Default *>(myDefaults.data());
    }
    PRM_Range *getRange() const { return myRange.get(); }
    const UT_String &getOptionName() const { return myOptionName; }
    int getOptionFlags() const { return myOptionFlags; }

private:
    void dropDefaults();
    void dropMenu();
    int setType(DS_TokenStream &ts, const UT_String &word);

    std::unique_ptr<DS_FolderList> myFolders;
    std::unique_ptr<PRM_ChoiceList> myChoiceList;
    std::unique_ptr<PRM_Name[]> myMenuItems;
    PRM_Name myName;
    unsigned myType;
    int myVectorSize;
    std::vector<PRM_Default> myDefaults;
    std::unique_ptr<PRM_Range> myRange;
    std::vector<std::unique_ptr<std::string>> myDefaultTexts;
    UT_String myOptionName;
    int myOptionFlags;
};

// The pages of a folder set.
class DS_FolderList {
public:
    explicit DS_FolderList(DS_Entry *owner) : myOwner(owner) {}
    virtual ~DS_FolderList();

    DS_FolderList(const DS_FolderList &) = delete;
    DS_FolderList &operator=(const DS_FolderList &) = delete;

    int getPageCount() const { return (int)myPages.size(); }
    DS_Script *getPage(int i) const;
    void appendPage(DS_Script *page) { myPages.emplace_back(page); }
    DS_Entry *getOwner() const { return myOwner; }

    // The switcher defaults: per page, its entry count and its label, then
    // an empty record. Built on the first call and kept.
    PRM_Default *getDefaults();

private:
    std::vector<std::unique_ptr<DS_Script>> myPages;
    DS_Entry *myOwner;
    std::vector<PRM_Default> myDefaults;
};

#endif
