/*
 * Runs the top network of a project: its command manager, its current network, its timing and the
 * loading of its contents. One root at most is current, and switching it also switches the root
 * node and manager that the rest of the program sees. The current network is remembered by id, so
 * deleting that node leaves no dangling pointer. Loading without merge empties the project first,
 * then reads the network, reverses the time groups and finally lets exporters cook. Channel and
 * time groups are read completely into local lists before the manager receives them.
 */
#include "op/OP_RootNetwork.h"

#include <cstdlib>
#include <istream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ch/CH_Collection.h"
#include "ch/CH_Group.h"
#include "ch/CH_TimeGroup.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Paste.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_NumberString.h"

namespace {
// Not owned: replacing the root does not delete it, and the destructor clears this pointer if it
// names the root being destroyed.
OP_RootNetwork *theCurrentRoot = nullptr;

// Returns 0 when nothing could be read and leaves count alone. A binary count is a signed
// big-endian word, so the bytes 0, 0, 1, 2 give 258, and a negative one makes the callers' loops
// run zero times.
int readCount(std::istream &is, int binary, long long &count)
{
    if (binary) {
        unsigned char b[4];
        if (!is.read((char *)b, 4))
            return 0;
        count = (int32_t)UTgetBigEndian32(b);
        return 1;
    }
    std::string line;
    if (!std::getline(is, line))
        return 0;
    // The whole line has already been consumed, so cutting it affects only the number parsed and
    // not where the next read starts.
    if (line.size() > 255)
        line.resize(255);
    count = UTleadingInt(line.c_str());
    return 1;
}
} // namespace

OP_RootNetwork *OPgetRootNetwork() { return theCurrentRoot; }

namespace {
std::vector<OP_CommandInstaller> &installers()
{
    // Created on first use and never deleted, so installers can be added during static
    // initialisation and the list still exists at exit.
    static auto *list = new std::vector<OP_CommandInstaller>;
    return *list;
}
} // namespace

void OPaddRootCommandInstaller(OP_CommandInstaller fn)
{
    if (!fn)
        return;
    // A function registered twice is kept once. The current root receives a new one immediately
    // below, while roots built later get it from their constructor.
    for (OP_CommandInstaller f : installers())
        if (f == fn)
            return;
    installers().push_back(fn);
    if (theCurrentRoot)
        fn(*theCurrentRoot->getCommandManager());
}

void OPinstallRootCommands(CMD_Manager &manager)
{
    for (OP_CommandInstaller f : installers())
        f(manager);
}

// Returns the previous root, still alive, so a caller can put it back or delete it. A null root
// leaves the program without a current one.
OP_RootNetwork *OPsetRootNetwork(OP_RootNetwork *root)
{
    OP_RootNetwork *old = theCurrentRoot;
    if (old)
        old->setActive(0);
    theCurrentRoot = root;
    OPsetRootNode(root);
    OPsetRootManager(root ? (CH_Manager *)root->getCommandManager() : nullptr);
    if (root)
        root->setActive(1);
    return old;
}

OP_RootNetwork::OP_RootNetwork(const char *name, float value)
    : OP_Network(nullptr, name, nullptr, nullptr),
      myManager(std::make_unique<CMD_Manager>(name, 1)), myValue(value),
      myCurrentId(getUniqueId())
{
    // The channels need their manager, and the manager its evaluation collection, so both are
    // linked before the commands are installed.
    if (getChannels())
        getChannels()->setManager(myManager.get());
    myManager->setEvalCollection(getChannels());
    OPinstallNodeCommands(this);
    OPinstallRootCommands(*myManager);
    // Commands that delete or replace nodes, channels or parameters wait
    // while an expression of a node is being evaluated.
    for (const char *name : {"oprm", "kvnread", "opread", "opload", "opcf",
                             "chadd", "chkey", "chrm", "chrmkey", "opparm",
                             "paramset", "dsreload"})
        myManager->setChangesNodes(name);
}

// The teardown runs in the body, while myManager still exists; members are destroyed only after
// the body ends.
OP_RootNetwork::~OP_RootNetwork()
{
    // A project going away hands no display or current flags on.
    destroyForTeardown();
    // The current root is let go with it: left set, every later
    // OPgetRootNetwork would hand out a destroyed root.
    if (theCurrentRoot == this) {
        theCurrentRoot = nullptr;
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
    }
}

void OP_RootNetwork::setActive(int on)
{
    if (on)
        myManager->makeCurrent();
}

OP_Node *OP_RootNetwork::getCurrentNetwork()
{
    // When the remembered node is gone, the root becomes current again, and the evaluation
    // collection follows so that expressions do not keep using the deleted node's channels.
    OP_Node *n = lookupNode(myCurrentId);
    if (!n) {
        myCurrentId = getUniqueId();
        myManager->setEvalCollection(getChannels());
        n = this;
    }
    return n;
}

void OP_RootNetwork::setCurrentNetwork(OP_Node *node)
{
    if (!node)
        node = this;
    myCurrentId = node->getUniqueId();
    myManager->setEvalCollection(node->getChannels());
}

void OP_RootNetwork::getCurrentNetworkPath(UT_String &out)
{
    // Unlike getCurrentNetwork, this changes nothing when the node is gone and simply answers "/".
    OP_Node *n = lookupNode(myCurrentId);
    if (n)
        n->getFullPath(out);
    else
        out.assign("/");
}

void OP_RootNetwork::setTime(float seconds)
{
    // The time is set before the frame starts, so the new frame begins with the new time.
    myManager->setEvaluateTime(seconds);
    myManager->startFrame();
}

void OP_RootNetwork::setFramesPerSecond(float fps)
{
    myManager->setFramesPerSecondKeepFrames(fps);
}

void OP_RootNetwork::setFrameCount(float frames)
{
    // The cast drops any fraction: 240.9 becomes 240.
    myManager->setFrameCount((int)frames);
}

void OP_RootNetwork::setTimeRange(float start, float end)
{
    float fps = myManager->getFramesPerSecond();
    // The range ends one frame before end: at 24 frames per second, 0 to 10 becomes 0 to about
    // 9.958. A rate of zero or less subtracts nothing, which avoids a division by zero. The rate
    // read beforehand is set again afterwards, whatever setRange did to it.
    myManager->setRange(start, end - (fps > 0 ? 1.0f / fps : 0.0f));
    myManager->setFramesPerSecond(fps);
}

void OP_RootNetwork::resolveTimeGroups()
{
    for (int i = 0; i < myManager->getNumTimeGroups(); i++)
        myManager->getTimeGroup(i)->reverseOrder();
}

int OP_RootNetwork::load(std::istream &is, int binary, int merge,
                         const char *patterns, int replace)
{
    myLoading = 1;
    if (!merge) {
        myClearing = 1;
        // Made current before the nodes go, so the current network is not one about to be
        // destroyed.
        setCurrentNetwork(this);
        // The root's direct children stay; only what lies inside those that are networks is
        // destroyed.
        for (int i = nChildren() - 1; i >= 0; i--)
            if (OP_Node *c = getChild(i))
                if (c->isNetwork())
                    static_cast<OP_Network *>(c)->destroyAllChildren();
        // Counting down matters because removing an entry shifts the ones after it.
        for (int i = myManager->getNumGroups() - 1; i >= 0; i--)
            myManager->removeGroupAt(i);
        for (int i = myManager->getNumTimeGroups() - 1; i >= 0; i--)
            myManager->removeTimeGroupAt(i);
        myManager->removeAllAliases();
        myManager->clearVariables();
        myClearing = 0;
    }
    int sev = loadNetwork(is, binary, merge, patterns, replace);
    resolveTimeGroups();
    if (!merge) {
        // A failed full load returns here, so the modified state is not reset and no exporter is
        // cooked. A failed merge carries on to the export walk.
        if (sev >= UT_SEVERITY_ERROR) {
            myLoading = 0;
            return sev;
        }
        setModified(0);
    }
    myLoading = 0;
    // Exports were held while the nodes loaded: the exporters the project
    // stored now write into their targets.
    OPexportLoadedNodes(this, myManager->getEvaluateTime());
    return sev;
}

int OP_RootNetwork::loadChannelGroups(std::istream &is, int binary,
                                      const char *label)
{
    long long count = 0;
    if (!readCount(is, binary, count))
        count = 0;
    // Groups are added once reading ends, all in one go: adding cannot
    // fail, and one pass over the names keeps a member of many groups of
    // one name from taking minutes.
    std::vector<std::unique_ptr<CH_Group>> read;
    // The stored count is only an upper bound. Nothing is reserved from it, and a stream that runs
    // out ends the loop, so an absurd count costs no memory.
    for (long long i = 0; i < count; i++) {
        if (is.fail()) {
            UTaddError("Common", UT_ERR_LOAD_FAILED, label);
            break;
        }
        auto g = std::make_unique<CH_Group>("loading.group");
        g->load(is, binary);
        // A group the stream gave out in is damaged: the failure is the
        // member's, and the group goes.
        if (is.fail())
            UTaddError("Common", UT_ERR_LOAD_FAILED, label);
        stealGlobalErrors();
        // The group just read is dropped here as its pointer goes out of scope; those read earlier
        // are still added below.
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR || is.fail())
            break;
        read.push_back(std::move(g));
    }
    myManager->addLoadedGroups(read);
    myManager->sortGroups();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int OP_RootNetwork::loadTimeGroups(std::istream &is, int binary,
                                   const char *label)
{
    long long count = 0;
    if (!readCount(is, binary, count))
        count = 0;
    // What reading reports waits until the groups read before a damage are
    // added, so that they stay.
    UT_ErrorManager reading;
    std::vector<std::unique_ptr<CH_TimeGroup>> read;
    std::unordered_set<std::string, UT_KeyedStringHasher> names;
    for (long long i = 0; i < count; i++) {
        if (is.fail()) {
            UTaddError("Common", UT_ERR_LOAD_FAILED, label);
            break;
        }
        auto g = std::make_unique<CH_TimeGroup>("loading.group", 0.0f);
        g->load(is, binary);
        if (is.fail()) {
            UTaddError("Common", UT_ERR_LOAD_FAILED, label);
            break;
        }
        // The first group of a name wins.
        if (names.insert(g->getName() ? g->getName() : "").second)
            read.push_back(std::move(g));
    }
    // Moving the read errors aside keeps them out of the severity the callback below tests;
    // otherwise one damaged group would also stop the intact ones from being added.
    reading.stealErrors(*UTgetErrorManager());
    myManager->addLoadedTimeGroups(read, [this] {
        stealGlobalErrors();
        return getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
    });
    // The set-aside errors now reach the network, so the returned severity covers both reading and
    // adding.
    getErrorManager().stealErrors(reading);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
