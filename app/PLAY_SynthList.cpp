// The player's list of synths and the loading of the selected one.
#include "app/PLAY_Application.h"
#include "app/AP_TrackFile.h"
#include "clip/AU_Output.h"

#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "gr/GR_Polygon.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Button.h"
#include "si/SI_Look.h"
#include "si/SI_Playback.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_FontText.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Budget.h"
#include "util/UT_Console.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_FileNameSet.h"
#include "util/UT_FileUtil.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The kinds of member a synth's text may be read from.
const int VFS_TYPE_ANY_MEMBER =
    VFS_TYPE_RESOURCE | VFS_TYPE_SETTING | VFS_TYPE_DATA;

} // namespace

int PLAYreadSynthText(const char *name, std::string &out, size_t limit)
{
    out.clear();
    VFS_Archive *archive = vfsGetArchive(0);
    VFS_Entry *entry = nullptr;
    std::istream *in = archive ? archive->openSynthMember(
                                     name, &entry, VFS_TYPE_ANY_MEMBER)
                               : nullptr;
    if (!in)
        return 0;
    char buf[4096];
    while (out.size() < limit) {
        in->read(buf, sizeof(buf));
        if (in->gcount() <= 0)
            break;
        out.append(buf, size_t(in->gcount()));
    }
    if (out.size() > limit)
        out.resize(limit);
    archive->closeStream(in, entry);
    return 1;
}

namespace {

// The first line of a text, without blanks around it (a node path).
std::string firstLine(const std::string &text)
{
    size_t end = text.find_first_of("\r\n");
    std::string line = text.substr(0, end);
    size_t a = line.find_first_not_of(" \t");
    size_t b = line.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : line.substr(a, b - a + 1);
}

int hasKvsExtension(const char *name)
{
    const char *dot = strrchr(name, '.');
    return dot && !strcmp(dot, ".kvs");
}

} // namespace

int PLAYloadSynthProject(OP_Director &project, int *readAll)
{
    if (readAll)
        *readAll = 0;
    VFS_Archive *archive = vfsGetArchive(0);
    VFS_Entry *entry = nullptr;
    std::istream *in =
        archive->openSynthMember("kvs", &entry, VFS_TYPE_ANY_MEMBER);
    if (!in) {
        UTaddCommonError(UT_ERR_FILE_NOT_FOUND, "kvs");
        return UT_SEVERITY_ERROR;
    }
    int severity = project.load(*in, 0, 0, nullptr, 0);
    archive->closeStream(in, entry);
    if (readAll)
        *readAll = project.getLoadReadAll();
    return severity;
}

const char *PLAYmountFailureText(int code)
{
    switch (code) {
    case VFS_LOAD_CANNOT_OPEN:
        return "the file is missing or cannot be read";
    case VFS_LOAD_BAD_MAGIC:
        return "it is not a synth file";
    case VFS_LOAD_BAD_VERSION:
        return "it was written by another version of the player";
    case VFS_LOAD_DAMAGED:
        return "the file is damaged or cut short";
    default:
        return "it cannot be read";
    }
}

std::string PLAYloadFailureText(const char *messages)
{
    // The first message, on one line, without the blanks around it. Records
    // of another severity follow on the same line with their own prefix
    // ("Warning: a  Error: b"): the first ends where the next prefix begins.
    std::string first = firstLine(messages ? messages : "");
    size_t end = first.size();
    for (const char *prefix : {"Message: ", "Warning: ", "  Error: ", "Fatal error: "}) {
        const size_t at = first.find(prefix, 1);
        if (at != std::string::npos && at < end)
            end = at;
    }
    first = firstLine(first.substr(0, end));
    if (first.empty())
        return "its project cannot be read";
    if (first.size() > 200)
        first = first.substr(0, UTfontCharStart(first, 200)) + "...";
    return first;
}

namespace {

// The first message of a load, without its severity's prefix.
std::string bareLoadMessage(const char *messages, const char *prefix)
{
    std::string text = PLAYloadFailureText(messages);
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) == 0)
        text.erase(0, n);
    return text;
}

// The messages from the first record that carries the prefix on (all of
// them when none does): a message collected before it is not what the
// prefix's severity says.
std::string fromFirstRecord(const char *messages, const char *prefix)
{
    const std::string all = messages ? messages : "";
    const size_t at = all.find(prefix);
    return at == std::string::npos ? all : all.substr(at);
}

} // namespace

std::string PLAYloadStatusText(const std::string &synth, int severity, int readAll,
                               const std::vector<OP_LoadSkip> &skips, int skipCount,
                               const char *messages, const char *errorMessages)
{
    // Messages alone (a view made while the project loaded says how to
    // work it) are no fault of the load: the synth's own status stays.
    if (severity < UT_SEVERITY_WARNING)
        return "";
    if (severity < UT_SEVERITY_ERROR)
        return "Loaded " + synth + ", with a warning: " +
               bareLoadMessage(fromFirstRecord(messages, "Warning: ").c_str(),
                               "Warning: ");
    if (severity > UT_SEVERITY_ERROR || !readAll)
        return "Cannot load " + synth + ": " + PLAYloadFailureText(messages);
    // Read to its end: every node but those its errors named loaded, and
    // the synth plays them. The first error says why.
    const std::string why = bareLoadMessage(errorMessages, "Error: ");
    if (skipCount <= 0 || skips.empty())
        return "Loaded " + synth + ", with an error: " + why;
    std::string text = "Loaded " + synth + " without " + skips[0].node;
    if (skipCount > 1)
        text += " and " + std::to_string(skipCount - 1) +
                (skipCount == 2 ? " other node" : " other nodes");
    return text + ": " + why;
}

std::string PLAYloadWarningText(const std::string &synth, OP_Node *node)
{
    return "Loaded " + synth + ", with a warning: " +
           PLAYcookErrorText(node, UT_SEVERITY_WARNING);
}

OP_Node *PLAYfindPanelNode(OP_Node *root, const std::string &memberText)
{
    std::string path = firstLine(memberText);
    return root && !path.empty() ? root->findNode(path.c_str()) : nullptr;
}

void PLAYrunSynthScript(CMD_Manager &commands, const std::string &text)
{
    CMD_TrustScope trust(commands, CMD_SYNTH);
    CMD_RunScope run(commands);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > CMD_Manager::MAX_LINE)
            line.resize(CMD_Manager::MAX_LINE);
        commands.execute(line.c_str());
        if (commands.isScriptEnded() || commands.isBudgetExceeded())
            break;
    }
}

int PLAY_Application::addSynth(const char *path, int normalise)
{
    if (!path || !*path)
        return -1;
    std::string text = path;
    if (normalise) {
        // A written path ("$HOME/a.kvs", as the file chooser hands back a
        // place reached through its Jump menu) names the file its
        // expansion names: made absolute as it stands, the variable became
        // a folder of the current one and the load found no file.
        UI_Value expanded(path);
        expanded.expandVariables();
        expanded.expandHome();
        const char *e = expanded.getString();
        text = UTgetFullPath(e && *e ? e : path);
    }
    if (text.compare(0, 2, "./") == 0)
        text.erase(0, 2);
    if (text.empty())
        return -1;
    for (size_t i = 0; i < mySynths.size(); ++i)
        if (mySynths[i] == text)
            return int(i);
    // The synth menu's entry: a radio item labelled with the path; the
    // menu owns it.
    if (auto *menu = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.list"))) {
        auto *item = new SI_Button(text.c_str(), UI_BUTTON_SET,
                                   SI_LOOK_RADIO_MENU, 0.0f, 0.0f);
        item->setStretch(1, 0);
        menu->appendChild(item);
    }
    mySynths.push_back(text);
    myLogoShown.push_back(0);
    ++mySynthCount;
    return int(mySynths.size()) - 1;
}

void PLAY_Application::scanSynthFolder(const char *folder, int depth)
{
    if (!folder || !*folder)
        return;
    // The folder's names come from the utility library's folder listing
    // ("." and ".." left out, names starting with "." kept), in the order
    // of its name table.
    UT_FileNameSet names(folder, 1, nullptr);
    if (!names.entries())
        return;
    std::string base = folder;
    if (base.back() != '/')
        base += '/';
    // Only the entries that can matter are examined: ".kvs" names (kept
    // when they are files) and, above the deepest level, the rest (kept
    // when they are folders). A folder of many other files costs a listing.
    struct Scan {
        const std::string *base;
        int depth;
        std::vector<std::string> synths, folders;
    } scan{&base, depth, {}, {}};
    names.forEach(
        [](const char *name, void *data) -> int {
            Scan &s = *static_cast<Scan *>(data);
            const bool synth = hasKvsExtension(name);
            if (!synth && s.depth >= 1)
                return 1;
            const std::string path = *s.base + name;
            SYS_StatInfo info;
            if (SYSstat(path.c_str(), &info) != 0)
                return 1;
            const unsigned type = info.mode & SYS_MODE_TYPE;
            if (synth && type == SYS_MODE_REG)
                s.synths.push_back(path);
            else if (s.depth < 1 && type == SYS_MODE_DIR)
                s.folders.push_back(path);
            return 1;
        },
        &scan, nullptr);
    for (const std::string &path : scan.synths)
        addSynth(path.c_str(), 1);
    for (const std::string &path : scan.folders)
        scanSynthFolder(path.c_str(), depth + 1);
}

void PLAY_Application::buildSynthList(int argc, char **argv)
{
    addSynth("setup.kvs", 0);
    std::string programFolder = myProgramFolder;
    if (programFolder.empty()) {
        char path[4096];
        if (SYSgetProgramPath(path, sizeof(path)) > 0)
            programFolder = UTdirname(path);
    }
    scanSynthFolder(programFolder.c_str(), 0);
    // A player started in its own folder finds nothing new there a second
    // time: every entry is already listed.
    auto trimmed = [](std::string path) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    };
    char cwd[4096];
    if (UTgetCwd(cwd, sizeof(cwd)) && trimmed(cwd) != trimmed(programFolder))
        scanSynthFolder(cwd, 0);
    int selected = -1;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !argv[i][0] || argv[i][0] == '-')
            continue;
        int index = addSynth(argv[i], 1);
        if (index >= 0)
            selected = index;
    }
    refreshSynthMenu();
    if (selected < 0) {
        if (mySynths.empty())
            return;
        selected = 0;
    }
    myFilename.setValue(mySynths[size_t(selected)].c_str());
    myChoice.setValue(selected);
    // The choice's own handler would only repeat what is set here.
    myChoice.changed(this);
    loadSynth();
}

bool PLAY_Application::admitLoad(int index)
{
    const std::string entry =
        index >= 0 && index < int(mySynths.size()) ? mySynths[size_t(index)]
                                                   : std::string();
    const bool fromContent = !myContentLoad.empty() && myContentLoad == entry;
    myContentLoad.clear();
    if (!fromContent || myLoadChain.empty()) {
        // A load the user chose starts a new chain.
        myLoadChain.assign(1, entry);
        return true;
    }
    const char *why = nullptr;
    if (std::find(myLoadChain.begin(), myLoadChain.end(), entry) !=
        myLoadChain.end())
        why = "it is already in this chain of loads";
    else if (int(myLoadChain.size()) > MAX_CHAINED_LOADS)
        why = "too many synths were loaded by synths in a row";
    if (!why) {
        myLoadChain.push_back(entry);
        return true;
    }
    const std::string text = "Synth " + myLoadChain.back() +
                             " asked to load " + entry + ", refused: " + why;
    fprintf(stderr, "%s\n", UTprintableText(text.c_str(), false).c_str());
    setStatus((" " + text).c_str());
    // The choice follows the synth that stays loaded, without loading.
    const std::string &loaded = myLoadChain.back();
    for (size_t i = 0; i < mySynths.size(); ++i)
        if (mySynths[i] == loaded) {
            myChoice.setValue(int(i));
            myFilename.setValue(loaded.c_str());
            break;
        }
    return false;
}

void PLAY_Application::refreshSynthMenu()
{
    auto *menu = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.filemenu"));
    if (!menu)
        return;
    // The menu takes the size of its grown content when it opens next.
    menu->setSize(0, 0);
    menu->setLayoutValid(0);
    if (auto *list = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.list")))
        list->setLayoutValid(0);
}

int PLAY_Application::loadSynth()
{
    if (!admitLoad(myChoice.getInt()))
        return 0;
    // The load's own cooks put their errors on the status line only as it
    // ends: the start script's status and the load's reason would cover
    // them. What the last synth's nodes said is forgotten.
    struct LoadingScope {
        bool &loading;
        const bool before;
        explicit LoadingScope(bool &flag) : loading(flag), before(flag) { loading = true; }
        ~LoadingScope() { loading = before; }
    } loadingScope(myLoading);
    myCookErrorNode = -1;
    myCookErrorLine.clear();
    myLoadCookError = -1;
    myLoadCookWarning = -1;
    int index = myChoice.getInt();
    if (myFullScreen.getInt()) {
        myFullScreen.setValue(0);
        myFullScreen.changed(nullptr);
        // The handler runs as the change is delivered; the panel and the
        // display mode must not wait for that while the project goes.
        if (myFullScreenPanel)
            myFullScreenPanel->setPanelOp(nullptr);
        if (RE_OGLRender *r = UI_Object::getRenderer())
            r->setDisplayMode(0, 0, 0);
    }
    if (myPanel)
        myPanel->setPanelOp(nullptr);
    stopAudio();
    // The sound of the synth that goes stops with it: its stream closes
    // (the next synth opens its own) and the direct device falls silent.
    AUgetOutput().stopAll();
    runCommand("texcache -c");

    VFS_Archive *archive = vfsGetArchive(0);
    std::string synthName, trackFile;
    int result;
    if (index == 0) {
        synthName = "default";
        result = archive->mountProgramAux(0);
        // A program without the stored synth mounts nothing.
        if (result == VFS_LOAD_OK && archive->getAuxCount() == 0)
            result = VFS_LOAD_CANNOT_OPEN;
    } else {
        UI_Value copy(myFilename.getString() ? myFilename.getString() : "");
        copy.expandVariables();
        copy.expandHome();
        synthName = copy.getString() ? copy.getString() : "";
        // A track file names the synth it was made for: that synth opens,
        // then the track loads into it. The file is mounted once: a file
        // that cannot be read is reported once.
        result = archive->mountAux(synthName.c_str());
        UT_String sname;
        if (result == VFS_LOAD_OK &&
            AP_TrackFile::readSynthName(*archive, sname) && sname.buffer() &&
            *sname.buffer()) {
            // The track is read again by the whole path it was opened
            // by: its bare name would be looked for in the working folder.
            trackFile = synthName;
            synthName = sname.buffer();
            result = archive->mountAux(synthName.c_str());
        }
    }
    // The content of the synth that was loaded before ends once another
    // synth is mounted: its variables, environment copy and scratch folder
    // go. A file that cannot be opened leaves the loaded project, and so
    // what its content keeps, as it was.
    if (result == VFS_LOAD_OK && myCommands)
        myCommands->endSynth();

    int loaded = 0;
    // What went wrong, shown on the status line once the window shows
    // what is left: a synth that cannot be read leaves the user told why,
    // not an empty window.
    std::string failure;
    if (result != VFS_LOAD_OK) {
        // The name may be a track file's text: its control characters
        // reach the terminal or log as blanks.
        const std::string printed = UTprintableText(synthName.c_str(), false);
        fprintf(stderr, "Warning. Cannot open file %s \n\r", printed.c_str());
        failure = "Cannot open " + statusName(synthName) + ": " + PLAYmountFailureText(result);
        // Written when it happened: the next command must not report the
        // reader's error a second time as its own.
        UTgetErrorManager()->clearErrors();
    } else {
        // Each synth's nodes get the default memory budget, whatever the
        // one before was given, and its console output a budget of its own.
        UT_MemoryBudget::setLimit(0);
        if (UT_Console *console = UTgetConsole())
            console->resetGate();
        if (PLAYgetLaterParts().installSynthTypes)
            PLAYgetLaterParts().installSynthTypes();
        loaded = loadProject(synthName.c_str(), &failure);
        if (myTransport)
            myTransport->syncFromChannelManager();
        if (!trackFile.empty()) {
            AP_TrackFile *track = APgetTrackFile();
            track->setFileName(trackFile.c_str());
            if (!track->load()) {
                fprintf(stderr, "%s\n",
                        UTprintableText(track->getError(), true).c_str());
                // The synth plays on without the track: the window says
                // so, not only the error stream.
                if (failure.empty())
                    failure = "Cannot load track " + trackFile + ": " +
                              PLAYloadFailureText(track->getError());
            }
        }
        // A track that loaded with errors plays what loaded; the window
        // says that the rest did not.
        if (!trackFile.empty() && failure.empty()) {
            const char *problems = APgetTrackFile()->getLoadProblems();
            if (problems && *problems)
                failure = "Loaded track " + trackFile + ", with errors: " +
                          bareLoadMessage(problems, "Error: ");
        }
        // The project is named after the synth: its file name, and with it
        // the project variables and the search path.
        if (index != 0 && myProject)
            myProject->setFileName(synthName.c_str());
    }
    PLAY_LaterParts &later = PLAYgetLaterParts();
    if (later.refreshSynthInfo)
        later.refreshSynthInfo();
    choosePanel();
    // A panel the synth names but does not hold leaves the window empty:
    // the status line says which one is missing.
    if (result == VFS_LOAD_OK && failure.empty())
        failure = PLAYmissingPanelText(statusName(synthName), myProject.get(), myHosted);
    syncHideCursor();
    if (later.synthLoaded)
        later.synthLoaded();
    if (UI_Queue *q = UI_Object::getQueue())
        if (UI_Object::getManager())
            q->processEvents(1);
    if (later.checkVersion)
        later.checkVersion();
    if (myTransport)
        myTransport->setControl(SI_PLAY_FORWARD);

    // The synth's start script runs as synth content; the user's own
    // start file stays trusted.
    std::string script;
    if (result == VFS_LOAD_OK && PLAYreadSynthText("startscript", script) &&
        myCommands)
        PLAYrunSynthScript(*myCommands, script);
    runCommand("cmdread -q \"$HOME/kelvo/start.cmd\"");
    // The failure is the last word on the status line: a start script's
    // own message must not hide it.
    if (!failure.empty())
        setStatus(failure.c_str());
    // A node the load's cooks left failing is said over the start script's
    // status, which comes back once the node cooks well. After a load
    // with a message of its own the message stays: the node's error, as
    // it repeats in the frames that follow, is taken as said.
    myLoading = loadingScope.before;
    bool errorSaid = false;
    bool warningSaid = false;
    if (!myLoading)
        if (OP_Node *failing = OP_Node::lookupNode(myLoadCookError))
            if (failing->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
                errorSaid = true;
                if (failure.empty())
                    showCookError(failing, true);
                else
                    myCookErrorNode = myLoadCookError;
            }
    // Without anything worse to say, the first node the load's cooks left
    // warning is named (a MIDI In whose file is missing gives dead
    // sliders, not a failure), as a load's own warning is, over the start
    // script's status. A node that warns no more is not.
    if (!myLoading && !errorSaid && failure.empty())
        if (OP_Node *warning = OP_Node::lookupNode(myLoadCookWarning))
            if (warning->getErrorManager().getSeverity() == UT_SEVERITY_WARNING) {
                warningSaid = true;
                setStatus(PLAYloadWarningText(statusName(synthName), warning).c_str());
            }
    myLoadCookError = -1;
    myLoadCookWarning = -1;
    // Hosted in a page the status line shows only while it says what went
    // wrong: a page has no menu bar to look at otherwise.
    if (!myLoading) {
        myLoadSaid = !failure.empty() || errorSaid || warningSaid;
        showHostedStatus(myLoadSaid);
    }

    // Announced without a source: the player's own handler runs "play -l".
    myLoopMode.setValue(1);
    myLoopMode.changed(nullptr);
    return result == VFS_LOAD_OK && loaded ? 1 : 0;
}

std::string PLAY_Application::statusName(const std::string &synthName) const
{
    // Hosted in a page the file is the browser's download, under a name of
    // the plug-in's making that tells the user nothing, and the page's
    // narrow status line would lose the reason after that long path.
    return myHosted ? std::string("the synth") : synthName;
}

int PLAY_Application::loadProject(const char *synthName, std::string *failure)
{
    if (myPanel)
        myPanel->closeAll();
    UTgetErrorManager()->clearErrors();
    // The new synth's drawing says its refusals anew, even those the last
    // one met.
    GRforgetDrawRefusals();
    if (!myProject)
        return 0;
    myProject->getErrorManager().clearErrors();

    int readAll = 0;
    int severity = PLAYloadSynthProject(*myProject, &readAll);
    if (severity > 0) {
        myProject->stealGlobalErrors();
        UT_String messages, errors;
        myProject->getErrorManager().getErrorMessages(messages);
        myProject->getErrorManager().getErrorMessages(errors, UT_SEVERITY_ERROR);
        const std::string name = synthName ? synthName : "";
        // Only fatal errors are written; an error (a missing project
        // member among them) stays in the project's error list.
        if (severity > UT_SEVERITY_ERROR)
            fprintf(stderr, "ERROR loading %s: %s \n\r",
                    UTprintableText(synthName, false).c_str(),
                    UTprintableText(messages.buffer(), true).c_str());
        // A project that loaded whatever its errors left plays: the
        // console names each node that did not load as stored.
        const std::vector<OP_LoadSkip> &skips = myProject->getLoadSkips();
        if (severity == UT_SEVERITY_ERROR && readAll && !skips.empty()) {
            std::string list;
            for (const OP_LoadSkip &s : skips) {
                list += (list.empty() ? "" : ", ") + s.node;
                if (!s.standIn.empty())
                    list += " (a " + s.standIn + " in its place)";
            }
            const int more = myProject->getLoadSkipCount() - int(skips.size());
            if (more > 0)
                list += " and " + std::to_string(more) + " more";
            fprintf(stderr, "Warning. Loaded %s without %s \n",
                    UTprintableText(name.c_str(), false).c_str(),
                    UTprintableText(list.c_str(), false).c_str());
        }
        if (failure)
            *failure = PLAYloadStatusText(statusName(name), severity, readAll, skips,
                                          myProject->getLoadSkipCount(),
                                          messages.buffer(), errors.buffer());
        return 0;
    }
    std::string track = synthName ? synthName : "";
    size_t dot = track.rfind('.');
    if (dot != std::string::npos)
        track.erase(dot);
    track += ".kvt";
    if (PLAYgetLaterParts().setTrackName)
        PLAYgetLaterParts().setTrackName(track.c_str());
    return 1;
}

OP_Node *PLAYchoosePanelNode(OP_Node *root, int hosted)
{
    std::string text;
    OP_Node *node = nullptr;
    if (hosted && PLAYreadSynthText("browserpanel", text))
        node = PLAYfindPanelNode(root, text);
    if (!node && PLAYreadSynthText("panel", text))
        node = PLAYfindPanelNode(root, text);
    return node;
}

std::string PLAYmissingPanelText(const std::string &synth, OP_Node *root, int hosted)
{
    std::string text;
    if (PLAYchoosePanelNode(root, hosted) || !PLAYreadSynthText("panel", text))
        return "";
    std::string path = firstLine(text);
    if (path.empty())
        return "";
    if (path.size() > 200)
        path = path.substr(0, UTfontCharStart(path, 200)) + "...";
    return "Loaded " + synth + ", but its panel " + path + " is not in it";
}

void PLAY_Application::choosePanel()
{
    OP_Node *node = PLAYchoosePanelNode(myProject.get(), myHosted);
    if (myPanel)
        myPanel->setPanelOp(node);
    // The window goes where the stored placement says, as at start.
    placeWindow();
}
