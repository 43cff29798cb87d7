// The player: the application object that opens synths. Its initialisation
// makes the project and its command interpreter, the playback transport and
// the control-panel area, reads its dialog "pre_player015/player_app.ui",
// installs its commands, builds the list of synths and loads the first;
// after that everything it does follows changes of its named values.
#pragma once

#include "app/AP_Interface.h"
#include "util/UT_ErrorSeverity.h"
#include "ui/UI_Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMD_Args;
class CMD_Manager;
class OP_Director;
class OP_Node;
struct OP_LoadSkip;
class SI_Playback;
class UI_Feel;
class UI_Look;
class UI_Manager;
class UI_Window;
class VFS_Archive;

// The control panel that fills "PLAY.geoview": the control-panel gadget
// plugs in here (PLAYsetPanelHostFactory). The default host is inert: a
// plain feel that shows nothing and ignores the panel operator.
class PLAY_OpenerWatch;
class PLAY_PanelHost
{
public:
    virtual ~PLAY_PanelHost() = default;
    // The gadget appended to "PLAY.geoview"; owned by the host.
    virtual UI_Feel *getGadget() = 0;
    // The panel operator to show (null: none).
    virtual void setPanelOp(OP_Node *node) = 0;
    // The level-of-detail factor of the Options menu.
    virtual void valueHint(float) {}
    // Closes every open control panel (before a project loads).
    virtual void closeAll() {}
};
// kind: 2 for the player's panel, 4 for the full-screen panel.
typedef std::function<std::unique_ptr<PLAY_PanelHost>(int kind)>
    PLAY_PanelHostFactory;
void PLAYsetPanelHostFactory(PLAY_PanelHostFactory factory);
// A panel host of the kind from the installed factory (null without one).
std::unique_ptr<PLAY_PanelHost> PLAYmakePanelHost(int kind);

// What initialisation and loading reach in parts that come later. Each
// entry does nothing until its part fills it; PLAYgetLaterParts() is the
// one place they are set.
struct PLAY_LaterParts {
    // Synth information labels, usage file and logo (after a load), and
    // the version check.
    std::function<void()> refreshSynthInfo;
    std::function<void()> checkVersion;
    // The panel application told that a synth was loaded.
    std::function<void()> synthLoaded;
    // Makes the panel application during initialisation, in place of the
    // plain one: every synth load reaches it from the first, before its
    // window was ever opened.
    std::function<void()> createPanelApplication;
    // Utility windows: performance monitor, MIDI device mapper, snapshot
    // (mode 0 first settings, 1 icon, 2 the window), movie dialog, window
    // placement dialog.
    std::function<void()> openPerformanceMonitor;
    // Makes the performance monitor window during initialisation: it
    // follows the frames and takes the monitor's reports from then on.
    std::function<void()> createPerformanceMonitor;
    std::function<void()> openMidiMapper;
    // Makes the MIDI device mapper during initialisation: it keeps the
    // beat position from then on, open or not.
    std::function<void()> createMidiMapper;
    std::function<void(int mode)> snapshot;
    std::function<void()> openMovieDialog;
    std::function<void()> openPlacementDialog;
    // Full screen: entering or leaving (1/0), the resolution menu.
    std::function<void(int on)> setFullScreen;
    std::function<void()> buildResolutionMenu;
    // Track files: the default name after a load, the load dialog.
    std::function<void(const char *defaultName)> setTrackName;
    std::function<void()> openTrackDialog;
    // The open-synth file chooser; it writes the chosen path into the
    // value it is given.
    std::function<void(UI_Value *target)> openFileChooser;
    // The channel operator of the first control-panel viewer: the
    // full-screen panel's operator when the synth names none.
    std::function<OP_Node *()> firstViewerChop;
    // The hide-cursor setting of a node's viewer settings; -1 when the
    // node shows no viewer.
    std::function<int(OP_Node *)> viewerHideCursor;
    // Makes the operator types the mounted synth defines by QEL functions
    // (before its project loads, so that its nodes find them).
    std::function<void()> installSynthTypes;
};
PLAY_LaterParts &PLAYgetLaterParts();

// The one-shot timer of the logo: starts (ms > 0) or removes (ms <= 0) the
// target's pending timer.
typedef void (*PLAY_TimerFn)(UI_Object *target, int ms,
                             UI_EventMethod handler);

class PLAY_Application : public AP_Interface
{
public:
    PLAY_Application();
    ~PLAY_Application() override;

    void initApplication(UI_Manager *manager, int argc, char **argv) override;

    // The one player of the process (null before it is made).
    static PLAY_Application *getPlayer();

    // Synth list and loading.
    int addSynth(const char *path, int normalise);
    void scanSynthFolder(const char *folder, int depth);
    void buildSynthList(int argc, char **argv);
    // Lays the synth menu out again after entries were added.
    void refreshSynthMenu();
    int loadSynth();
    // Marks the load of a list entry as asked for by synth content (the
    // "loadkvs" of a start script): such loads chain onto the load that
    // ran the content, a few at most, never back to a synth of the chain.
    void noteContentLoad(const std::string &entry) { myContentLoad = entry; }
    // The most loads synth content may chain onto one load. Synths whose
    // start scripts load one another (a loads b, b loads a) would otherwise
    // load for ever, and the player would never show one of them.
    static const int MAX_CHAINED_LOADS = 4;
    // With failure, what went wrong is written there when loading fails.
    int loadProject(const char *synthName, std::string *failure = nullptr);
    void choosePanel();
    void syncHideCursor();
    void openSynthDialog();
    // The panel operator of full-screen mode: the node the synth's
    // "fspanel" member names, else the first control-panel viewer's.
    OP_Node *getFullScreenPanelOp();
    const std::vector<std::string> &getSynths() const { return mySynths; }
    // The folder searched beside the program (default: the program's).
    void setProgramFolder(const std::string &folder)
    {
        myProgramFolder = folder;
    }

    // The status line (the "status" command).
    void setStatus(const char *text);
    const char *getStatusText() const { return myTitle.getString(); }
    int getStatusScheme() const { return myStatusScheme; }
    // A cook that left errors on node (the cook error handler): the status
    // line shows the node's path and their text, once while they repeat,
    // and one node's at a time; the text it showed before comes back when
    // the node cooks without them. What a load's cooks leave is said as
    // the load ends, unless it failed.
    void showCookError(OP_Node *node, bool changed);

    // The main window "PLAY.Window" (null before the dialog is read) and its
    // display mode: double-buffered (3) or single (1).
    UI_Window *getWindow();
    void setDisplayMode(int mode);
    // The display mode that doubleBuffer asks for: 3 on, 1 off.
    void applyDoubleBuffer();
    // Stops every audio player of the transport (before a load, at quit).
    void stopAudio();
    void quit();

    // Runs a command line at the program's own trust, or at the synth's.
    void runCommand(const char *line);
    // File: Show Images...: the images panel, or why not on the status
    // line.
    void showImages();
    void runSynthCommand(const char *line);

    OP_Director *getProject() const { return myProject.get(); }
    CMD_Manager *getCommands() const { return myCommands; }
    SI_Playback *getTransport() const { return myTransport.get(); }
    UI_Value &choiceValue() { return myChoice; }
    UI_Value &loopModeValue() { return myLoopMode; }
    UI_Value &doubleBufferValue() { return myDoubleBuffer; }
    UI_Value &filenameValue() { return myFilename; }
    UI_Value &hideCursorValue() { return myHideCursor; }
    PLAY_PanelHost *getPanel() const { return myPanel.get(); }
    int isHosted() const { return myHosted; }

    // Handlers of the bound values.
    void onQuit(UI_Event *e);
    void onWindowOpen(UI_Event *e);
    void onKey(UI_Event *e);
    void onFilename(UI_Event *e);
    void onInfoRequest(UI_Event *e);
    void onDoubleBuffer(UI_Event *e);
    void onFullScreen(UI_Event *e);
    void onFullScreenRes(UI_Event *e);
    void onLoopMode(UI_Event *e);
    void onHideCursor(UI_Event *e);
    void onHelpGeneral(UI_Event *e);
    void onHelpSynth(UI_Event *e);
    void onLod(UI_Event *e);
    void onChoice(UI_Event *e);
    void onLogoTimer(UI_Event *e);
    // The placement dialog's Apply: the window goes where it now says.
    void onPlacementApplied(UI_Event *e);
    void onErrorMessage(UI_Event *e);

    // The key and menu command of a code (see the dialog's menus).
    void keyCommand(int code, int modifiers);

    // Synth information (PLAY_SynthInfo.cpp): the usage document (shown
    // with show set; 1 when the synth names one), the logo (1 when its
    // picture loaded), the title and Help entries, and the version check.
    int showUsage(int show);
    int showLogo();
    void hideLogo(UI_Event *e);
    // The logo's timer: the UI manager's unless one is given (null puts
    // the manager's back).
    void setLogoTimer(PLAY_TimerFn fn) { myLogoTimer = fn; }
    void updateInfo(int hasUsage, int hasLogo);
    void checkVersion();
    void onVersionAnswer(UI_Event *e);
    UI_Value &titleValue() { return myTitle; }
    UI_Value &viewLogoValue() { return myViewLogo; }
    UI_Value &infoValue(int i) { return myInfo[i]; }
    UI_Value &versionAnswerValue() { return myVersionAnswer; }
    UI_Feel *getLogoGadget() const { return myLogoImage.get(); }
    // The version warning while one was shown (null before).
    UI_Window *getVersionBox() const { return myVersionBox.get(); }

    // Full screen (PLAY_FullScreen.cpp): entering (1) or leaving (0), and
    // the resolution menu built once during initialisation.
    void setFullScreen(int on);
    void buildResolutionMenu();
    UI_Value &fullScreenValue() { return myFullScreen; }
    UI_Value &fullScreenResValue() { return myFullScreenRes; }
    PLAY_PanelHost *getFullScreenPanel() const
    {
        return myFullScreenPanel.get();
    }
    // Follows the desktop's opener started for name (process pid) until it
    // ends: one that fails turns the status line's word that the document
    // shows into why it does not. A later opener replaces the watch.
    void watchOpener(long pid, const std::string &name);

private:
    // Puts a whole line (clock included) on the status line.
    void showStatusLine(const char *line);
    // Hosted in a page, shows the title row (the status line) or takes it
    // away again: it is there only while the status line says what went
    // wrong with the synth (its load, or a node that fails to cook).
    void showHostedStatus(bool show);
    // How the status line names the synth being loaded: its file, or
    // "the synth" when hosted in a page.
    std::string statusName(const std::string &synthName) const;
    // Asks the title gadget to draw the title value again: it shows the
    // value through its look, and a change of the value alone leaves the
    // text it drew last.
    void redrawTitle();
    void registerValues();
    void placeWindow();
    void addLocationLine(const char *programPath);
    void pointAtLeftHalf();

    UI_Manager *myManager = nullptr;
    std::unique_ptr<PLAY_OpenerWatch> myOpenerWatch;
    UI_Value myDoubleBuffer{0};
    UI_Value myVdCommand;
    UI_Value myTitle{""};
    UI_Value myKeyboardValue;
    UI_Value myFilename{""};
    UI_Value myPlay1Open;
    UI_Value myPlay2Open;
    UI_Value myViewLogo{0};
    UI_Value myFullScreen{0};
    UI_Value myFullScreenRes{0};
    UI_Value myLoopMode{1};
    UI_Value myHideCursor{0};
    UI_Value myLod{1};
    UI_Value myChoice{0};
    UI_Value myInfo[5];
    // The placement dialog's Apply value, followed while the player lives.
    UI_Value *myPlacementApply = nullptr;
    UI_Value *myErrorMessage = nullptr;
    UI_Value *myTime = nullptr;
    std::unique_ptr<OP_Director> myProject;
    CMD_Manager *myCommands = nullptr;
    std::unique_ptr<SI_Playback> myTransport;
    std::unique_ptr<UI_Feel> myGeoview;
    std::unique_ptr<UI_Feel> myLogoImage;
    std::unique_ptr<PLAY_PanelHost> myPanel;
    // The full-screen panel, made on first use.
    std::unique_ptr<PLAY_PanelHost> myFullScreenPanel;
    // The window's plain background look and the about window's location
    // line, owned here.
    std::unique_ptr<UI_Look> myWindowLook;
    std::unique_ptr<UI_Look> myLocationLook;
    std::unique_ptr<UI_Feel> myLocationLine;
    std::vector<std::string> mySynths;
    // The entries of the running chain of loads, the one a user chose
    // first, and the entry synth content last asked to load.
    std::vector<std::string> myLoadChain;
    std::string myContentLoad;
    // Whether the chain allows loading this entry: a refused load says why
    // and puts the choice back on the synth that stays loaded.
    bool admitLoad(int index);
    std::vector<int> myLogoShown;
    // The usage document extracted last: the scratch folder, synth and
    // member it came from, and its file.
    std::string myUsageKey, myUsagePath;
    PLAY_TimerFn myLogoTimer = nullptr;
    // The logo's picture look, and the version warning with its answer.
    std::unique_ptr<UI_Look> myLogoLook;
    UI_Value myVersionAnswer{-1};
    std::unique_ptr<UI_Window> myVersionBox;
    int mySynthCount = 0;
    std::string myProgramFolder;
    int myHosted = 0;
    int myStatusScheme = 0;
    int myDialogRead = 0;
    // The node whose cook error the status line was given (-1: none), the
    // line it showed, the line it covered, whether a load is running, the
    // node whose errors its cooks left and the first node its cooks left
    // warning.
    int myCookErrorNode = -1;
    int myLoadCookError = -1;
    int myLoadCookWarning = -1;
    std::string myCookErrorLine;
    std::string myCoveredStatus;
    bool myLoading = false;
    // The last load said what went wrong or warned on the status line.
    bool myLoadSaid = false;
    // A switch of the screen is running; a change of the full-screen value
    // arrived during it and waits for it to end.
    bool mySwitchingScreen = false;
    bool myScreenChangeWaiting = false;
    void switchScreen(int on);
};

// Loads the project member "kvs" of the mounted synth into the project
// (its content runs at the synth's trust); answers the worst severity, an
// error when the member is missing. readAll, when given, tells whether
// the member was read to its end (a project whose errors left the rest of
// it loaded).
int PLAYloadSynthProject(OP_Director &project, int *readAll = nullptr);
// The status line after a synth's project loaded with messages: severity
// and the messages of the load, whether it read the whole project, and the
// nodes that did not load as stored (the project root's load skips, of
// which there were skipCount). A project read to its end loaded whatever
// its errors left: the line says it loaded, without which nodes, and why.
// A load whose worst record is a message (a view's prompt, say) has
// nothing to say: the answer is empty, and a warning is named by the first
// warning record, whatever messages came before it.
std::string PLAYloadStatusText(const std::string &synth, int severity, int readAll,
                               const std::vector<OP_LoadSkip> &skips,
                               int skipCount, const char *messages,
                               const char *errorMessages);
// What the status line says after the reason a synth could not be opened
// (a VFS_LOAD_* code) or its project read (the project's messages).
const char *PLAYmountFailureText(int code);
// Opens a document or web address with the desktop's viewer; the status
// line says what happened (the "viewfile" command of the player).
void PLAYviewDocument(const char *what);
// A view's pick or draw errors (a surface the synth's budget refused) on
// the player's status line: the time, a colon and a blank, then their
// text, as a viewer's own status line shows them.
void PLAYshowViewError(const char *text);
// The player's cook error handler (PLAY_Application::showCookError).
void PLAYshowCookError(OP_Node *node, bool changed);
// What the status line says of the errors a cook left on node: its path, a
// colon and a blank, then the texts of its records of severity at least
// severity (its errors, or with a warning severity its warnings) on one
// line, joined by "; ".
std::string PLAYcookErrorText(OP_Node *node, int severity = UT_SEVERITY_ERROR);
std::string PLAYloadFailureText(const char *messages);
// Reads a member of the mounted synth (never the program's own) as text,
// at most limit bytes of it (1 MiB by default). 1 when the member exists.
int PLAYreadSynthText(const char *name, std::string &out,
                      size_t limit = size_t(1) << 20);
// The node a synth's panel member names (its first line), or null.
OP_Node *PLAYfindPanelNode(OP_Node *root, const std::string &memberText);
// The control panel's node: hosted in a page, the node the synth's
// "browserpanel" member names; else, or when it names none, the node of
// its "panel" member. Null when neither names a node.
OP_Node *PLAYchoosePanelNode(OP_Node *root, int hosted);
// What the status line says of a synth whose "panel" member names a node
// its project does not hold (the window would stay empty and silent):
// "Loaded <synth>, but its panel <path> is not in it"; empty when the
// panel is found or the synth names none.
std::string PLAYmissingPanelText(const std::string &synth, OP_Node *root, int hosted);
// What the status line says of a synth whose load left node warning
// (nothing worse said): "Loaded <synth>, with a warning: " and the node's
// path and warnings as PLAYcookErrorText gives them.
std::string PLAYloadWarningText(const std::string &synth, OP_Node *node);
// Runs a synth's script text line by line at the synth's trust under one
// budget; quit or exit, or the budget used up, end it.
void PLAYrunSynthScript(CMD_Manager &commands, const std::string &text);

// Makes the utility layer's event links real: on a named pipe or a TCP
// connection, through the UI's byte generators.
void PLAYinstallEventLinks();

// A word for a command line: double quotes, with the characters the
// command language treats inside them escaped; read back as the same text.
std::string PLAYquoteWord(const char *text);

// An address a synth gives (its website, the link of a song in its music
// list) opens in the desktop's viewer only as a web page: "http://" or
// "https://" (either case) and no control character. Anything else (a
// file of the disk, another scheme) could start a program the synth put in
// its scratch folder; the status line says why nothing opens.
bool PLAYisWebAddress(const char *address);

// Installs the player's twelve commands on the manager.
void PLAYinstallCommands(CMD_Manager *manager);

// The process-wide state of the player family back to its start (tests).
void PLAYresetState();

// Lists the player's hooks: the panel host factory and each entry of the
// later parts, inert while empty.
class UT_HookList;
void PLAYlistHooks(UT_HookList &list);

// The plain look of the player's window: a black background, or the page
// colour the browser passed when the player is hosted.
UI_Look *PLAYnewWindowLook();

// The status line's colour schemes: scheme 1 is light, 0 dark.
struct PLAY_StatusColours {
    float background[3];
    float text[3];
};
const PLAY_StatusColours &PLAYstatusColours(int scheme);
