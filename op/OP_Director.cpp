#include "op/OP_Director.h"

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_OperatorType.h"
#include "sys/SYS_File.h"
#include "util/UT_ErrorManager.h"

namespace {

OP_FamilyInstaller theInstallers[4] = {nullptr, nullptr, nullptr, nullptr};

const char *const theNodeNames[4] = {"obj", "comp", "out", "ch"};
const char *const theLabels[4] = {"Object", "CompNet", "Driver", "ChopNet"};
const char *const *alternativeNames(int kind)
{
    static const char *const objects[] = {"objects", "o", nullptr};
    static const char *const comp[] = {"qix", "c", nullptr};
    static const char *const out[] = {"render", "dr", "driver", nullptr};
    static const char *const ch[] = {"chnet", nullptr};
    static const char *const *const all[] = {objects, comp, out, ch};
    return all[kind];
}

OP_Node *makeManager(OP_Network *net, const char *, OP_OperatorType *type);

OP_OperatorType *managerType(int kind)
{
    static OP_OperatorType types[4] = {
        {"obj", "Object", makeManager, (PRM_Template *)nullptr, 0, 0},
        {"comp", "CompNet", makeManager, (PRM_Template *)nullptr, 0, 0},
        {"out", "Driver", makeManager, (PRM_Template *)nullptr, 0, 0},
        {"ch", "ChopNet", makeManager, (PRM_Template *)nullptr, 0, 0}};
    return &types[kind];
}

OP_Node *makeManager(OP_Network *net, const char *, OP_OperatorType *type)
{
    for (int k = 0; k < 4; k++)
        if (managerType(k) == type)
            return new OP_NetworkManager(static_cast<OP_Director *>(net),
                                         (OP_ManagerKind)k);
    return nullptr;
}

bool fileExists(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return f.good();
}

void kvnread(CMD_Args &args);

} // namespace

void OPsetFamilyInstaller(OP_ManagerKind kind, OP_FamilyInstaller fn)
{
    int k = (int)kind;
    if (k >= 0 && k < 4)
        theInstallers[k] = fn;
}

OP_OperatorTable *OP_NetworkManager::installFamily(OP_ManagerKind kind)
{
    static bool installed[4] = {false, false, false, false};
    OP_OperatorTable *t = OPgetOperatorTable(theLabels[kind],
                                             theNodeNames[kind]);
    if (!installed[kind] && theInstallers[kind]) {
        installed[kind] = true;
        theInstallers[kind](t);
    }
    return t;
}

OP_NetworkManager::OP_NetworkManager(OP_Director *director,
                                     OP_ManagerKind kind)
    : OP_Network(director, theNodeNames[kind], managerType(kind),
                 installFamily(kind)),
      myKind(kind)
{
}

int OP_NetworkManager::matchesName(const char *name) const
{
    if (!name)
        return 0;
    for (const char *const *n = alternativeNames(myKind); *n; n++)
        if (!strcmp(*n, name))
            return 1;
    return 0;
}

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
    OP_Node *previousRoot = OPgetRootNode();
    CH_Manager *previousManager = OPgetRootManager();
    OPsetRootNode(this);
    OPsetRootManager(getCommandManager());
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

OP_Director::~OP_Director() { destroyAllChildren(); }

OP_Node *OP_Director::findChild(const char *name, int hint) const
{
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
    myFileName.assign(name ? name : "");
    getCommandManager()->setProjectVariables(myFileName.buffer());
}

void OP_Director::setSaveTime()
{
    char buf[128];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(buf, sizeof buf, "%c", &local);
    getCommandManager()->setVariable("_KVN_SAVETIME", buf, 0);
}

void OP_Director::nextSaveName()
{
    std::string name = myFileName.buffer() ? myFileName.buffer() : "";
    if (name.empty())
        return;
    UT_String prefix, number, suffix;
    if (myFileName.splitNumberedName(prefix, number, suffix)) {
        long long n = strtoll(number.buffer() ? number.buffer() : "0", nullptr,
                              10);
        std::string next = std::string(prefix.buffer() ? prefix.buffer() : "") +
                           "." + std::to_string(n + 1) +
                           (suffix.buffer() ? suffix.buffer() : "");
        setFileName(next.c_str());
        return;
    }
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        setFileName((name + ".1").c_str());
        return;
    }
    if (name.find('/', dot) != std::string::npos)
        return;
    setFileName((name.substr(0, dot) + ".1" + name.substr(dot)).c_str());
}

int OP_Director::backupBeforeSave(UT_String *backupName)
{
    UT_String prefix, number, suffix;
    if (!myFileName.splitNumberedName(prefix, number, suffix))
        return 1;
    std::string from = myFileName.buffer();
    std::string base = std::string(prefix.buffer() ? prefix.buffer() : "") +
                       (suffix.buffer() ? suffix.buffer() : "");
    if (base == from || !fileExists(from))
        return 1;
    // A user's file of the unnumbered name is never overwritten: the copy
    // goes to the first free name of the form base.bak, base.bak1, ...
    std::string target = base + ".bak";
    for (int i = 1; fileExists(target) && i < 100000; i++)
        target = base + ".bak" + std::to_string(i);
    if (fileExists(target))
        return 0;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(target, std::ios::binary);
    out << in.rdbuf();
    if (!out.good())
        return 0;
    if (backupName)
        backupName->assign(target.c_str());
    return 1;
}

void OPinstallDirectorCommands(CMD_Manager *manager)
{
    if (manager)
        manager->installCommand("kvnread", "coMm:", kvnread);
}

namespace {

void kvnread(CMD_Args &args)
{
    OP_Director *director = dynamic_cast<OP_Director *>(OPgetRootNetwork());
    if (args.argc() < 2 || !director) {
        args.err() << "Invalid usage\n";
        args.showUsage();
        return;
    }
    const char *file = args.argv(1);
    std::string old = director->getFileName().buffer()
                          ? director->getFileName().buffer()
                          : "";
    director->setFileName(file);
    std::ifstream in(file, std::ios::binary);
    std::string f = file;
    size_t dot = f.rfind('.');
    int binary = dot != std::string::npos && f.substr(dot) == ".bkvn";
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
    if (sev > 0) {
        if (sev > 3)
            args.err() << "Error loading: " << file << "\n";
        UT_String messages;
        director->getErrorManager().getErrorMessages(messages);
        if (messages.buffer())
            args.err() << messages.buffer();
    }
    if (sev < 3)
        director->setFileName(merge ? old.c_str() : file);
}

} // namespace
