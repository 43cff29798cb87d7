/*
 * Builds a project's root network with its manager children, tracks the project's file name
 * through numbering and backup, and runs the commands that load and inspect it. Process-wide
 * arrays hold one installer and one container type per manager kind. They have to be set before a
 * table is first filled, which happens at OPinstallFamilyTables or when a manager of that kind is
 * constructed, whichever comes first. The constructor creates the managers and registers the
 * commands on the director's own command manager. The command handlers are free functions, so
 * those that need the project find it again through OPgetRootNetwork. What dsoinfo and qelinfo
 * print about image formats and QEL comes from hooks stored here.
 */
#include "op/OP_Director.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "io/VFS_Open.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_OperatorType.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Time.h"
#include "util/UT_DateFormat.h"
#include "util/UT_ErrorManager.h"

namespace {

// Indexed by OP_ManagerKind, like the other four-entry arrays here, so the order of the enum and
// of these arrays has to stay the same.
OP_FamilyInstaller theInstallers[4] = {nullptr, nullptr, nullptr, nullptr};
OP_OperatorType *theContainers[4] = {nullptr, nullptr, nullptr, nullptr};

const char *const theNodeNames[4] = {"obj", "comp", "out", "ch"};
const char *const theLabels[4] = {"Object", "CompNet", "Driver", "ChopNet"};
// Extra names a manager answers to besides its node name, as a list ended by nullptr. The index is
// not checked, so kind must be 0 to 3.
const char *const *alternativeNames(int kind)
{
    static const char *const objects[] = {"objects", "o", nullptr};
    static const char *const comp[] = {"qix", "c", nullptr};
    static const char *const out[] = {"render", "dr", "driver", nullptr};
    static const char *const ch[] = {"chnet", nullptr};
    static const char *const *const all[] = {objects, comp, out, ch};
    return all[kind];
}

// Declared ahead because the two functions need each other: the type table in managerType stores
// makeManager, and makeManager calls managerType to recognise a type.
OP_Node *makeManager(OP_Network *net, const char *, OP_OperatorType *type);

// The four types live in a function-local static, so they are built on first use and keep one
// address for the whole run. makeManager relies on that address to identify them.
OP_OperatorType *managerType(int kind)
{
    static OP_OperatorType types[4] = {
        {"obj", "Object", makeManager, (PRM_Template *)nullptr, 0, 0},
        {"comp", "CompNet", makeManager, (PRM_Template *)nullptr, 0, 0},
        {"out", "Driver", makeManager, (PRM_Template *)nullptr, 0, 0},
        {"ch", "ChopNet", makeManager, (PRM_Template *)nullptr, 0, 0}};
    return &types[kind];
}

// Finds the kind by comparing type's address with the four manager types; a type that is none of
// them gives nullptr. The static_cast is unchecked, so net must really be an OP_Director.
OP_Node *makeManager(OP_Network *net, const char *, OP_OperatorType *type)
{
    for (int k = 0; k < 4; k++)
        if (managerType(k) == type)
            return new OP_NetworkManager(static_cast<OP_Director *>(net),
                                         (OP_ManagerKind)k);
    return nullptr;
}

// Existence here means that the file opens for reading. The stream is a temporary and closes again
// before the function returns.
bool fileExists(const std::string &path)
{
    return vfsOpenRead(path.c_str(), VFS_Purpose::USER_FILE,
                       VFS_Access::trusted()) != nullptr;
}

// The decimal number one above the digit run digits, without leading
// zeros. Worked digit by digit so that a run of any length (a name is user
// input) counts on instead of overflowing a machine integer.
std::string nextNumber(const char *digits)
{
    std::string n(digits);
    // Leading zeros go first, so "007" becomes "7" and then "8". A run of zeros only, or an empty
    // one, is reduced to "0" and gives "1".
    size_t first = n.find_first_not_of('0');
    n = first == std::string::npos ? "0" : n.substr(first);
    size_t i = n.size();
    // Carries from the right: each trailing 9 turns to 0 until another digit can take the one.
    // "129" becomes "130"; with "99" the carry runs off the front, i reaches 0 and a leading 1
    // makes "100".
    while (i > 0 && n[i - 1] == '9')
        n[--i] = '0';
    if (i == 0)
        n.insert(n.begin(), '1');
    else
        n[i - 1]++;
    return n;
}

void kvnread(CMD_Args &args);
void compfree(CMD_Args &args);
void dsreload(CMD_Args &args);
void dsoinfo(CMD_Args &args);
void qelinfo(CMD_Args &args);

OP_ProjectInfoHooks theInfoHooks;

} // namespace

// Replaces the whole set at once: a hook left null in the argument clears one set earlier.
void OPsetProjectInfoHooks(const OP_ProjectInfoHooks &hooks)
{
    theInfoHooks = hooks;
}

const OP_ProjectInfoHooks &OPgetProjectInfoHooks() { return theInfoHooks; }

// A kind out of range is ignored. Setting an installer does not run it, and once the kind's family
// table is marked installed a new one no longer has any effect on it.
void OPsetFamilyInstaller(OP_ManagerKind kind, OP_FamilyInstaller fn)
{
    int k = (int)kind;
    if (k >= 0 && k < 4)
        theInstallers[k] = fn;
}

OP_FamilyInstaller OPgetFamilyInstaller(OP_ManagerKind kind)
{
    int k = (int)kind;
    return k >= 0 && k < 4 ? theInstallers[k] : nullptr;
}

void OPinertFamilyInstaller(OP_OperatorTable *) {}

void OPsetManagerContainer(OP_ManagerKind kind, OP_OperatorType *type)
{
    int k = (int)kind;
    if (k >= 0 && k < 4)
        theContainers[k] = type;
}

// Returns the manager's own table, which for the comp and ch kinds is not the one the installer
// fills: there the manager holds container networks, and the family's operators go to "Cop" or
// "Chop". For the other two kinds both are the same table.
OP_OperatorTable *OP_NetworkManager::installFamily(OP_ManagerKind kind)
{
    OP_OperatorTable *t = OPgetOperatorTable(theLabels[kind],
                                             theNodeNames[kind]);
    // The container networks come first; their families fill the
    // containers' own tables.
    OP_OperatorTable *family = t;
    if (kind == OP_MANAGER_COMP) {
        OP_OperatorType *container = theContainers[kind];
        // Looked up before adding because this function runs for each manager made and again at
        // start-up. A container set after an earlier call is still added by the next one.
        if (container && !t->getOperatorType(container->getName().buffer()))
            t->addOperator(container);
        family = OPgetOperatorTable("Cop", "cop");
    } else if (kind == OP_MANAGER_CHANNELS) {
        if (!t->getOperatorType("ch"))
            t->addOperator(CHOPNET_Node::getType());
        family = OPgetOperatorTable("Chop", "chop");
    }
    // The inert installer is left out here so that the family stays unmarked and a real installer
    // set later can still run.
    if (!family->isFamilyInstalled() && theInstallers[kind] &&
        theInstallers[kind] != OPinertFamilyInstaller) {
        // Marked before the installer is called, so an installer that leads back here for the same
        // kind does not start a second time.
        family->setFamilyInstalled();
        theInstallers[kind](family);
    }
    return t;
}

void OPinstallFamilyTables()
{
    for (int k = 0; k < 4; k++)
        OP_NetworkManager::installFamily((OP_ManagerKind)k);
}

// installFamily runs while the base class is still being initialised, before myKind has a value.
// That is why it is static and takes the kind as an argument.
OP_NetworkManager::OP_NetworkManager(OP_Director *director,
                                     OP_ManagerKind kind)
    : OP_Network(director, theNodeNames[kind], managerType(kind),
                 installFamily(kind)),
      myKind(kind)
{
}

void OP_NetworkManager::updateDisplayRenderChild(OP_Node *child)
{
    if (myKind != OP_MANAGER_OBJECTS)
        OP_Network::updateDisplayRenderChild(child);
}

OP_Node *OP_NetworkManager::getDisplayChild()
{
    // For objects, the flagged child with the lowest index is the answer. Nothing is changed by
    // asking, so refreshFlagChildren can use the nullptr result as its test for "no object
    // displayed".
    if (myKind != OP_MANAGER_OBJECTS)
        return OP_Network::getDisplayChild();
    for (int i = 0; i < nChildren(); i++)
        if (OP_Node *c = getChild(i); c && c->getDisplay())
            return c;
    return nullptr;
}

void OP_NetworkManager::refreshFlagChildren(OP_Node *child, int made)
{
    if (myKind != OP_MANAGER_OBJECTS) {
        OP_Network::refreshFlagChildren(child, made);
        return;
    }
    // An object gets the display flag only if it was just made, belongs to this network, is
    // exposed, and no other object has the flag. With one object already displayed, a second new
    // one stays hidden.
    if (made && child && child->getParent() == this && child->getExposed() &&
        !getDisplayChild())
        child->setDisplay(1);
    getRenderChild();
}

// Tests the alternative names only; the node's real name is left to the ordinary child lookup that
// OP_Director::findChild does first. The match is exact and case-sensitive, and a null name
// matches nothing.
int OP_NetworkManager::matchesName(const char *name) const
{
    if (!name)
        return 0;
    for (const char *const *n = alternativeNames(myKind); *n; n++)
        if (!strcmp(*n, name))
            return 1;
    return 0;
}

// The label follows the node's current name and not myKind, so a manager under any other name is
// labelled "Node".
const char *OP_NetworkManager::getChildLabel() const
{
    const char *n = getName().buffer() ? getName().buffer() : "";
    if (!strcmp(n, "obj"))
        return "OBJ";
    if (!strcmp(n, "comp"))
        return "COMP";
    if (!strcmp(n, "out"))
        return "ROP";
    if (!strcmp(n, "ch"))
        return "CHOPNET";
    return "Node";
}

OP_Director::OP_Director(const char *name, int wantObjects, int wantComp,
                         int wantChannels)
    : OP_RootNetwork(name, 1.0f)
{
    // This director stands in as the process root while its managers are made and added, and the
    // former root and command manager are put back at the end. Constructing a director therefore
    // does not make it the current project; the caller has to do that.
    OP_Node *previousRoot = OPgetRootNode();
    CH_Manager *previousManager = OPgetRootManager();
    OPsetRootNode(this);
    OPsetRootManager(getCommandManager());
    // The output manager is always made. The other three can be left out, and their entry in
    // myManagers then stays null, so users of getManager have to test the result.
    bool want[4] = {wantObjects != 0, wantComp != 0, true, wantChannels != 0};
    for (int k = 0; k < 4; k++)
        if (want[k]) {
            myManagers[k] = new OP_NetworkManager(this, (OP_ManagerKind)k);
            addNode(myManagers[k], 1);
        }
    placeManagers();
    OPinstallDirectorCommands(getCommandManager());
    setFileName("untitled.kvn");
    setOperatorTable(OPgetOperatorTable(name, name));
    OPsetRootNode(previousRoot);
    OPsetRootManager(previousManager);
}

OP_Director::~OP_Director()
{
    // A manager being destroyed is no longer one to look children up in.
    for (OP_NetworkManager *&m : myManagers)
        m = nullptr;
    // Called from the destructor's body, while virtual calls still reach this class's findChild.
    // That function walks myManagers, so the entries have to be null before the children start to
    // go.
    destroyForTeardown();
}

OP_Node *OP_Director::findChild(const char *name, int hint) const
{
    // Real children win over alternative names: a child actually called "render" is found before
    // the output manager that also answers to it.
    if (OP_Node *n = OP_Network::findChild(name, hint))
        return n;
    for (OP_NetworkManager *m : myManagers)
        if (m && m->matchesName(name))
            return m;
    return nullptr;
}

void OP_Director::placeManagers()
{
    const float pos[4][2] = {{5.0f, 2.0f}, {5.5f, 1.0f}, {5.0f, 0.5f},
                             {4.5f, 1.0f}};
    for (int k = 0; k < 4; k++)
        if (myManagers[k])
            myManagers[k]->setPosition(pos[k][0], pos[k][1]);
}

void OP_Director::setFileName(const char *name)
{
    // The name is assigned only here, so the project variables of the command manager stay in step
    // with it. A null name is stored as an empty one.
    myFileName.assign(name ? name : "");
    getCommandManager()->setProjectVariables(myFileName.buffer());
}

void OP_Director::setSaveTime()
{
    char buf[UT_DATE_BUFFER_SIZE];
    UTformatTime(buf, "%c", SYSgetCalendarTime());
    getCommandManager()->setVariable("_KVN_SAVETIME", buf, 0);
}

// Changes only the name held in memory and its variables; no file is touched. An empty name is
// left alone.
void OP_Director::nextSaveName()
{
    std::string name = myFileName.buffer() ? myFileName.buffer() : "";
    if (name.empty())
        return;
    UT_String prefix, number, suffix;
    if (myFileName.splitNumberedName(prefix, number, suffix)) {
        // The prefix comes without the dot before the number, which is put back here, while the
        // suffix brings its own. "shot.9.kvn" splits into "shot", "9" and ".kvn" and becomes
        // "shot.10.kvn".
        std::string next = std::string(prefix.buffer() ? prefix.buffer() : "") +
                           "." + nextNumber(number.buffer() ? number.buffer() : "") +
                           (suffix.buffer() ? suffix.buffer() : "");
        setFileName(next.c_str());
        return;
    }
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        setFileName((name + ".1").c_str());
        return;
    }
    // A slash after the last dot means that the dot belongs to a directory, as in "v1.2/shot", and
    // is no file extension to insert a number before. The name then stays as it is.
    if (name.find('/', dot) != std::string::npos)
        return;
    setFileName((name.substr(0, dot) + ".1" + name.substr(dot)).c_str());
}

int OP_Director::backupBeforeSave(UT_String *backupName)
{
    // Returns 1 without copying if the name has no number or the file does not exist yet.
    // backupName is written only after a completed copy, so a caller that passes an empty string
    // can tell the two successes apart.
    UT_String prefix, number, suffix;
    if (!myFileName.splitNumberedName(prefix, number, suffix))
        return 1;
    std::string from = myFileName.buffer();
    // The number is dropped from the backup's name: "project.4.kvn" gives the base "project.kvn"
    // and the first candidate "project.kvn.bak".
    std::string base = std::string(prefix.buffer() ? prefix.buffer() : "") +
                       (suffix.buffer() ? suffix.buffer() : "");
    if (base == from || !fileExists(from))
        return 1;
    // A user's file of the unnumbered name is never overwritten: the copy
    // goes to the first free name of the form base.bak, base.bak1, ...
    std::string target = base + ".bak";
    for (int i = 1; fileExists(target) && i < 100000; i++)
        target = base + ".bak" + std::to_string(i);
    // The search above is bounded, so it can end on a name that is still taken. Giving up with 0
    // keeps that file from being overwritten.
    if (fileExists(target))
        return 0;
    std::unique_ptr<std::istream> in =
        vfsOpenRead(from.c_str(), VFS_Purpose::USER_FILE,
                    VFS_Access::trusted());
    std::unique_ptr<std::ostream> out =
        in ? vfsOpenWrite(target.c_str(), VFS_Purpose::USER_FILE,
                          VFS_Access::trusted())
           : nullptr;
    if (!out)
        return 0;
    *out << in->rdbuf();
    // Data still in the stream's buffer could fail to reach the file later. Flushing first lets
    // good() see such an error before success is reported.
    out->flush();
    if (!out->good())
        return 0;
    if (backupName)
        backupName->assign(target.c_str());
    return 1;
}

void OPinstallDirectorCommands(CMD_Manager *manager)
{
    if (!manager)
        return;
    // A handler's option letters have to appear in its string here. The colon after m gives that
    // option an argument, which kvnread fetches with argp.
    manager->installCommand("kvnread", "coMm:", kvnread, CMD_SYNTH_CONFINED);
    manager->installCommand("compfree", "", compfree, CMD_SYNTH_ALLOWED);
    manager->installCommand("dsreload", "v", dsreload, CMD_SYNTH_REFUSED,
                            "reloading operator definitions");
    manager->installCommand("dsoinfo", "acCdehHioPprsv", dsoinfo,
                            CMD_SYNTH_ALLOWED);
    manager->installCommand("qelinfo", "achps", qelinfo, CMD_SYNTH_ALLOWED);
}

namespace {

// Loads a project, merges one into the current project, or with -c only reports which nodes would
// collide. It needs a file argument and a root network that is an OP_Director; otherwise it prints
// the usage and changes nothing.
void kvnread(CMD_Args &args)
{
    OP_Director *director = dynamic_cast<OP_Director *>(OPgetRootNetwork());
    if (args.argc() < 2 || !director) {
        args.err() << "Invalid usage\n";
        args.showUsage();
        return;
    }
    const char *file = args.argv(1);
    // The project opens through the data door at the command's trust: synth
    // content reads only its own members, so a disk path is refused before
    // anything about the project or the process changes.
    std::string why;
    std::unique_ptr<std::istream> opened = vfsOpenRead(
        file, VFS_Purpose::PROJECT,
        director->getCommandManager()->getDataAccess(), &why);
    if (!opened) {
        args.err() << why << "\n";
        return;
    }
    std::istream &in = *opened;
    // Copied into a string of its own because the setFileName call below overwrites the buffer
    // that getFileName refers to.
    std::string old = director->getFileName().buffer()
                          ? director->getFileName().buffer()
                          : "";
    director->setFileName(file);
    std::string f = file;
    size_t dot = f.rfind('.');
    // Only the ending decides the format: "a.bkvn" is read as binary, while "a.kvn" or a name
    // without a dot is read as text.
    int binary = dot != std::string::npos && f.substr(dot) == ".bkvn";
    // A dry run: nothing is loaded, and the old name is put back before returning. A negative
    // count means an unreadable archive, and zero collisions print nothing.
    if (args.found('c')) {
        UT_PtrArray nodes;
        int n = in ? director->listNamedNodes(in, nodes) : -1;
        if (n < 0) {
            args.err() << "Invalid file format - bad CPIO archive\n";
        } else if (n > 0) {
            args.out() << "The following objects would collide:\n";
            for (unsigned i = 0; i < nodes.count(); i++) {
                UT_String p;
                static_cast<OP_Node *>(nodes[i])->getFullPath(p);
                args.out() << "  " << p.buffer() << "\n";
            }
        }
        director->setFileName(old.c_str());
        return;
    }
    UTgetErrorManager()->clearErrors();
    UTgetErrorManager()->clearErrors();
    int merge = args.found('M') || args.found('m');
    int sev = director->load(in, binary, merge, args.argp('m'),
                             args.found('o'));
    // Warnings print their messages too. The "Error loading" line is added only for a severity
    // above UT_SEVERITY_ERROR.
    if (sev > UT_SEVERITY_NONE) {
        if (sev > UT_SEVERITY_ERROR)
            args.err() << "Error loading: " << file << "\n";
        UT_String messages;
        director->getErrorManager().getErrorMessages(messages);
        if (messages.buffer())
            args.err() << messages.buffer();
    }
    // A merge keeps the project's name; a load that failed leaves the name
    // of the file it read: the project now holds what came of that file, so
    // a save must not go over the project it replaced.
    director->setFileName(sev < UT_SEVERITY_ERROR && merge ? old.c_str() : file);
}

} // namespace

namespace {

// Does nothing if the root is no OP_Director or the project was built without a comp manager.
void compfree(CMD_Args &)
{
    OP_Director *director = dynamic_cast<OP_Director *>(OPgetRootNetwork());
    OP_NetworkManager *comp =
        director ? director->getManager(OP_MANAGER_COMP) : nullptr;
    if (!comp)
        return;
    // Its children are COP networks, the only type of its table.
    for (int i = 0; i < comp->nChildren(); i++)
        if (auto *net = dynamic_cast<OP_Network *>(comp->getChild(i)))
            net->clearChildCaches();
    comp->opChanged(OP_UI_CHANGED, 0);
}

struct TableTitle {
    const char *table;
    const char *title;
};

// The order of the rows is the order in which dsreload visits the tables and prints their
// headings.
const TableTitle theTableTitles[] = {
    {"Object", "Objects"},        {"Sop", "SOPs"},
    {"Particle", "Pop Networks"}, {"Pop", "POPs"},
    {"CompNet", "COP Networks"},  {"Cop", "COPs"},
    {"ChopNet", "CHOP Networks"}, {"Chop", "CHOPs"},
    {"Driver", "Output Drivers"}};

// Uses the find call, so a table that is not found gives an empty list. The vector is the caller's
// own and can be sorted without disturbing the table, but the types it points to are not copied.
std::vector<OP_OperatorType *> tableTypes(const char *name)
{
    std::vector<OP_OperatorType *> out;
    OP_OperatorTable *t = OPfindOperatorTable(name);
    UT_PtrArray types;
    if (t)
        t->getTypes(types);
    for (unsigned i = 0; i < types.count(); i++)
        out.push_back(static_cast<OP_OperatorType *>(types[i]));
    return out;
}

void dsreload(CMD_Args &args)
{
    for (const TableTitle &tt : theTableTitles) {
        bool titled = false;
        for (OP_OperatorType *type : tableTypes(tt.table)) {
            // The reload has to stand first in this test: it must run for each type whether or not
            // -v was given, and -v only decides if the update is reported.
            if (!type->reloadTemplates() || !args.found('v'))
                continue;
            // The heading waits for the first updated type, so tables without a change print
            // nothing.
            if (!titled)
                args.out() << ">> " << tt.title << "\n";
            titled = true;
            args.out() << "  Updated: " << type->getName().buffer() << "\n";
        }
    }
}

// Decides which operator types dsoinfo shows: those without a source label, those marked
// "Internal" and those whose label ends in ".ds" are left out.
bool listedSource(const char *label)
{
    if (!label || !*label || !strcmp(label, "Internal"))
        return false;
    size_t n = strlen(label);
    // The length test keeps label + n - 3 from pointing before the string when the label is
    // shorter than three characters.
    return !(n >= 3 && !strcmp(label + n - 3, ".ds"));
}

// Right-aligns the name in 12 columns, so labels line up after 15 characters: "box" gets nine
// spaces of padding on top of the two in front. snprintf cuts a name too long for buf, and the
// label is written separately so that its length does not matter.
void line12(std::ostream &os, const char *name, const char *label)
{
    char buf[64];
    snprintf(buf, sizeof buf, "  %12s ", name ? name : "");
    os << buf << (label ? label : "") << "\n";
}

// The words are in the order of the type codes of OP_QelInstructionInfo::argTypes. A code outside
// 0 to 6, such as -1, reads as "void".
const char *qelTypeWord(int type)
{
    static const char *const words[] = {"int",    "float",   "vector",
                                        "vector4", "string", "matrix3",
                                        "matrix"};
    return type >= 0 && type < 7 ? words[type] : "void";
}

void dsoinfo(CMD_Args &args)
{
    const char *letters = "cCehHioPprsv";
    bool all = args.found('a');
    bool any = false;
    for (const char *l = letters; *l; l++)
        any = any || args.found(*l);
    // With none of the section letters given, the command behaves as if -a had been.
    if (!any)
        all = true;
    auto want = [&](char c) { return all || args.found(c); };
    std::ostream &os = args.out();
    // Where a family has both networks and operators, the capital letter picks the networks and
    // the small one the operators inside them: C for "CompNet", c for "Cop". Sections print in
    // this order, whatever the order of the options.
    const struct {
        char letter;
        const char *table;
        const char *title;
    } sections[] = {{'o', "Object", "Objects"},
                    {'s', "Sop", "SOPs"},
                    {'P', "Particle", "Pop Networks"},
                    {'p', "Pop", "POPs"},
                    {'C', "CompNet", "COP Networks"},
                    {'c', "Cop", "COPs"},
                    {'H', "ChopNet", "CHOP Networks"},
                    {'h', "Chop", "CHOPs"},
                    {'r', "Driver", "Output Drivers"}};
    for (const auto &sec : sections) {
        if (!want(sec.letter))
            continue;
        std::vector<OP_OperatorType *> types = tableTypes(sec.table);
        // Sorted by strcmp, so capitals come before small letters.
        std::sort(types.begin(), types.end(),
                  [](OP_OperatorType *a, OP_OperatorType *b) {
                      return strcmp(a->getName().buffer(),
                                    b->getName().buffer()) < 0;
                  });
        bool titled = false;
        for (OP_OperatorType *type : types) {
            const char *label = type->getSource().buffer();
            if (!listedSource(label))
                continue;
            if (!titled)
                os << ">> " << sec.title << "\n";
            titled = true;
            line12(os, type->getName().buffer(), label);
        }
    }
    if (want('e')) {
        os << "\n>> Commands\n";
        CMD_Manager *mgr = CMD_Manager::getContext();
        // The test of mgr in the loop condition skips the list if there is no current command
        // manager. The heading above is printed either way, unlike the one for expressions, which
        // waits for a first entry.
        for (int i = 0; mgr && i < mgr->getCommandCount(); i++) {
            CMD_Command *c = mgr->getCommand(i);
            if (c && c->getSourceLabel())
                line12(os, c->getName(), c->getSourceLabel());
        }
        bool titled = false;
        for (int i = 0; i < EXPRnumFunctions(); i++) {
            EXPR_Function *f = EXPRgetFunction(i);
            if (!f || !f->source)
                continue;
            if (!titled)
                os << ">> Expressions\n";
            titled = true;
            line12(os, f->name, f->source);
        }
    }
    if (want('i')) {
        os << "\n>> Image Formats\n";
        std::vector<std::pair<std::string, std::string>> formats;
        // An unset hook leaves the list empty, so only the heading is printed.
        if (theInfoHooks.imageFormats)
            theInfoHooks.imageFormats(formats);
        for (const auto &f : formats)
            if (!f.second.empty() && f.second != "Internal")
                line12(os, f.first.c_str(), f.second.c_str());
    }
    if (want('v')) {
        os << "\n>> QEL PlugIn Instructions\n";
        std::vector<OP_QelInstructionInfo> ops;
        if (theInfoHooks.qelInstructions)
            theInfoHooks.qelInstructions(ops);
        for (const OP_QelInstructionInfo &op : ops) {
            // If the name has no "@", find returns npos and substr keeps the whole name;
            // "noise@ff" is shown as "noise".
            std::string name = op.name.substr(0, op.name.find('@'));
            // The name, then every argument's type, the written ones
            // marked; an instruction of no arguments shows "void".
            os << "  " << name << "(";
            if (op.argTypes.empty())
                os << "void";
            for (size_t i = 0; i < op.argTypes.size(); i++) {
                if (i)
                    os << ", ";
                os << qelTypeWord(op.argTypes[i]);
                // argWritten may be shorter than argTypes; arguments past its end count as read
                // only. Types {1, 2} with written {true} print as "float &, vector".
                if (i < op.argWritten.size() && op.argWritten[i])
                    os << " &";
            }
            os << ")\n     " << op.source << "\n     Contexts: ";
            const struct {
                unsigned flag;
                const char *name;
            } contexts[] = {{OP_QEL_CONTEXT_SOP, "sop"},
                            {OP_QEL_CONTEXT_POP, "pop"},
                            {OP_QEL_CONTEXT_COP, "cop"},
                            {OP_QEL_CONTEXT_CHOP, "chop"}};
            bool first = true;
            // Flags 0x900 hold the bits 0x800 and 0x100 and print "sop, chop". The first flag
            // keeps a comma from appearing before the first name.
            for (const auto &c : contexts)
                if (op.contextFlags & c.flag) {
                    os << (first ? "" : ", ") << c.name;
                    first = false;
                }
            os << "\n";
        }
    }
}

// Without a family letter all four families are described, the same as with -a. They come out in
// the fixed order s, p, c, h, and nothing is printed while the hook is unset.
void qelinfo(CMD_Args &args)
{
    bool all = args.found('a') ||
               !(args.found('s') || args.found('c') || args.found('h') ||
                 args.found('p'));
    for (char family : {'s', 'p', 'c', 'h'})
        if ((all || args.found(family)) && theInfoHooks.qelContextInfo)
            theInfoHooks.qelContextInfo(family, args.out());
}

} // namespace
