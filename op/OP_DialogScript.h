// Operator types defined by text: an index file lists the types with their
// definition files ("mysop mysop.ds -label "My SOP" -inputs 2"), and each
// definition file is a dialog script that describes the type's parameters
// and names the QEL program the type runs. The scripted type reads its
// dialog script when its templates are first asked for, and builds the
// argument text that hands a node's parameter values to that program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "op/OP_OperatorType.h"
#include "prm/PRM_DialogScript.h"
#include "util/UT_String.h"

class OP_Node;
class OP_ScriptOperatorType;
class PRM_Template;

enum {
    // Deepest include of an index file (the first file has depth 0).
    OP_MAX_INDEX_INCLUDE_DEPTH = 32,
    // Most files one index read opens, the first counted: files that each
    // include the next twice stay within the nesting depth yet would open
    // 2^32 files.
    OP_MAX_INDEX_FILES = 1024,
    // The flag of a type that makes data without inputs.
    OP_TYPE_GENERATOR = 0x2
};

// One line of an index file.
class OP_ScriptTypeRecord {
public:
    OP_ScriptTypeRecord(const char *name, const char *file);
    virtual ~OP_ScriptTypeRecord();

    // Reads the option argv[0] with the argc - 1 words after it; returns
    // how many of those words it used as the option's value.
    virtual int parseOption(int argc, char **argv);
    // The icon a family gives the type: the record's own, else the
    // family's icon.
    const char *iconOr(const char *familyIcon) const
    {
        return icon.buffer() && *icon.buffer() ? icon.buffer() : familyIcon;
    }

    UT_String name;   // the type name
    UT_String file;   // the dialog script
    UT_String label;  // null when not given
    UT_String icon;   // null when not given
    int minInputs = -1;
    int maxInputs = -1;
};

typedef OP_ScriptTypeRecord *(*OP_ScriptRecordFactory)(const char *name,
                                                       const char *file);
typedef std::vector<std::unique_ptr<OP_ScriptTypeRecord>> OP_ScriptRecordList;

// Reads an index file through the archive layer and appends one record per
// type line; returns the number appended (0 when the file cannot be
// opened). A null factory makes plain records.
// The files are opened with access (a synth's index and the files it
// includes come from its own members only).
int OPreadScriptTypeIndex(const char *file, OP_ScriptRecordList &list,
                          OP_ScriptRecordFactory factory = nullptr,
                          const VFS_Access &access = VFS_Access::trusted());

// The dialog page of a scripted type: the base page plus the input limits,
// the generator mark and the QEL program name that the file may give.
class OP_DialogPage : public DS_Script {
public:
    OP_DialogPage(OP_ScriptOperatorType *type, int minInputs, int maxInputs);

    DS_Entry *newEntry() override;
    int parseUnknown(DS_TokenStream &ts, const UT_String &word) override;

    OP_ScriptOperatorType *getType() const { return myType; }
    int getMinInputs() const { return myMinInputs; }
    int getMaxInputs() const { return myMaxInputs; }
    int isGenerator() const { return myGenerator; }
    const UT_String &getScriptName() const { return myScriptName; }

private:
    OP_ScriptOperatorType *myType;
    int myMinInputs;
    int myMaxInputs;
    int myGenerator;
    UT_String myScriptName;
};

// An entry of such a page; a folder set gets its switcher name here.
class OP_DialogEntry : public DS_Entry {
public:
    DS_Script *newFolderPage(DS_Script *parent) override;
    PRM_Name &getSwitcherName() { return mySwitcherName; }

private:
    PRM_Name mySwitcherName;
};

class OP_ScriptOperatorType : public OP_OperatorType {
public:
    OP_ScriptOperatorType(const char *name, const char *label,
                          const char *definitionFile, OP_Constructor ctor,
                          int minInputs, int maxInputs, unsigned flags,
                          PRM_Template *baseTemplates);
    ~OP_ScriptOperatorType() override;

    const char *getIconName() const override { return myIconName.buffer(); }
    void setIconName(const char *name) { myIconName.assign(name); }
    int isScripted() const override { return 1; }
    // The templates, reading the dialog script on the first call.
    PRM_Template *getTemplates() const override;
    // Reads the dialog script again when it was read before and gives the
    // nodes of this type the new templates; 0 when it was never read.
    int reloadTemplates() override;
    // Answers a keyword of the dialog page that neither the page nor its
    // entries know; 1 when handled (the base knows none).
    virtual int handleDialogKeyword(DS_TokenStream &ts, const UT_String &word,
                                    OP_DialogPage &page);
    // Reads file as this type's dialog script and builds a template array:
    // the base templates, then the page's. The page, the counts and the
    // program name are given back; the array is owned by the type.
    PRM_Template *readDialogScript(const char *file, OP_DialogPage *&page,
                                   int &baseCount, int &totalCount,
                                   UT_String &scriptName);

    // A type made while untrusted content runs (a synth's) is untrusted
    // content itself: its dialog script is read from the synth's own
    // files and its defaults run as untrusted content in every node of the
    // type, whoever creates the node. Never cleared.
    int isUntrustedContent() const { return myUntrustedContent; }
    void markUntrustedContent() { myUntrustedContent = 1; }

    // The QEL program the type runs: the family sets a default when it
    // makes the type; reading the dialog script replaces it with the
    // script's "script" word, or the page name without one.
    const UT_String &getScriptName() const { return myScriptName; }
    void setScriptName(const char *name) { myScriptName.assign(name); }
    const UT_String &getDefinitionFile() const { return myDefinitionFile; }
    OP_DialogPage *getDialogPage() const { return myPage; }
    int getBaseCount() const { return myBaseCount; }
    int getTotalCount() const { return myTotalCount; }

    // The number the next folder set's switcher name takes.
    static int getSwitcherCounter();
    static void resetSwitcherCounter();

private:
    struct Build;
    PRM_Template *readTemplates();

    UT_String myScriptName;
    UT_String myIconName;
    UT_String myDefinitionFile;
    OP_DialogPage *myPage = nullptr;
    int myBaseCount = 0;
    int myTotalCount = 0;
    PRM_Template *myBaseTemplates;
    bool myRead = false;
    int myUntrustedContent = 0;
    // Every build is kept: nodes may still refer to the templates of an
    // earlier one, and templates refer into their page.
    std::vector<std::unique_ptr<Build>> myBuilds;
};

// A scripted type from an index record: the record's label (or the name),
// its input limits kept within the family's, the generator flag when the
// type takes no input. The icon name starts as the type name.
OP_ScriptOperatorType *OPnewScriptOperatorType(
    const OP_ScriptTypeRecord &record, OP_Constructor ctor, int familyMin,
    int familyMax, unsigned flags, PRM_Template *baseTemplates);
// The same with explicit values (the limits are used as given).
OP_ScriptOperatorType *OPnewScriptOperatorType(
    const char *file, const char *name, const char *label,
    OP_Constructor ctor, int minInputs, int maxInputs, unsigned flags,
    PRM_Template *baseTemplates);

// The argument text of the QEL program: the program name, then for each
// parameter from template first up to end (or the terminator) " token" and
// its values at time t. 1 on success; 0 for a parameter kind the program
// cannot take or when evaluation reported an error.
int OPbuildScriptArguments(UT_String &out, OP_Node *node, float t, int first,
                           int end);

// Registration of a kind of QEL function file; nothing in the player uses
// such files, so the call has no effect.
void OPregisterQelFunctionKind(const char *folder, const char *word,
                               const char *extension,
                               const char *description, int a, int b);
