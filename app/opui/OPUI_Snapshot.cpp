#include "app/opui/OPUI_Snapshot.h"

#include "app/AP_DialogValues.h"
#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "panels/GAD_PlayerView.h"
#include "si/SI_ViewerMenu.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "util/UT_HelpBrowser.h"
#include "util/UT_FontText.h"
#include "viewer/DM_SavePic.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

const char *const theSnapVariable = "_KELVO_DEFAULT_SNAPSHOT";

const char *const theSnapValueNames[] = {
    "sp.accept",        "sp.cancel",         "sp.picmenu",
    "sp.ipicmenu",      "sp.viewermenu",     "sp.specifyres",
    "sp.specifyviewer", "sp.dostartindex",   "sp.autoincrement",
    "sp.help",          nullptr};

const AP_ValueHandler theSnapHandlers[] = {
    APhandler(&OPUI_Snapshot::onAccept),
    APhandler(&OPUI_Snapshot::onCancel),
    APhandler(&OPUI_Snapshot::onFileType),
    APhandler(&OPUI_Snapshot::onIconFileType),
    APhandler(&OPUI_Snapshot::onViewerChosen),
    APhandler(&OPUI_Snapshot::onResolutionSwitch),
    APhandler(&OPUI_Snapshot::onViewerSwitch),
    APhandler(&OPUI_Snapshot::onNumberingSwitch),
    APhandler(&OPUI_Snapshot::onNumberingSwitch),
    APhandler(&OPUI_Snapshot::onHelp),
};
static_assert(sizeof(theSnapHandlers) / sizeof(*theSnapHandlers) ==
                  sizeof(theSnapValueNames) / sizeof(*theSnapValueNames) - 1,
              "one handler per bound value name");

// The keys of the settings text and the value each sets.
struct SnapSettingKey {
    const char *key;
    const char *value;
};
const SnapSettingKey theSnapKeys[] = {
    {"path", "sp.pathname"},       {"ipath", "sp.ipathname"},
    {"specifyviewer", "sp.specifyviewer"},
    {"viewer", "sp.viewername"},   {"autoinc", "sp.autoincrement"},
    {"startindex", "sp.startindex"},
    {"specifyres", "sp.specifyres"}, {"resx", "sp.resx"},
    {"resy", "sp.resy"},           {"iresx", "sp.iresx"},
    {"iresy", "sp.iresy"},
};

// A word of the settings text: quoted when it holds a blank, a quote or a
// backslash, so that it comes back whole.
std::string snapSettingWord(const char *text)
{
    const std::string s = text ? text : "";
    if (s.empty() || s.find_first_of(" \t\n\r\"\\") != std::string::npos)
        return OPUIquoteSetting(s);
    return s;
}

// The number at the start of a setting, 0 for none, held within an int.
int settingInt(const std::string &text)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

OPUI_Snapshot *theSnapshot = nullptr;


} // namespace

void OPUIsplitSettings(const char *text, std::vector<std::string> &words)
{
    words.clear();
    const char *p = text ? text : "";
    while (*p && int(words.size()) < OPUI_SNAPSHOT_MAX_WORDS) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p)
            break;
        std::string word;
        bool quoted = false;
        for (; *p; ++p) {
            if (!quoted && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
                break;
            if (*p == '"') {
                quoted = !quoted;
            } else if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) {
                word += p[1];
                ++p;
            } else {
                word += *p;
            }
        }
        words.push_back(word);
    }
}

std::string OPUIquoteSetting(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

OPUI_Snapshot::OPUI_Snapshot()
    : AP_Interface("OPUI_Snapshot", theSnapValueNames, theSnapHandlers)
{
    initApplication(UI_Object::getManager(), 0, nullptr);
    bindValues(UI_Object::getManager());
    loadSettings();
}

OPUI_Snapshot::~OPUI_Snapshot()
{
    unbindValues(UI_Object::getManager());
    // The dialog's gadgets go before the values they show.
    releaseAll();
}

void OPUI_Snapshot::initApplication(UI_Manager *manager, int, char **)
{
    if (myInitialised)
        return;
    myInitialised = 1;
    myPicMenu.reset(new DM_SavePicMenu);
    myIconPicMenu.reset(new DM_SavePicMenu);
    myViewerMenu.reset(new SI_ViewerMenuValue);
    setValueSymbol("sp.picmenu", myPicMenu.get(), 1);
    setValueSymbol("sp.ipicmenu", myIconPicMenu.get(), 1);
    setValueSymbol("sp.viewermenu", myViewerMenu.get(), 1);
    setValueSymbol("sp.open", &myOpen, 1);
    setValueSymbol("sp.pathname", &myPath, 1);
    setValueSymbol("sp.ipathname", &myIconPath, 1);
    setValueSymbol("sp.specifyviewer", &mySpecifyViewer, 1);
    setValueSymbol("sp.viewername", &myViewerName, 1);
    setValueSymbol("sp.autoincrement", &myAutoIncrement, 1);
    setValueSymbol("sp.specifyres", &mySpecifyRes, 1);
    setValueSymbol("sp.resx", &myResX, 1);
    setValueSymbol("sp.resy", &myResY, 1);
    setValueSymbol("sp.iresx", &myIconResX, 1);
    setValueSymbol("sp.iresy", &myIconResY, 1);
    setValueSymbol("sp.startindex", &myStartIndex, 1);
    setValueSymbol("sp.accept", &myAccept, 1);
    setValueSymbol("sp.cancel", &myCancel, 1);
    setValueSymbol("sp.dostartindex", &myDoStartIndex, 1);
    setValueSymbol("sp.help", &myHelp, 1);
    if (!readUIFile("Operators015/OPUI_Snapshot.ui"))
        UI_Manager::errorMessage(manager, UI_MESSAGE_FATAL, "%s",
                                 "Cannot read Operators015/OPUI_Snapshot.ui");
    onResolutionSwitch(nullptr);
    onViewerSwitch(nullptr);
    onNumberingSwitch(nullptr);
}

std::string OPUI_Snapshot::buildCommand(int second) const
{
    std::string line = "snapshot";
    char buf[64];
    if (second) {
        std::snprintf(buf, sizeof(buf), " -r %d %d", myIconResX.getInt(),
                      myIconResY.getInt());
        line += buf;
    } else if (mySpecifyRes.getInt()) {
        std::snprintf(buf, sizeof(buf), " -r %d %d", myResX.getInt(),
                      myResY.getInt());
        line += buf;
    }
    const char *viewer = myViewerName.getString();
    if (mySpecifyViewer.getInt() && viewer && *viewer)
        line += " -v " + APcommandWord(viewer);
    const char *path = (second ? myIconPath : myPath).getString();
    // "$PROJECT" names the synth's folder: the snapshot is named after the
    // synth itself, and never a bare hidden ".jpg" when no name is known.
    if (path && *path)
        line += " -f " +
                APcommandWord(APsynthNamedPath(APcommands(), path, "snapshot").c_str());
    if (!second && myAutoIncrement.getInt()) {
        std::snprintf(buf, sizeof(buf), " -i -s %d", myStartIndex.getInt());
        line += buf;
    }
    return line;
}

void OPUI_Snapshot::takeSnapshot(int second)
{
    CMD_Manager *cmd = APcommands();
    if (!cmd)
        return;
    const std::string line = buildCommand(second);
    // A view the user did not name is the first player view's: without
    // one there is nothing to save.
    const char *viewer = myViewerName.getString();
    const bool named = mySpecifyViewer.getInt() && viewer && *viewer;
    const bool noView = !named && !GADviewerChop();
    // What the command reports goes to the error stream as always, and its
    // first line to the status line too: a menu entry that saved nothing
    // tells the user why in the window.
    // Records the program collected before (a viewer's prompt, a cook's
    // warning) are not this snapshot's: they go out first, where they go
    // after any command.
    cmd->reportPendingErrors();
    std::ostringstream errors;
    std::ostream *was = cmd->setErrorStream(&errors);
    if (mySynthSettings) {
        CMD_TrustScope trust(*cmd, CMD_SYNTH);
        cmd->execute(line.c_str());
    } else {
        cmd->execute(line.c_str());
    }
    cmd->setErrorStream(was);
    const std::string text = errors.str();
    if (text.empty())
        return;
    if (was)
        *was << text << std::flush;
    std::string why = text.substr(0, text.find('\n'));
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back())))
        why.pop_back();
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.front())))
        why.erase(0, 1);
    if (noView)
        why = "this synth shows no viewer to save";
    if (why.size() > 200)
        why = why.substr(0, UTfontCharStart(why, 200)) + "...";
    // The report quotes synth content (the names the synth gave): the
    // line runs at the user's trust, so it goes as literal text, its "$"
    // words left unexpanded (expanded they would read the user's own
    // variables and environment into it).
    cmd->execute(("status " + PLAYquoteWord(("Snapshot: " + why).c_str())).c_str());
}

std::string OPUI_Snapshot::settingsText() const
{
    char buf[256];
    std::string text = "path:" + OPUIquoteSetting(myPath.getString() ? myPath.getString() : "");
    text += " ipath:" + OPUIquoteSetting(myIconPath.getString() ? myIconPath.getString() : "");
    std::snprintf(buf, sizeof(buf), " specifyviewer:%d viewer:", mySpecifyViewer.getInt());
    text += buf;
    text += snapSettingWord(myViewerName.getString());
    std::snprintf(buf, sizeof(buf),
                  " autoinc:%d startindex:%d specifyres:%d resx:%d resy:%d "
                  "iresx:%d iresy:%d",
                  myAutoIncrement.getInt(), myStartIndex.getInt(),
                  mySpecifyRes.getInt(), myResX.getInt(), myResY.getInt(),
                  myIconResX.getInt(), myIconResY.getInt());
    text += buf;
    return text;
}

void OPUI_Snapshot::storeSettings()
{
    const std::string text = settingsText();
    if (CMD_Manager *cmd = APcommands()) {
        // The window's own settings: written at the program's trust, so
        // the variable reaches the environment of later commands.
        CMD_TrustScope trust(*cmd, CMD_TRUSTED);
        cmd->setVariable(theSnapVariable, text.c_str(), 0);
        // The user accepted them: what a synth wrote before is replaced.
        cmd->getGlobals(CMD_SYNTH).remove(theSnapVariable);
    }
    myStoredText = text;
    mySynthSettings = 0;
}

void OPUI_Snapshot::loadSettings()
{
    CMD_Manager *cmd = APcommands();
    // A synth's scripts write the settings among its own variables; the
    // window's own are the user's.
    const char *value = cmd ? cmd->getSynthVariable(theSnapVariable) : nullptr;
    if (!value && cmd)
        if (CMD_Variable *var = cmd->findVariable(theSnapVariable))
            value = var->value.c_str();
    if (!value) {
        storeSettings();
        return;
    }
    const std::string text = value;
    if (text != myStoredText)
        mySynthSettings = 1;
    applySettings(text.c_str());
}

void OPUI_Snapshot::applySettings(const char *text)
{
    std::vector<std::string> words;
    OPUIsplitSettings(text, words);
    for (const std::string &word : words) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = word.substr(0, colon);
        const std::string rest = word.substr(colon + 1);
        const SnapSettingKey *found = nullptr;
        for (const SnapSettingKey &k : theSnapKeys)
            if (key == k.key)
                found = &k;
        if (!found) {
            std::fprintf(stderr, "OPUI_Snapshot. Unrecognized token %s:%s \n",
                         key.c_str(), rest.c_str());
            continue;
        }
        UI_Value *v = getValueSymbol(found->value, 0);
        if (!v)
            continue;
        if (v->getType() == UI_Value::STRING)
            v->setValue(rest.c_str());
        else
            v->setValue(settingInt(rest));
    }
    // Every setting is announced. The buttons, the open state and the
    // menus are not: announcing them runs their handlers, and accept
    // would store (and so trust) settings a synth wrote, help would open
    // the browser at every load, and a file-type menu would put its own
    // extension on the path just read.
    std::vector<std::string> names;
    std::vector<UI_Value *> values;
    listValues(names, values);
    for (UI_Value *v : values)
        if (v && v != &myAccept && v != &myCancel && v != &myHelp &&
            v != &myOpen && v != myPicMenu.get() && v != myIconPicMenu.get() &&
            v != myViewerMenu.get())
            // Without a source: the switches' handlers here run too.
            v->changed(nullptr, 1);
}

void OPUI_Snapshot::open(int state)
{
    if (state)
        loadSettings();
    myOpen.setValue(state);
    myOpen.changed(this, 1);
}

void OPUI_Snapshot::onAccept(UI_Event *)
{
    storeSettings();
    myOpen.setValue(0);
    myOpen.changed(this, 1);
}

void OPUI_Snapshot::onCancel(UI_Event *)
{
    // The edits are kept as well: cancel only closes.
    onAccept(nullptr);
}

void OPUI_Snapshot::onFileType(UI_Event *)
{
    APpathFromTypeMenu(myPath, *myPicMenu, this);
}

void OPUI_Snapshot::onIconFileType(UI_Event *)
{
    APpathFromTypeMenu(myIconPath, *myIconPicMenu, this);
}

void OPUI_Snapshot::onViewerChosen(UI_Event *)
{
    APviewerFromMenu(myViewerName, *myViewerMenu, this);
}

void OPUI_Snapshot::onResolutionSwitch(UI_Event *)
{
    APenableWith(mySpecifyRes, {&myResX, &myResY});
}

void OPUI_Snapshot::onViewerSwitch(UI_Event *)
{
    APenableWith(mySpecifyViewer, {&myViewerName});
}

void OPUI_Snapshot::onNumberingSwitch(UI_Event *)
{
    APenableWith(myAutoIncrement, {&myStartIndex});
}

void OPUI_Snapshot::onHelp(UI_Event *)
{
    if (UT_HelpBrowser *help = UTgetHelpBrowser())
        help->showDialogHelp("save_snapshot");
}

OPUI_Snapshot *OPUIgetSnapshot()
{
    if (!theSnapshot)
        theSnapshot = new OPUI_Snapshot;
    return theSnapshot;
}

void OPUIreleaseSnapshot()
{
    OPUI_Snapshot *s = theSnapshot;
    theSnapshot = nullptr;
    delete s;
}

void OPUIinstallSnapshot()
{
    PLAYgetLaterParts().snapshot = [](int mode) {
        OPUI_Snapshot *s = OPUIgetSnapshot();
        if (mode == 2)
            s->open(1);
        else
            s->takeSnapshot(mode == 1);
    };
}
