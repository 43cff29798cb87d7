#include "app/AP_TrackFile.h"

#include "app/AP_Project.h"
#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/OP_Network.h"
#include "op/OP_RootNetwork.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#include <memory>
#include <set>
#include <vector>

namespace {

const char *const theTrackCorrupt = "Cannot load file. Corrupt File?";
const char *const theTrackNoChannels = "Cannot find chop manager network.";
// The most bytes of the synth's name a track may give.
const size_t theTrackMaxSynthName = 4096;

// The name the old "mixer" waits under while a track loads.
const char *const theAsideName = "mixer_before_track";

// The texts of the records of at least the severity that a network load
// left: the process-wide ones, the root's, then those of "ch".
std::string loadMessages(OP_RootNetwork *root, OP_Network *ch, int severity)
{
    std::string out;
    UT_String text;
    for (UT_ErrorManager *errors :
         {UTgetErrorManager(), &root->getErrorManager(), &ch->getErrorManager()}) {
        text.assign("");
        errors->getErrorMessages(text, severity);
        if (text.buffer())
            out += text.buffer();
    }
    return out;
}

// One error line for each node the last load of the network did not make
// as stored, and a count of those beyond the names kept.
std::string skippedNodes(const OP_Network &net)
{
    std::string out;
    for (const OP_LoadSkip &skip : net.getLoadSkips()) {
        out += "Error: " + skip.node + " did not load";
        if (!skip.standIn.empty())
            out += " (a " + skip.standIn + " in its place)";
        out += "\n";
    }
    const int more = net.getLoadSkipCount() - int(net.getLoadSkips().size());
    if (more > 0)
        out += "Error: " + std::to_string(more) + " more nodes did not load\n";
    return out;
}

} // namespace

AP_TrackFile::AP_TrackFile() : SI_SaveFile("output.kvt", 1) {}

AP_TrackFile::~AP_TrackFile() = default;

int AP_TrackFile::save()
{
    // Refused; the message stays that of the last failed load.
    return 0;
}

int AP_TrackFile::readSynthName(const char *path, UT_String &out)
{
    out.assign("");
    if (!path || !*path)
        return 0;
    // Read through a local archive's synth list: only its own members,
    // never a disk file of that name.
    VFS_Archive archive;
    if (archive.mountAux(path) != VFS_LOAD_OK)
        return 0;
    return readSynthName(archive, out);
}

int AP_TrackFile::readSynthName(VFS_Archive &archive, UT_String &out)
{
    out.assign("");
    UT_String text;
    if (archive.readText("sname", VFS_TYPE_SETTING | VFS_TYPE_DATA, text) != 0)
        return 0;
    std::string name = text.buffer() ? text.buffer() : "";
    // The member's text as it stands, bounded: no file name is longer.
    if (name.size() > theTrackMaxSynthName)
        name.resize(theTrackMaxSynthName);
    out.assign(name.c_str());
    return 1;
}

int AP_TrackFile::load()
{
    const char *file = getFileName();
    VFS_Archive archive;
    VFS_Entry *entry = nullptr;
    std::istream *in = nullptr;
    myProblems.clear();
    if (file && *file && archive.mountAux(file) == VFS_LOAD_OK)
        in = archive.openSynthMember("network", &entry, VFS_TYPE_DATA);
    if (!in) {
        myError = theTrackCorrupt;
        return 0;
    }
    const int result = putNetworkInPlace(*in);
    archive.closeStream(in, entry);
    return result;
}

int AP_TrackFile::putNetworkInPlace(std::istream &in)
{
    myError.clear();
    myProblems.clear();
    OP_RootNetwork *root = APproject();
    auto *ch = root ? dynamic_cast<OP_Network *>(root->findChild("ch")) : nullptr;
    if (!root || !ch) {
        myError = theTrackNoChannels;
        return 0;
    }
    // The first child named "mixer" waits aside; every other child stays.
    OP_Node *old = nullptr;
    std::set<OP_Node *> before;
    for (int i = 0; i < ch->nChildren(); ++i)
        if (OP_Node *c = ch->getChild(i)) {
            before.insert(c);
            if (!old && c->getName() == "mixer")
                old = c;
        }
    if (old) {
        UT_String aside(theAsideName, 1);
        ch->makeUniqueName(aside);
        ch->renameNode(old, aside.buffer(), 0);
    }
    UTgetErrorManager()->clearErrors();
    root->getErrorManager().clearErrors();
    int severity;
    {
        CMD_Manager *cmd = root->getCommandManager();
        std::unique_ptr<CMD_TrustScope> trust;
        if (cmd)
            trust.reset(new CMD_TrustScope(*cmd, CMD_SYNTH));
        severity = ch->loadNetwork(in, 0, 0, nullptr, 0);
    }
    if (severity <= UT_SEVERITY_ERROR) {
        if (old)
            ch->destroyNode(old);
        // What loaded plays, but the user is told what did not: the
        // errors are read where the loader left them, and stay there.
        if (severity == UT_SEVERITY_ERROR)
            myProblems = loadMessages(root, ch, UT_SEVERITY_ERROR);
        // The nodes the loader could not make as stored follow, by name.
        myProblems += skippedNodes(*ch);
        return 1;
    }
    root->stealGlobalErrors();
    ch->stealGlobalErrors();
    myError = "Error loading: " + loadMessages(root, ch, 0);
    // What the failed load made goes; the old "mixer" comes back.
    std::vector<OP_Node *> made;
    for (int i = 0; i < ch->nChildren(); ++i)
        if (OP_Node *c = ch->getChild(i))
            if (!before.count(c))
                made.push_back(c);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        ch->destroyNode(*it);
    if (old)
        ch->renameNode(old, "mixer", 0);
    return 0;
}

AP_TrackFile *APgetTrackFile()
{
    // Made once and kept for the process: its value and dialogs are
    // reached from the player's menu at any time.
    static AP_TrackFile *theTrack = new AP_TrackFile;
    return theTrack;
}

void APinstallTrackFile()
{
    PLAY_LaterParts &later = PLAYgetLaterParts();
    later.setTrackName = [](const char *name) {
        APgetTrackFile()->setFileName(name);
    };
    later.openTrackDialog = [] {
        APgetTrackFile()->askLoad("Load Track From:", 1);
    };
}
