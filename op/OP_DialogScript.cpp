/*
 * Turns index files into type records and dialog scripts into the parameter templates of operator
 * types, then turns a node's parameter values back into a program's argument text. An index read
 * gives records, OPnewScriptOperatorType makes a type from one, and the type parses its dialog
 * script when getTemplates is first called. The parsed page is flattened depth first into one
 * array, after copies of the family's base templates. Templates point at names held by the page or
 * by the same build, so each build stays in the type for the type's lifetime. Switcher names are
 * numbered from one counter shared by all types.
 */
#include "op/OP_DialogScript.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "ch/CH_Manager.h"
#include "op/OP_Node.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ReadLine.h"
#include "util/UT_NumberString.h"

namespace {

// Longest index line and most words taken from one.
const int INDEX_LINE_SIZE = 8192;
const int INDEX_MAX_WORDS = 255;

// Shared by every scripted type, so two folder sets get different switcher names even across
// types, as long as nobody resets it. Building a type again takes new numbers.
int theSwitcherCounter = 0;

// A string without a buffer matches no word; the test also keeps null away from strcmp.
bool isWord(const UT_String &s, const char *word)
{
    return s.buffer() && std::strcmp(s.buffer(), word) == 0;
}

bool isWordIn(const char *s, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (std::strcmp(s, w) == 0)
            return true;
    return false;
}

// A non-empty run of digits with an optional sign.
bool isIntegerWord(const char *s)
{
    UT_String word(s);
    return s && *s && word.isInteger() && std::strcmp(s, "-") != 0 &&
           std::strcmp(s, "+") != 0;
}


// Reads one index file and, by recursion, its includes. Records land in list in reading order,
// those of an included file at the place of its include line. depth goes by value and measures one
// chain of includes, while opened is a reference shared by the whole tree, so it also bounds wide
// trees. The result counts the records of the included files too.
int readIndex(const char *file, OP_ScriptRecordList &list,
              OP_ScriptRecordFactory factory, int depth, int &opened,
              const VFS_Access &access)
{
    VFS_Entry *entry = nullptr;
    std::istream *is = DSopenScriptFile(file, &entry, access);
    if (!is)
        return 0;
    // Counted only once the file is open, so names that cannot be opened use up none of
    // OP_MAX_INDEX_FILES.
    ++opened;
    int count = 0;
    std::vector<char> line(INDEX_LINE_SIZE);
    char *argv[INDEX_MAX_WORDS + 1];
    while (UTreadLine(*is, line.data(), INDEX_LINE_SIZE)) {
        // The cut comes before the line is split into words, so a # ends the line even inside a
        // quoted label.
        if (char *hash = std::strchr(line.data(), '#'))
            *hash = '\0';
        UT_String words(line.data(), 1);
        int argc = words.parseArgs(argv, INDEX_MAX_WORDS + 1);
        if (argc <= 0)
            continue;
        // The first word decides, so no type can be called "include". An include line takes
        // exactly one file name; with more or fewer words it is skipped.
        if (std::strcmp(argv[0], "include") == 0) {
            if (argc != 2)
                continue;
            char expanded[INDEX_LINE_SIZE];
            // A synth's index expands its include names without the
            // user's environment.
            if (UTexpandString(expanded, argv[1], INDEX_LINE_SIZE,
                               access.expansionLookup()) < 0)
                continue;
            // Both limits skip just this include and go on with the next line, so the records read
            // so far and the rest of the file are kept.
            if (depth > OP_MAX_INDEX_INCLUDE_DEPTH) {
                UTerrorStream() << "Include file nesting too deep for '"
                                << expanded << "'\n";
                continue;
            }
            // Files that include others several times would otherwise
            // multiply the reads at every level.
            if (opened >= OP_MAX_INDEX_FILES) {
                UTerrorStream() << "Too many include files for '" << expanded
                          << "'\n";
                continue;
            }
            count += readIndex(expanded, list, factory, depth + 1, opened,
                               access);
            continue;
        }
        if (argc < 2)
            continue;
        // A factory may return null to leave a type out. Otherwise the record must come from new,
        // since the list takes ownership of it and deletes it.
        OP_ScriptTypeRecord *record =
            factory ? factory(argv[0], argv[1])
                    : new OP_ScriptTypeRecord(argv[0], argv[1]);
        if (!record)
            continue;
        // Steps over the option and the values it used. For: mysop mysop.ds -label "My SOP"
        // -inputs 2, argc is 6, and i goes from 2 to 4 to 6. An unknown option uses no value, so i
        // moves by one and the word after it is tried as an option itself. An override of
        // parseOption must not return a negative number, or the loop may never end.
        for (int i = 2; i < argc;)
            i += 1 + record->parseOption(argc - i, argv + i);
        list.emplace_back(record);
        ++count;
    }
    // Every skipped line above uses continue and not return, so this close is reached for each
    // file that was opened.
    DScloseScriptFile(is, entry);
    return count;
}

// Compares just the class and toggle bits, so other bits in the type, such as the linkable one, do
// not hide a toggle.
bool isToggle(unsigned type)
{
    return (type & (PRM_TYPE_CLASS_MASK | PRM_TYPE_TOGGLE)) == PRM_WORD_TOGGLE;
}

} // namespace

// --- records and the index ----------------------------------------------------

OP_ScriptTypeRecord::OP_ScriptTypeRecord(const char *n, const char *f)
    : name(n, 1), file(f, 1)
{
}

OP_ScriptTypeRecord::~OP_ScriptTypeRecord() = default;

// Later options overwrite earlier ones, so order counts: "-inputs 2 -maxinputs 4" gives 2 to 4,
// but "-maxinputs 4 -inputs 2" gives 2 to 2.
int OP_ScriptTypeRecord::parseOption(int argc, char **argv)
{
    if (argc < 2)
        return 0;  // an option without a value does nothing
    const char *option = argv[0];
    const char *value = argv[1];
    if (std::strcmp(option, "-label") == 0) {
        if (*value)
            label.assign(value);
        else
            label = (const char *)nullptr;
    } else if (isWordIn(option, {"-inputs", "-input"})) {
        // A value that is not an integer leaves the limits alone but is still used up, as the
        // method returns 1 for it. "-1" passes as an integer and later counts as not given.
        if (isIntegerWord(value))
            minInputs = maxInputs = UTleadingInt(value);
    } else if (isWordIn(option, {"-maxinputs", "-maxinput", "-max_inputs",
                                 "-max_input"})) {
        if (isIntegerWord(value))
            maxInputs = UTleadingInt(value);
    } else if (isWordIn(option, {"-mininputs", "-mininput", "-min_inputs",
                                 "-min_input"})) {
        if (isIntegerWord(value))
            minInputs = UTleadingInt(value);
    } else if (std::strcmp(option, "-icon") == 0) {
        icon.assign(value);
    } else {
        // Not an option known here; the caller then moves on by one word.
        return 0;
    }
    return 1;
}

int OPreadScriptTypeIndex(const char *file, OP_ScriptRecordList &list,
                          OP_ScriptRecordFactory factory,
                          const VFS_Access &access)
{
    if (!file)
        return 0;
    // Starts at zero for each top-level read, so the file limit applies per call and not to the
    // whole process.
    int opened = 0;
    return readIndex(file, list, factory, 0, opened, access);
}

// --- the dialog page ------------------------------------------------------------

OP_DialogPage::OP_DialogPage(OP_ScriptOperatorType *type, int minInputs,
                             int maxInputs)
    : myType(type), myMinInputs(minInputs), myMaxInputs(maxInputs),
      myGenerator(0)
{
}

// Every entry has to be an OP_DialogEntry, because appendPageTemplates casts to it without a check
// to reach the switcher name.
DS_Entry *OP_DialogPage::newEntry()
{
    return new OP_DialogEntry();
}

int OP_DialogPage::parseUnknown(DS_TokenStream &ts, const UT_String &word)
{
    // The type is asked first, so a family can take over even the words handled below. The page
    // has no type when it was made under a parent that is not an OP_DialogPage.
    if (myType && myType->handleDialogKeyword(ts, word, *this))
        return 1;
    UT_String value;
    if (isWord(word, "mininput") || isWord(word, "min_input")) {
        if (!ts.getToken(value)) {
            ts.error("Expeced minimum input value");
            return 0;
        }
        myMinInputs = value.toInt();
        return 1;
    }
    if (isWord(word, "maxinput") || isWord(word, "max_input")) {
        if (!ts.getToken(value)) {
            ts.error("Expeced maximum input value");
            return 0;
        }
        myMaxInputs = value.toInt();
        return 1;
    }
    if (isWord(word, "script")) {
        if (!ts.getToken(value)) {
            ts.error("Expected script name");
            return 0;
        }
        myScriptName.assign(value.buffer());
        return 1;
    }
    if (isWord(word, "generator")) {
        myGenerator = 1;
        return 1;
    }
    return DS_Script::parseUnknown(ts, word);
}

DS_Script *OP_DialogEntry::newFolderPage(DS_Script *parent)
{
    // Hands the type down to the nested page, so the family's own keywords work inside folders as
    // well.
    OP_DialogPage *page = dynamic_cast<OP_DialogPage *>(parent);
    return new OP_DialogPage(page ? page->getType() : nullptr, 0, 1);
}

// --- the scripted type ------------------------------------------------------------

struct OP_ScriptOperatorType::Build {
    // The templates hold pointers to names inside this page's entries and to the copies in names,
    // so the three must live and die together.
    std::unique_ptr<OP_DialogPage> page;
    std::unique_ptr<PRM_Template[]> templates;
    std::vector<std::unique_ptr<PRM_Name>> names;  // of the base copies
};

// The base class gets no templates here; they are built on the first getTemplates call, so making
// a type does not open its dialog script.
OP_ScriptOperatorType::OP_ScriptOperatorType(
    const char *name, const char *label, const char *definitionFile,
    OP_Constructor ctor, int minInputs, int maxInputs, unsigned flags,
    PRM_Template *baseTemplates)
    : OP_OperatorType(name, label, ctor, (PRM_Template *)nullptr, minInputs,
                      maxInputs, nullptr, flags),
      myIconName(name, 1), myDefinitionFile(definitionFile, 1),
      myBaseTemplates(baseTemplates)
{
    if (definitionFile)
        setSourceName(definitionFile);
    // The mark is taken from the manager that is current at construction. readDialogScript chooses
    // its file access by it, so a mark set after a read counts only from the next read on.
    CH_Manager *mgr = CH_Manager::getCurrent();
    if (mgr && mgr->isUntrustedContent())
        myUntrustedContent = 1;
}

// Defined here and not in the header because destroying myBuilds needs the complete Build type.
OP_ScriptOperatorType::~OP_ScriptOperatorType() = default;

int OP_ScriptOperatorType::getSwitcherCounter()
{
    return theSwitcherCounter;
}

void OP_ScriptOperatorType::resetSwitcherCounter()
{
    // Numbers start again from 0, so names given to folder sets built before the reset can come up
    // a second time.
    theSwitcherCounter = 0;
}

int OP_ScriptOperatorType::handleDialogKeyword(DS_TokenStream &,
                                               const UT_String &,
                                               OP_DialogPage &)
{
    return 0;
}

PRM_Template *OP_ScriptOperatorType::getTemplates() const
{
    if (!myRead) {
        // Nodes of the type do not exist before its templates do, so there
        // are no parameter lists to rebuild.
        OP_ScriptOperatorType *self = const_cast<OP_ScriptOperatorType *>(this);
        self->setTemplates(self->readTemplates(), nullptr);
    }
    return OP_OperatorType::getTemplates();
}

PRM_Template *OP_ScriptOperatorType::readTemplates()
{
    // Set before the reading starts, so a getTemplates call made during the parse returns what the
    // base class has and does not start a second read. It also means a failed read is not repeated
    // until reloadTemplates.
    myRead = true;
    OP_DialogPage *page = nullptr;
    UT_String scriptName;
    PRM_Template *t = readDialogScript(myDefinitionFile.buffer(), page,
                                       myBaseCount, myTotalCount, scriptName);
    // Null after a failed read. Otherwise it points into the newest build, which myBuilds owns.
    myPage = page;
    // A script that could not be read or parsed names no program: the
    // name the type was given stays.
    if (page)
        myScriptName.assign(scriptName.buffer() ? scriptName.buffer() : "");
    return t;
}

int OP_ScriptOperatorType::reloadTemplates()
{
    if (!myRead)
        return 0;
    PRM_Template *t = readTemplates();
    // The root node is passed this time because nodes of the type may exist by now. The array they
    // used before remains valid, as its build is still in myBuilds.
    setTemplates(t, OPgetRootNode());
    return 1;
}

namespace {

// Writes the templates of one page from out[k] on and moves k past them. A folder set gives its
// switcher first, then the templates of each of its pages in turn. With k at 2, a parameter
// followed by a set of two pages with one parameter each fills slot 2, the switcher in 3, and
// slots 4 and 5. The caller must have sized out for all of it.
void appendPageTemplates(DS_Script &page, PRM_Template *out, int &k)
{
    for (int i = 0; i < page.getEntryCount(); ++i) {
        DS_Entry *e = page.getEntry(i);
        if (DS_FolderList *folders = e->getFolderList()) {
            // Folder sets are always made by a page of this reader, whose
            // entries carry the switcher name.
            OP_DialogEntry *oe = static_cast<OP_DialogEntry *>(e);
            PRM_Name &name = oe->getSwitcherName();
            std::string text =
                "std_switcher_" + std::to_string(theSwitcherCounter++);
            // The text is a local string that ends with this iteration, so the name has to own its
            // copies before the token and label are set.
            name.makeOwned();
            name.setToken(text.c_str());
            name.setLabel(text.c_str());
            // The switcher's vector size is the number of folder pages. The number in its name was
            // taken before the nested pages are walked, so an outer set has a lower number than
            // the sets inside it.
            out[k++] = PRM_Template(DS_SWITCHER_TYPE, folders->getPageCount(),
                                    &name, folders->getDefaults());
            for (int p = 0; p < folders->getPageCount(); ++p)
                appendPageTemplates(*folders->getPage(p), out, k);
            continue;
        }
        unsigned type = e->getType();
        unsigned cls = type & PRM_TYPE_CLASS_MASK;
        if ((cls == PRM_TYPE_ORDINAL || cls == PRM_TYPE_FLOAT) &&
            type != PRM_WORD_TOGGLE)
            type |= PRM_TYPE_BUTTON;  // numbers are linkable
        out[k++] = PRM_Template(type, e->getVectorSize(), &e->getName(),
                                e->getDefaults(), e->getChoiceList(),
                                e->getRange());
    }
}

} // namespace

// All results are cleared first, and page stays null unless the script opened and parsed;
// readTemplates takes a null page as failure.
PRM_Template *OP_ScriptOperatorType::readDialogScript(const char *file,
                                                      OP_DialogPage *&page,
                                                      int &baseCount,
                                                      int &totalCount,
                                                      UT_String &scriptName)
{
    std::unique_ptr<Build> build(new Build);
    page = nullptr;
    baseCount = 0;
    totalCount = 0;
    scriptName = (const char *)nullptr;

    VFS_Entry *entry = nullptr;
    const VFS_Access access =
        myUntrustedContent ? VFS_Access::synth() : VFS_Access::trusted();
    std::istream *is = file ? DSopenScriptFile(file, &entry, access) : nullptr;
    if (is) {
        DS_TokenStream ts(*is, file);
        ts.setAccess(access);
        build->page.reset(new OP_DialogPage(this, getMinInputs(),
                                            getMaxInputs()));
        // A page that fails to parse is dropped whole, so no half-read parameters reach the
        // templates. The errors are still printed below.
        if (!build->page->parse(ts))
            build->page.reset();
        if (OP_DialogPage *pg = build->page.get()) {
            // Only an empty label is filled in, from the page's label or else its name, so a label
            // from the index file wins over the script's.
            if (!getLabel().buffer() || !*getLabel().buffer())
                setLabel(pg->getLabel().buffer() && *pg->getLabel().buffer()
                             ? pg->getLabel().buffer()
                             : pg->getName().buffer());
            int nBase = myBaseTemplates ? PRMcountTemplates(myBaseTemplates, 0)
                                        : 0;
            int total = nBase + pg->countTemplates();
            // The extra element stays default-constructed and ends the list.
            build->templates.reset(new PRM_Template[size_t(total) + 1]);
            PRM_Template *out = build->templates.get();
            for (int i = 0; i < nBase; ++i) {
                const PRM_Template &src = myBaseTemplates[i];
                std::string token = src.getToken() ? src.getToken() : "";
                std::string label = src.getLabel() ? src.getLabel() : "";
                std::unique_ptr<PRM_Name> name(
                    new PRM_Name(token.c_str(), label.c_str()));
                name->makeOwned();
                // Toggles get the shared toggle menu whatever choice list the base template had.
                PRM_ChoiceList *menu = isToggle(src.getType())
                                           ? &PRMtoggleMenu
                                           : src.getChoiceListPtr();
                // Only the name is made anew; the defaults, range, callback and spare data are
                // handed on from the base template.
                out[i] = PRM_Template(src.getType(), src.getExtendedType(),
                                      src.getVectorSize(), name.get(),
                                      src.getDefaults(), menu,
                                      src.getRangePtr(), src.getCallback(),
                                      src.getSpareData());
                // The template keeps the raw pointer. Growing the vector moves the unique_ptr but
                // not the PRM_Name it owns, so the pointer stays good.
                build->names.push_back(std::move(name));
            }
            int k = nBase;
            appendPageTemplates(*pg, out, k);
            // The family's own templates stay trusted; the script's carry
            // the type's trust.
            for (int i = nBase; i < k && myUntrustedContent; ++i)
                out[i].setUntrustedDefaults(1);
            // The test uses the type's own minimum, not a "mininput" read from the script: a type
            // that requires an input is not marked by the "generator" word.
            if (getMinInputs() == 0 && pg->isGenerator())
                setTypeFlags(getFlags() | OP_TYPE_GENERATOR);
            page = pg;
            baseCount = nBase;
            totalCount = total;
            const UT_String &program = pg->getScriptName();
            scriptName.assign(program.buffer() && *program.buffer()
                                  ? program.buffer()
                                  : pg->getName().buffer());
        }
        if (!ts.getErrorList().empty())
            UTerrorStream() << "Dialog script errors: " << ts.getErrorList()
                      << "\r\n";
        DScloseScriptFile(is, entry);
    }
    // Without a parsed page the caller still gets an array and not null: a single default
    // template, so the list is empty and holds no base templates either.
    if (!build->templates)
        build->templates.reset(new PRM_Template[1]);
    PRM_Template *result = build->templates.get();
    // Moving the build does not move the array, so result remains valid. Failed builds are kept
    // too, as their array is also handed out.
    myBuilds.push_back(std::move(build));
    return result;
}

// --- making types ------------------------------------------------------------

OP_ScriptOperatorType *OPnewScriptOperatorType(
    const OP_ScriptTypeRecord &record, OP_Constructor ctor, int familyMin,
    int familyMax, unsigned flags, PRM_Template *baseTemplates)
{
    // A negative limit means the record gave none. With a family range of 0 to 4, a record without
    // options gives 0 to 4, and "-mininputs 1 -maxinputs 9" gives 1 to 4.
    int minInputs = (record.minInputs < 0 || record.minInputs < familyMin)
                        ? familyMin
                        : record.minInputs;
    int maxInputs = (record.maxInputs < 0 || record.maxInputs > familyMax)
                        ? familyMax
                        : record.maxInputs;
    // Tests the limit after it was fitted to the family, so a family whose maximum is 0 marks its
    // types even when the record gives no limit.
    if (maxInputs == 0)
        flags |= OP_TYPE_GENERATOR;
    const char *label = record.label.buffer() ? record.label.buffer()
                                              : record.name.buffer();
    return new OP_ScriptOperatorType(record.name.buffer(), label,
                                     record.file.buffer(), ctor, minInputs,
                                     maxInputs, flags, baseTemplates);
}

OP_ScriptOperatorType *OPnewScriptOperatorType(
    const char *file, const char *name, const char *label,
    OP_Constructor ctor, int minInputs, int maxInputs, unsigned flags,
    PRM_Template *baseTemplates)
{
    if (maxInputs == 0)
        flags |= OP_TYPE_GENERATOR;
    // Only a null label falls back to the name. An empty one is passed on, which lets the dialog
    // script supply the label when it is read.
    return new OP_ScriptOperatorType(name, label ? label : name, file, ctor,
                                     minInputs, maxInputs, flags,
                                     baseTemplates);
}

// --- the program's arguments ------------------------------------------------------

int OPbuildScriptArguments(UT_String &out, OP_Node *node, float t, int first,
                           int end)
{
    // For a null node or a type that is not scripted, out is left untouched.
    if (!node)
        return 0;
    OP_ScriptOperatorType *type =
        dynamic_cast<OP_ScriptOperatorType *>(node->getOperator());
    if (!type)
        return 0;
    std::ostringstream os;
    os << (type->getScriptName().buffer() ? type->getScriptName().buffer()
                                          : "");
    PRM_Template *templates = type->getTemplates();
    int count = templates ? PRMcountTemplates(templates, 0) : 0;
    int ok = 1;
    // i is both the template's place in the array and the parameter index given to the node's eval
    // calls, so switchers are skipped but still counted. A negative first starts at 0.
    for (int i = first < 0 ? 0 : first; i < end; ++i) {
        if (i >= count)
            break;  // the terminator ends the walk
        const PRM_Template &tp = templates[i];
        if (tp.getType() == DS_SWITCHER_TYPE)
            continue;
        // An integer "count" of 3 and a three-float "t" of 0, 1, 0 add " count 3 t 0 1 0" to the
        // program name.
        os << " " << (tp.getToken() ? tp.getToken() : "");
        unsigned cls = tp.getValueClass();
        int size = tp.getVectorSize();
        if (cls == PRM_TYPE_ORDINAL && size == 1) {
            os << " " << node->evalInt(i, 0, t);
        } else if (cls == PRM_TYPE_STRING && size == 1) {
            UT_String value;
            node->evalString(value, i, 0, t, 1);
            os << " " << value;
        } else if (cls == PRM_TYPE_FLOAT &&
                   (size == 1 || size == 3 || size == 4 || size == 9 ||
                    size == 16)) {
            for (int c = 0; c < size; ++c)
                os << " " << node->evalFloat(i, c, t);
        } else {
            // Reached for example by an integer parameter with two components.
            ok = 0;
            break;
        }
        // Collected before the severity is read, so an error from evaluating this parameter stops
        // the walk here. An error the node already had stops it as well, after the first parameter
        // written.
        node->stealGlobalErrors();
        if (node->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
            ok = 0;
            break;
        }
    }
    std::string text = os.str();
    // Also assigned on failure, when it holds the text up to the parameter that stopped the walk;
    // callers must check the result before using it.
    out.assign(text.c_str());
    return ok;
}

void OPregisterQelFunctionKind(const char *, const char *, const char *,
                               const char *, int, int)
{
}
