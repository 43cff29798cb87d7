#include "app/PLAY_Application.h"

#include "app/AP_PanelInterface.h"
#include "app/AP_Project.h"
#include "app/AP_Startup.h"
#include "input/UT_MidiManager.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Entry.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "si/SI_Look.h"
#include "si/SI_Playback.h"
#include "si/SI_WinPlacement.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_Process.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Window.h"
#include "util/UT_Clock.h"
#include "util/UT_FontText.h"
#include "util/UT_Console.h"
#include "util/UT_Error.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"
#include "util/UT_HookList.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Process.h"
#include "util/UT_String.h"
#include "clip/AU_AudioInput.h"
#include "clip/AU_Player.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ostream>
#include <sstream>
#include <string>

namespace {

const char *const theValueNames[] = {
    "AP_QuitRequested", "play1Open",   "AP_KeyboardHit", "vdCommand",
    "myKeyboardValue",  "myFilename",  "infoRequest",    "doubleBuffer",
    "fullScreen",       "fullScreenRes", "loopMode",     "hideCursor",
    "help.general",     "help.synth",  "lod.adjust",     nullptr};

#define PLAY_HANDLER(fn) static_cast<UI_EventMethod>(&PLAY_Application::fn)
const AP_ValueHandler theHandlers[] = {
    PLAY_HANDLER(onQuit),        PLAY_HANDLER(onWindowOpen),
    PLAY_HANDLER(onKey),         PLAY_HANDLER(onKey),
    PLAY_HANDLER(onKey),         PLAY_HANDLER(onFilename),
    PLAY_HANDLER(onInfoRequest), PLAY_HANDLER(onDoubleBuffer),
    PLAY_HANDLER(onFullScreen),  PLAY_HANDLER(onFullScreenRes),
    PLAY_HANDLER(onLoopMode),    PLAY_HANDLER(onHideCursor),
    PLAY_HANDLER(onHelpGeneral), PLAY_HANDLER(onHelpSynth),
    PLAY_HANDLER(onLod)};

const char *const theInfoNames[5] = {"infolabel.version", "infolabel.date",
                                     "infolabel.author", "infolabel.email",
                                     "infolabel.web"};

// Key and menu codes of the dialog.
enum PLAY_Code {
    PLAY_CODE_ESC = 27,
    PLAY_CODE_QUIT = 'q',
    PLAY_CODE_ALT_QUIT = AP_KEY_ALT + 'q',
    PLAY_CODE_OPEN = AP_KEY_ALT + 'o',
    PLAY_CODE_GALLERY = AP_KEY_ALT + 'w',
    PLAY_CODE_TRACK = AP_KEY_ALT + 't',
    PLAY_CODE_SNAP_ICON = AP_KEY_ALT + 'r',
    PLAY_CODE_SNAP = AP_KEY_ALT + 'v',
    PLAY_CODE_SNAP_WINDOW = AP_KEY_ALT + 'u',
    PLAY_CODE_MOVIE = 514,
    PLAY_CODE_SHOW_IMAGES = 516,
    PLAY_CODE_EXPLORE = 518,
    PLAY_CODE_AUDIO = AP_KEY_ALT + 'i',
    PLAY_CODE_PERFORMANCE = AP_KEY_ALT + 'y',
    PLAY_CODE_MIDI = 512,
    PLAY_CODE_PLACEMENT = 519,
    PLAY_CODE_FUNCTION = AP_KEY_FUNCTION
};
static_assert(PLAY_CODE_ALT_QUIT == 0x871, "Alt+q is the dialog's quit code");

const char *const theGalleryPage = "https://kelvo.example/gallery";
// The help pages travel with the program's resources.
const char *const theHelpPages[2] = {"help/quick_help.html",
                                     "help/user_guide.html"};

// The inert panel host: a feel that shows nothing.
class PLAY_InertPanel : public PLAY_PanelHost
{
public:
    PLAY_InertPanel() { myFeel.setStretch(1, 1); }
    UI_Feel *getGadget() override { return &myFeel; }
    void setPanelOp(OP_Node *) override {}

private:
    UI_Feel myFeel;
};

struct PLAY_State {
    PLAY_Application *player = nullptr;
    PLAY_PanelHostFactory panelFactory;
    PLAY_LaterParts later;
};

PLAY_State &playState()
{
    static PLAY_State s;
    return s;
}

void call(const std::function<void()> &fn)
{
    if (fn)
        fn();
}

// The command interpreter's event hook: while a script runs with refresh
// on, pending UI events are delivered between its commands, so that views
// cook and draw and a stop is heard.
void playProcessEvents(void *)
{
    if (UI_Queue *q = UI_Object::getQueue())
        q->processEvents(1);
}

// The most of the program's path the about window shows.
const size_t PLAY_MAX_LOCATION = 127;

// Display modes of the player window.
enum PLAY_BufferMode { PLAY_SINGLE_BUFFER = 1, PLAY_DOUBLE_BUFFER = 3 };

const PLAY_StatusColours theStatusColours[2] = {
    {{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}, // dark
    {{0.9f, 0.9f, 0.9f}, {0.3f, 0.3f, 0.3f}}, // light
};

UT_Color playRGB(const float c[3])
{
    return UT_Color(UT_Color::RGB, c[0], c[1], c[2]);
}

} // namespace

std::string PLAYquoteWord(const char *text)
{
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\' || *p == '`' || *p == '$')
            out += '\\';
        out += *p;
    }
    out += '"';
    return out;
}

bool PLAYisWebAddress(const char *address)
{
    if (!address)
        return false;
    for (const char *p = address; *p; ++p)
        if ((unsigned char)*p < 0x20 || *p == 0x7f)
            return false;
    for (const char *scheme : {"http://", "https://"})
        if (strncasecmp(address, scheme, strlen(scheme)) == 0 && address[strlen(scheme)])
            return true;
    return false;
}

const PLAY_StatusColours &PLAYstatusColours(int scheme)
{
    return theStatusColours[scheme ? 1 : 0];
}

namespace {

// The player window's plain look: it fills the window with its background,
// so the window's own draw paints that colour wherever no feel covers it
// (the area an emptied panel leaves, for one). A look that drew nothing
// would leave there whatever was drawn last.
class PLAY_WindowLook : public UI_Rectangle
{
public:
    using UI_Rectangle::UI_Rectangle;
    const char *className() const override { return "PLAY_WindowLook"; }
};

} // namespace

UI_Look *PLAYnewWindowLook()
{
    float rgb[3] = {0, 0, 0};
    if (!REgetPluginBgColor(rgb))
        rgb[0] = rgb[1] = rgb[2] = 0;
    auto *look = new PLAY_WindowLook(playRGB(rgb));
    look->setBorderStyle(0);
    return look;
}

void PLAYsetPanelHostFactory(PLAY_PanelHostFactory factory)
{
    playState().panelFactory = std::move(factory);
}

std::unique_ptr<PLAY_PanelHost> PLAYmakePanelHost(int kind)
{
    const PLAY_PanelHostFactory &factory = playState().panelFactory;
    return factory ? factory(kind) : nullptr;
}

PLAY_LaterParts &PLAYgetLaterParts()
{
    return playState().later;
}

void PLAYlistHooks(UT_HookList &list)
{
    const PLAY_State &s = playState();
    list.add("PLAYsetPanelHostFactory", true, !s.panelFactory,
             "the control-panel gadget fills the player's 3D area");
    const PLAY_LaterParts &l = s.later;
    struct Entry {
        const char *name;
        bool set;
        const char *until;
    } entries[] = {
        {"PLAYgetLaterParts(refreshSynthInfo)", bool(l.refreshSynthInfo),
         "synth information, logo and usage file"},
        {"PLAYgetLaterParts(checkVersion)", bool(l.checkVersion),
         "the synth version check"},
        {"PLAYgetLaterParts(synthLoaded)", bool(l.synthLoaded),
         "the panel application base"},
        {"PLAYgetLaterParts(createPanelApplication)",
         bool(l.createPanelApplication), "the audio panel"},
        {"PLAYgetLaterParts(openPerformanceMonitor)",
         bool(l.openPerformanceMonitor), "the performance monitor window"},
        {"PLAYgetLaterParts(createPerformanceMonitor)",
         bool(l.createPerformanceMonitor), "the performance monitor window"},
        {"PLAYgetLaterParts(openMidiMapper)", bool(l.openMidiMapper),
         "the MIDI device mapper window"},
        {"PLAYgetLaterParts(createMidiMapper)", bool(l.createMidiMapper),
         "the MIDI device mapper window"},
        {"PLAYgetLaterParts(snapshot)", bool(l.snapshot),
         "the snapshot window"},
        {"PLAYgetLaterParts(openMovieDialog)", bool(l.openMovieDialog),
         "the Create Movie dialog"},
        {"PLAYgetLaterParts(openPlacementDialog)",
         bool(l.openPlacementDialog), "the window placement dialog"},
        {"PLAYgetLaterParts(setFullScreen)", bool(l.setFullScreen),
         "full-screen mode"},
        {"PLAYgetLaterParts(buildResolutionMenu)",
         bool(l.buildResolutionMenu), "the full-screen resolution menu"},
        {"PLAYgetLaterParts(setTrackName)", bool(l.setTrackName),
         "track files"},
        {"PLAYgetLaterParts(openTrackDialog)", bool(l.openTrackDialog),
         "track files"},
        {"PLAYgetLaterParts(openFileChooser)", bool(l.openFileChooser),
         "the file chooser"},
        {"PLAYgetLaterParts(firstViewerChop)", bool(l.firstViewerChop),
         "the control-panel viewer gadget"},
        {"PLAYgetLaterParts(viewerHideCursor)", bool(l.viewerHideCursor),
         "the viewer panel operator's settings"},
        {"PLAYgetLaterParts(installSynthTypes)", bool(l.installSynthTypes),
         "the QEL-defined operator types"},
    };
    for (const Entry &e : entries)
        list.add(e.name, true, !e.set, e.until);
}

void PLAYresetState()
{
    playState().panelFactory = nullptr;
    playState().later = PLAY_LaterParts();
}

PLAY_Application *PLAY_Application::getPlayer()
{
    return playState().player;
}

PLAY_Application::PLAY_Application()
    : AP_Interface("Reelview Viewer", theValueNames, theHandlers)
{
    playState().player = this;
    installSignalHandlers();
}

// The desktop's opener ends at once when the document is missing or it
// finds no viewer for it (xdg-open's exit codes 1 to 4) and otherwise hands it to the viewer,
// often staying until the viewer ends. Its exit is looked at every
// 200 ms for 10 s; after that, or when the watch ends first, a background
// thread reaps it.
class PLAY_OpenerWatch : public UI_Object
{
public:
    PLAY_OpenerWatch(PLAY_Application *player, UI_Manager *manager, long pid,
                     const std::string &name)
        : myPlayer(player), myManager(manager), myPid(pid), myName(name)
    {
        arm();
    }
    ~PLAY_OpenerWatch() override
    {
        if (myManager)
            myManager->removeTimer(this);
        if (myPid > 0)
            SYSreapInBackground(myPid);
    }
    const char *className() const override { return "PLAY_OpenerWatch"; }

    void onTick(UI_Event *)
    {
        int code = 0;
        const int state = SYSpollProcess(myPid, &code);
        if (state == 0) {
            if (++myTicks < theTicks) {
                arm();
            } else {
                // Still running after 10 s: a viewer took it.
                SYSreapInBackground(myPid);
                myPid = -1;
            }
            return;
        }
        // Ended, or no longer a child of ours: either way the id is not
        // ours to wait for again (it may be given to another process).
        myPid = -1;
        // xdg-open ends with 2 when the document is not there (a movie
        // never recorded); its other failures mean no viewer took it.
        if (state > 0 && code != 0)
            myPlayer->setStatus((" Cannot show " + myName +
                                 (code == 2 ? ": there is no such file"
                                            : ": the desktop has no viewer for it") +
                                 " (xdg-open ended with " + std::to_string(code) + ")")
                                    .c_str());
    }

private:
    static constexpr int theTickMs = 200;
    static constexpr int theTicks = 50;
    void arm()
    {
        if (myManager)
            myManager->addTimer(this, theTickMs,
                                static_cast<UI_EventMethod>(&PLAY_OpenerWatch::onTick));
    }
    PLAY_Application *myPlayer;
    UI_Manager *myManager;
    long myPid;
    std::string myName;
    int myTicks = 0;
};

PLAY_Application::~PLAY_Application()
{
    if (myManager)
        myManager->removeTimer(this);
    myVersionAnswer.removeInterest(this);
    if (myFullScreen.getInt()) {
        myFullScreen.setValue(0);
        onFullScreen(nullptr);
    }
    // The logo's gadget outlives the look owned here.
    if (myLogoImage)
        myLogoImage->setLook(nullptr);
    unbindValues(myManager);
    myChoice.removeInterest(this);
    if (myErrorMessage && myManager &&
        myManager->findValue("UI_ErrorMessage", 0) == myErrorMessage)
        myErrorMessage->removeInterest(this);
    if (myPlacementApply && myManager &&
        myManager->findValue("wplacement.apply", 0) == myPlacementApply)
        myPlacementApply->removeInterest(this);
    if (myTransport)
        myTransport.reset();
    // Hosted in a page, the title row and the menu bar were taken out of
    // the window's tree, which owns them: they go back so that the tree
    // frees them with the rest of the dialog.
    if (myHosted) {
        auto *top = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.top"));
        auto *bar = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.menubar"));
        if (top && bar && !bar->getParentFeel())
            top->appendChild(bar);
        if (top && !top->getParentFeel())
            if (UI_Window *w = getWindow())
                w->appendChild(top);
    }
    // The dialog's gadgets outlive the looks and the line owned here.
    if (UI_Window *w = getWindow())
        if (w->getLook() == myWindowLook.get())
            w->setLook(nullptr);
    SI_WinPlacement &placement = SI_WinPlacement::getInstance();
    if (placement.getWindow() && placement.getWindow() == getWindow())
        placement.setWindow(nullptr);
    if (myLocationLine)
        if (UI_Feel *parent = myLocationLine->getParentFeel())
            parent->removeChild(myLocationLine.get());
    if (playState().player == this)
        playState().player = nullptr;
    if (myProject && APproject() == myProject.get()) {
        OPsetRootNetwork(nullptr);
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
    }
}

void PLAY_Application::registerValues()
{
    setValueSymbol("doubleBuffer", &myDoubleBuffer, 1);
    setValueSymbol("vdCommand", &myVdCommand, 1);
    setValueSymbol("title", &myTitle, 1);
    setValueSymbol("myKeyboardValue", &myKeyboardValue, 1);
    setValueSymbol("myFilename", &myFilename, 1);
    setValueSymbol("play1Open", &myPlay1Open, 1);
    setValueSymbol("play2Open", &myPlay2Open, 1);
    setValueSymbol("viewLogo", &myViewLogo, 1);
    setValueSymbol("fullScreen", &myFullScreen, 1);
    setValueSymbol("fullScreenRes", &myFullScreenRes, 1);
    setValueSymbol("loopMode", &myLoopMode, 1);
    setValueSymbol("hideCursor", &myHideCursor, 1);
    setValueSymbol("lod.adjust", &myLod, 1);
    setValueSymbol("PLAY.choice", &myChoice, 1);
    for (int i = 0; i < 5; ++i) {
        myInfo[i].setValue("");
        setValueSymbol(theInfoNames[i], &myInfo[i], 1);
    }
}

void PLAY_Application::initApplication(UI_Manager *manager, int argc,
                                       char **argv)
{
    myManager = manager;
    // The option -v takes two values (the first may be attached); they
    // are not used. The options are parsed as every command's are: they
    // end at the first word that is not one, so a later "-v" stays among
    // the files.
    CMD_Args words;
    words.setArgs(argc, argv);
    words.parse("v::");
    argc = words.argc();
    argv = words.argv();
    // From here the console window is not waited for at exit: the player
    // may end below (a project file handed on) with nothing left to read.
    UTsetConsoleWaitAtExit(0);

    // The project and its command interpreter.
    myProject = std::make_unique<OP_Director>(argc > 0 && argv[0]
                                                  ? UTbasename(argv[0]).c_str()
                                                  : "kelvoplayer");
    myProject->setFileName("untitled.kvn");
    OPsetRootNetwork(myProject.get());
    OPsetRootNode(myProject.get());
    myCommands = myProject->getCommandManager();
    OPsetRootManager(myCommands);
    myCommands->makeCurrent();
    if (manager)
        myCommands->setRefreshCallback(playProcessEvents, manager);

    // Project files go to the designer edition: one process with every
    // name, in order; the player ends when it does.
    std::vector<std::string> projects;
    for (int i = 1; i < argc; ++i) {
        size_t n = strlen(argv[i]);
        if (n > 4 && !strcmp(argv[i] + n - 4, ".kvn"))
            projects.push_back(argv[i]);
    }
    if (!projects.empty()) {
        std::vector<char *> cmd;
        static char designer[] = "kelvodesigner";
        cmd.push_back(designer);
        for (std::string &p : projects)
            cmd.push_back(&p[0]);
        cmd.push_back(nullptr);
        long pid = UTspawn(cmd.data(), 1, 0);
        if (pid < 0) {
            fprintf(stderr, "Cannot start the designer for the project "
                            "files.\n");
            UTexit(1);
        }
        UTwaitProcess(pid);
        UTexit(0);
    }

    registerValues();
    // The plain panel application, then the panel that replaces it.
    APgetPanelInterface();
    call(playState().later.createPanelApplication);

    // The transport: the global time value, and its real-time value shown
    // by the Options menu.
    myTime = manager ? manager->findValue("TIME", 1) : nullptr;
    myTransport = std::make_unique<SI_Playback>(myTime);
    myTransport->init(manager);
    if (UI_Value *rt = myTransport->getValueSymbol("realTimeFlag"))
        setValueSymbol("realTimeFlag", rt, 1);
    // Its control value is the process-wide "playbackControl" that the
    // panels' transport bars set and show: without it under that name in
    // the UI manager, a bar's Play and Stop would move a value of their own
    // and the synth would play on.
    if (manager)
        if (UI_Value *ctl = myTransport->getValueSymbol("playbackControl"))
            manager->setValueSymbol("playbackControl", ctl);

    // The control-panel area: the logo (no picture until the image look
    // exists) and the 3D area that holds the control panel.
    myLogoImage = std::make_unique<UI_Feel>();
    // The logo takes the 3D area's place whole: the switcher gives a page
    // that does not stretch only its own size, and a feel without a
    // picture yet has none.
    myLogoImage->setStretch(1, 1);
    setObjectSymbol("logoImage", myLogoImage.get(), 1);
    myGeoview = std::make_unique<UI_Feel>();
    myGeoview->setStretch(1, 1);
    setObjectSymbol("PLAY.geoview", myGeoview.get(), 1);
    if (playState().panelFactory)
        myPanel = playState().panelFactory(2);
    if (!myPanel)
        myPanel = std::make_unique<PLAY_InertPanel>();
    myGeoview->appendChild(myPanel->getGadget());

    if (!readUIFile("pre_player015/player_app.ui")) {
        UI_Manager::errorMessage(manager, UI_MESSAGE_FATAL, nullptr);
        return;
    }
    myDialogRead = 1;

    // Hosted in a browser page the page is the menu: no menu bar, no title.
    // The title row, without the menu bar, comes back only to say what
    // went wrong (showHostedStatus): without it a synth that cannot be
    // read leaves the page an empty window and says why on no screen.
    myHosted = REgetPluginHostWindow() != 0;
    if (myHosted)
        if (auto *top = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.top")))
            if (UI_Feel *parent = top->getParentFeel()) {
                if (auto *bar = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.menubar")))
                    if (bar->getParentFeel() == top)
                        top->removeChild(bar);
                parent->removeChild(top);
            }

    char programPath[4096];
    addLocationLine(SYSgetProgramPath(programPath, sizeof(programPath)) > 0
                        ? programPath
                        : (argc > 0 && argv[0] ? argv[0] : ""));

    // The window keeps its content apart from its menus until it opens
    // again below; its background is black, or the page's colour.
    auto *window = getWindow();
    auto *bigScreen = dynamic_cast<UI_Feel *>(getObjectSymbol("big_screen"));
    if (window && bigScreen)
        window->removeChild(bigScreen);
    if (window) {
        myWindowLook.reset(PLAYnewWindowLook());
        window->setLook(myWindowLook.get());
    }

    // The performance monitor window is made now, hidden: it gives the
    // monitor the current frame and takes its reports before it is opened.
    call(playState().later.createPerformanceMonitor);
    // A fresh MIDI manager replaces whatever was installed before the
    // player started, then the MIDI device mapper is made on it. The
    // mapper's window is hidden until the user opens it: its rows are
    // built once the first frame is drawn, before any input is handled.
    // So does a fresh audio input device with the default settings: the
    // one Audio In operators record through.
    UTsetAudioDevice(new AU_AudioInput(0, 0));
    UTsetMidiManager(new UT_MidiManager);
    if (UI_Queue *q = manager ? UI_Object::getQueue() : nullptr)
        q->runAfterFirstFrame(playState().later.createMidiMapper);
    else
        call(playState().later.createMidiMapper);
    myChoice.addInterest(this, PLAY_HANDLER(onChoice));
    // The interface's errors (a dialog that could not be read, a field that
    // refused its text) go to the manager's message value: the status line
    // shows them, so they reach the window without a box that would stop
    // the player once for every error a synth's panels raise.
    if (manager) {
        myErrorMessage = manager->findValue("UI_ErrorMessage", 1);
        if (myErrorMessage)
            myErrorMessage->addInterest(this, PLAY_HANDLER(onErrorMessage));
    }
    PLAYinstallCommands(myCommands);

    // The player's long operations echo their status and offer no
    // interrupt dialog.
    // (The process-wide holder owns it and deletes the start-up one.)
    auto *interrupt = new UT_Interrupt("pre_player015");
    interrupt->setEnabled(0, 1);
    UTsetInterrupt(interrupt);

    // Menu entries whose parts are not there yet stay disabled.
    const struct {
        const char *name;
        int on;
    } entries[] = {{"show_images.button", 1},   {"load_track.button", 1},
                   {"edit_images.button", 0},   {"save_track.button", 0},
                   {"save_track_as.button", 0}, {"videooption.button", 0}};
    for (const auto &e : entries)
        if (auto *feel = dynamic_cast<UI_Feel *>(getObjectSymbol(e.name)))
            feel->enable(e.on);

    call(playState().later.buildResolutionMenu);

    if (window) {
        window->setOpen(0);
        if (bigScreen)
            window->appendChild(bigScreen);
        applyDoubleBuffer();
        // Placed before it opens: the window maps once, at its size.
        placeWindow();
    }

    // The first load announces loop mode and the choice: the handlers must
    // hear it (start-up binds again after this, which changes nothing).
    bindValues(manager);
    buildSynthList(argc, argv);
    placeWindow();
    pointAtLeftHalf();
    SI_WinPlacement::getInstance().setWindow(window);
    if (manager) {
        manager->addTimer(this, 5000, PLAY_HANDLER(onLogoTimer));
        myPlacementApply = manager->findValue("wplacement.apply", 1);
        if (myPlacementApply)
            myPlacementApply->addInterest(this, PLAY_HANDLER(onPlacementApplied));
    }
}

void PLAY_Application::onPlacementApplied(UI_Event *)
{
    // Saved first: the placement is read back from the stored settings,
    // whichever of the two handlers of Apply runs first.
    SI_WinPlacement::getInstance().save();
    placeWindow();
}

UI_Window *PLAY_Application::getWindow()
{
    return dynamic_cast<UI_Window *>(getObjectSymbol("PLAY.Window"));
}

void PLAY_Application::setDisplayMode(int mode)
{
    UI_Window *win = getWindow();
    if (win && win->getType() != mode)
        win->setType(mode);
}

void PLAY_Application::addLocationLine(const char *programPath)
{
    auto *list = dynamic_cast<UI_Feel *>(getObjectSymbol("about.list"));
    if (!list)
        return;
    std::string line = "Location: ";
    line += std::string(programPath ? programPath : "")
                .substr(0, PLAY_MAX_LOCATION);
    // A plain text line like the dialog's own lines.
    myLocationLook.reset(SIgetLook(SI_LOOK_PLAIN_LABEL, line.c_str()));
    if (!myLocationLook)
        myLocationLook =
            std::make_unique<UI_Text>(line.c_str(), UI_JUSTIFY_LEFT);
    myLocationLine = std::make_unique<UI_Feel>(myLocationLook.get());
    list->appendChild(myLocationLine.get());
    // The window takes the size of its grown content: its old size held
    // only the lines of the dialog.
    if (auto *about = dynamic_cast<UI_Feel *>(getObjectSymbol("about.window"))) {
        about->setSize(0, 0);
        about->relayout();
    }
}

// The pointer starts in the middle of the screen's left half.
void PLAY_Application::pointAtLeftHalf()
{
    RE_OGLRender *r = UI_Object::getRenderer();
    if (!r || !myManager)
        return;
    float rect[4];
    SI_WinPlacement::getInstance().computePlacement(
        &rect[0], &rect[1], &rect[2], &rect[3], 0, 1, SI_PLACE_LEFT_HALF, 1);
    UI_DeviceState state;
    state.x = int16_t(rect[0] + rect[2] * 0.5f);
    state.y = int16_t(rect[1] + rect[3] * 0.5f);
    UI_Manager::setDeviceState(&state, 1);
}

void PLAY_Application::stopAudio()
{
    if (myTransport)
        myTransport->getPlayers().setStateAll(AU_STATE_STOPPED);
}

void PLAY_Application::quit()
{
    // The desktop's display mode comes back before the program ends.
    if (myFullScreen.getInt()) {
        myFullScreen.setValue(0);
        onFullScreen(nullptr);
    }
    stopAudio();
    UI_Manager::quit(1);
}

void PLAY_Application::placeWindow()
{
    auto *win = dynamic_cast<UI_Window *>(getObjectSymbol("PLAY.Window"));
    if (!win)
        return;
    RE_OGLRender *r = UI_Object::getRenderer();
    SI_WinPlacement &place = SI_WinPlacement::getInstance();
    float ppu = r ? float(UIpixelsPerUnit(r)) : 1.0f;
    if (ppu <= 0)
        ppu = 1;
    // A maximised window covers the screen; the other modes leave room
    // for the window manager's frame. Hosted in a page the window fills
    // the host window: the placement answers the work area the render
    // recorded, which is the host's client rectangle, never the screen.
    float x = 0, y = 0, w = 0, h = 0;
    const int maximised = !myHosted && place.wantsMaximized();
    if (!maximised)
        place.computePlacement(&x, &y, &w, &h, 0, myHosted ? 0 : 1, -1, 1);
    if (maximised && r) {
        x = 0;
        y = 0;
        w = float(r->getScreenWidth());
        h = float(r->getScreenHeight());
    }
    // A size the desktop gave the open window (the user resized it while
    // the first synth loaded) is the user's: the placement keeps it, with
    // the window's top edge where the placement puts it.
    int desktopW = 0, desktopH = 0;
    if (w > 0 && h > 0 && win->isOpen() && win->getDesktopSize(&desktopW, &desktopH)) {
        w = float(desktopW);
        h = float(desktopH);
    }
    if (w > 0 && h > 0) {
        // The placement counts y down from the top of the screen, as the
        // -winplace flag and the placement dialog give it; the window's
        // own position counts up from the bottom.
        const float screenH = r ? float(UIscreenHeight(r)) : y + h;
        win->setPosition(x / ppu, (screenH - (y + h)) / ppu);
        win->setSize(w / ppu, h / ppu);
    }
    win->setOpen(1);
}

void PLAY_Application::runCommand(const char *line)
{
    if (myCommands && line)
        myCommands->execute(line);
}

void PLAY_Application::showImages()
{
    if (!myCommands)
        return;
    // What the command says goes to the console as before and, since a
    // user who chose the menu entry looks at the window, to the status
    // line too.
    // Records collected before (a viewer's prompt) are not the command's:
    // they go to the console first.
    myCommands->reportPendingErrors();
    std::ostringstream said;
    std::ostream *console = myCommands->setErrorStream(&said);
    runCommand("controlpanel -o /ch/mixer/images");
    myCommands->setErrorStream(console);
    std::string text = said.str();
    if (console)
        *console << text << std::flush;
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (!text.empty())
        setStatus((" Show Images (/ch/mixer/images): " + text).c_str());
}

void PLAY_Application::runSynthCommand(const char *line)
{
    if (!myCommands || !line)
        return;
    CMD_TrustScope trust(*myCommands, CMD_SYNTH);
    myCommands->execute(line);
}

// ----------------------------------------------------------------------
// Value handlers.

void PLAY_Application::onQuit(UI_Event *)
{
    quit();
}

void PLAY_Application::onWindowOpen(UI_Event *)
{
    if (myPlay1Open.getInt() == 0 && myFullScreen.getInt() == 0)
        quit();
}

void PLAY_Application::onKey(UI_Event *e)
{
    if (!e || !e->value)
        return;
    keyCommand(e->value->getInt(), e->state.modifiers);
}

void PLAY_Application::keyCommand(int code, int modifiers)
{
    if (myHosted)
        return;
    PLAY_LaterParts &later = playState().later;
    if (code & PLAY_CODE_FUNCTION) {
        const char *prefix = (modifiers & UI_MOD_SHIFT)  ? "S"
                             : (modifiers & UI_MOD_CTRL) ? "C"
                             : (modifiers & UI_MOD_ALT)  ? "A"
                                                         : "";
        char line[32];
        snprintf(line, sizeof(line), "%sF%d", prefix, (code & 0x1FF) + 1);
        runCommand(line);
        return;
    }
    switch (code) {
    case PLAY_CODE_ESC:
        // Announced without a source so that the player's own handler
        // hears it too.
        myFullScreen.setValue(myFullScreen.getInt() ? 0 : 1);
        myFullScreen.changed(nullptr);
        break;
    case PLAY_CODE_QUIT:
    case PLAY_CODE_ALT_QUIT:
        quit();
        break;
    case PLAY_CODE_OPEN:
        openSynthDialog();
        break;
    case PLAY_CODE_GALLERY:
        runCommand((std::string("viewfile ") + theGalleryPage).c_str());
        break;
    case PLAY_CODE_TRACK:
        call(later.openTrackDialog);
        break;
    case PLAY_CODE_SNAP_ICON:
        if (later.snapshot)
            later.snapshot(1);
        break;
    case PLAY_CODE_SNAP:
        if (later.snapshot)
            later.snapshot(0);
        break;
    case PLAY_CODE_SNAP_WINDOW:
        if (later.snapshot)
            later.snapshot(2);
        break;
    case PLAY_CODE_MOVIE:
        call(later.openMovieDialog);
        break;
    case PLAY_CODE_SHOW_IMAGES:
        showImages();
        break;
    case PLAY_CODE_EXPLORE: {
        // The desktop's file browser on the current folder, through the same
        // opener as the documents, so a missing opener is said in the window.
        char cwd[512];
        if (UTgetCwd(cwd, sizeof(cwd)))
            PLAYviewDocument(cwd);
        else
            setStatus(" Cannot explore the current folder: its name is unknown");
        break;
    }
    case PLAY_CODE_AUDIO:
        // The current panel application opens, whichever is installed.
        APgetPanelInterface()->setOpen(1);
        break;
    case PLAY_CODE_PERFORMANCE:
        call(later.openPerformanceMonitor);
        break;
    case PLAY_CODE_MIDI:
        call(later.openMidiMapper);
        break;
    case PLAY_CODE_PLACEMENT:
        call(later.openPlacementDialog);
        break;
    default:
        break;
    }
}

void PLAY_Application::onFilename(UI_Event *)
{
    const char *text = myFilename.getString();
    if (text && *text) {
        // An entry of the list as it stands is taken as it is: "setup.kvs"
        // names the synth stored in the program, not a file of the current
        // folder.
        int index = -1;
        for (size_t i = 0; i < mySynths.size() && index < 0; ++i)
            if (mySynths[i] == text)
                index = int(i);
        if (index < 0)
            index = addSynth(text, 1);
        if (index >= 0) {
            myFilename.setValue(mySynths[size_t(index)].c_str());
            myChoice.setValue(index);
            myChoice.changed(this);
            refreshSynthMenu();
        }
    }
    loadSynth();
}

void PLAY_Application::onErrorMessage(UI_Event *)
{
    // Errors only: notes and warnings stay on the error stream, so they do
    // not cover what the status line says of the synth.
    const char *line = myErrorMessage ? myErrorMessage->getString() : nullptr;
    if (!line || (strncmp(line, "ERROR: ", 7) != 0 &&
                  strncmp(line, "FATAL ERROR: ", 13) != 0))
        return;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    setStatus(text.c_str());
}

void PLAY_Application::onChoice(UI_Event *)
{
    int index = myChoice.getInt();
    if (index < 0 || index >= int(mySynths.size()))
        return;
    const char *current = myFilename.getString();
    if (mySynths[size_t(index)] != (current ? current : "")) {
        myFilename.setValue(mySynths[size_t(index)].c_str());
        myFilename.changed(nullptr); // its handler loads

    }
}

void PLAY_Application::onInfoRequest(UI_Event *e)
{
    if (!e || !e->value || e->value->getInt() != 4)
        return;
    const char *site = myInfo[4].getString();
    if (!PLAYisWebAddress(site)) {
        setStatus((std::string(" The synth's website ") + (site ? site : "") +
                   " is not a web address (http or https): it is not opened")
                      .c_str());
        return;
    }
    runCommand(("viewfile " + PLAYquoteWord(site)).c_str());
}

void PLAY_Application::applyDoubleBuffer()
{
    setDisplayMode(myDoubleBuffer.getInt() ? PLAY_DOUBLE_BUFFER
                                           : PLAY_SINGLE_BUFFER);
}

void PLAY_Application::onDoubleBuffer(UI_Event *e)
{
    applyDoubleBuffer();
    if (e)
        if (UI_Window *w = getWindow())
            w->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

void PLAY_Application::onFullScreen(UI_Event *)
{
    if (playState().later.setFullScreen)
        playState().later.setFullScreen(myFullScreen.getInt());
}

void PLAY_Application::onLoopMode(UI_Event *)
{
    runCommand(myLoopMode.getInt() ? "play -l" : "play -1");
}

void PLAY_Application::onHideCursor(UI_Event *)
{
    OP_Node *node = getFullScreenPanelOp();
    if (!node)
        return;
    UT_String path;
    node->getFullPath(path);
    std::string line = "opparm " + PLAYquoteWord(path.buffer()) + " hidecursor ( " +
                       (myHideCursor.getInt() ? "on" : "off") + " ) ";
    runCommand(line.c_str());
}

OP_Node *PLAY_Application::getFullScreenPanelOp()
{
    std::string text;
    if (PLAYreadSynthText("fspanel", text))
        if (OP_Node *node = PLAYfindPanelNode(myProject.get(), text))
            return node;
    const auto &first = playState().later.firstViewerChop;
    return first ? first() : nullptr;
}

void PLAY_Application::syncHideCursor()
{
    OP_Node *node = getFullScreenPanelOp();
    const auto &query = playState().later.viewerHideCursor;
    if (!node || !query)
        return;
    int hide = query(node);
    if (hide < 0 || hide == myHideCursor.getInt())
        return;
    myHideCursor.setValue(hide);
    myHideCursor.changed(this);
}

void PLAY_Application::onHelpGeneral(UI_Event *e)
{
    int which = e && e->value ? e->value->getInt() : -1;
    if (which != 0 && which != 1)
        return;
    // The page as a file the desktop's viewer can read: the resource file
    // itself, or a copy of the program's archived one.
    UT_String file;
    char found[UT_PATH_BUFSIZE];
    if (UTfindPathFile(theHelpPages[which], found))
        file.assign(found);
    else if (!vfsGetArchive(0)->extractToFile(theHelpPages[which], file))
        file.assign("");
    if (!file.buffer() || !*file.buffer()) {
        setStatus((std::string(" The help page ") + theHelpPages[which] +
                   " is missing from the player's resources")
                      .c_str());
        return;
    }
    std::string quoted;
    for (const char *c = file.buffer(); *c; ++c) {
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    runCommand(("viewfile \"" + quoted + "\"").c_str());
}

void PLAY_Application::onHelpSynth(UI_Event *)
{
    showUsage(1);
}

void PLAY_Application::onLod(UI_Event *)
{
    if (myPanel)
        myPanel->valueHint(myLod.getFloat());
}

void PLAY_Application::onLogoTimer(UI_Event *)
{
    if (myViewLogo.getInt()) {
        myViewLogo.setValue(0);
        myViewLogo.changed(this);
    }
}

void PLAYviewDocument(const char *what)
{
    const std::string name = what ? what : "";
    PLAY_Application *player = PLAY_Application::getPlayer();
    auto say = [&](const std::string &text) {
        fprintf(stderr, "%s\n", UTprintableText(text.c_str() + 1, false).c_str());
        if (player)
            player->setStatus(text.c_str());
    };
    // The desktop's opener, a process of its own from an argument vector
    // (never a shell), started and never waited for.
    if (SYSfindProgram("xdg-open").empty()) {
        say(" Cannot show " + name +
            ": no program to open documents (xdg-open) is installed");
        return;
    }
    std::string file = name;
    char opener[] = "xdg-open";
    char *argv[] = {opener, &file[0], nullptr};
    SYS_SpawnOptions opts;
    opts.stdinFd = SYS_STREAM_NULL;
    opts.stdoutFd = SYS_STREAM_NULL;
    opts.stderrFd = SYS_STREAM_NULL;
    opts.detached = true;
    const long pid = SYSspawn(argv, opts);
    if (pid <= 0) {
        say(" Cannot show " + name + ": xdg-open could not be started");
        return;
    }
    if (!player) {
        SYSreapInBackground(pid);
        return;
    }
    player->setStatus((" Showing " + name + " with the desktop's viewer").c_str());
    player->watchOpener(pid, name);
}

void PLAY_Application::watchOpener(long pid, const std::string &name)
{
    myOpenerWatch = std::make_unique<PLAY_OpenerWatch>(this, myManager, pid, name);
}

void PLAYshowViewError(const char *text)
{
    if (PLAY_Application *player = PLAY_Application::getPlayer())
        player->setStatus(text);
}

namespace {

// The most of a cook error's text the status line shows: a synth's node
// names and its errors' arguments are its own, of any length.
const size_t theMaxCookErrorText = 1000;

} // namespace

std::string PLAYcookErrorText(OP_Node *node, int severity)
{
    UT_String path;
    node->getFullPath(path);
    std::string text = path.buffer() ? path.buffer() : "";
    text += ": ";
    const size_t start = text.size();
    UT_ErrorManager &errors = node->getErrorManager();
    for (int i = 0; i < errors.getNumErrors(); i++) {
        const UT_Error *record = errors.getError(i);
        if (!record || record->getSeverity() < severity)
            continue;
        UT_String message;
        record->getMessage(message, 0, 0);
        if (text.size() > start)
            text += "; ";
        // One line: a message's own line ends (and every other control)
        // become blanks.
        text += UTprintableText(message.buffer(), false);
        while (text.size() > start && text.back() == ' ')
            text.pop_back();
        if (text.size() > theMaxCookErrorText)
            break;
    }
    text = UTprintableText(text.c_str(), false);
    if (text.size() > theMaxCookErrorText) {
        // Cut at the start of a character, and said to go on.
        text.resize(UTfontCharStart(text, theMaxCookErrorText));
        text += "...";
    }
    return text;
}

void PLAYshowCookError(OP_Node *node, bool changed)
{
    if (PLAY_Application *player = PLAY_Application::getPlayer())
        player->showCookError(node, changed);
}

void PLAY_Application::showCookError(OP_Node *node, bool changed)
{
    if (!node)
        return;
    const int id = node->getUniqueId();
    if (myLoading) {
        // Said when the load ends (loadSynth): the errors, or else the
        // first node that warned.
        const int severity = node->getErrorManager().getSeverity();
        if (severity >= UT_SEVERITY_ERROR) {
            OP_Node *pending = OP_Node::lookupNode(myLoadCookError);
            if (!pending ||
                pending->getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
                myLoadCookError = id;
        } else if (severity == UT_SEVERITY_WARNING && myLoadCookWarning < 0) {
            myLoadCookWarning = id;
        }
        return;
    }
    const bool shownNow = !myCookErrorLine.empty() &&
                          myCookErrorLine == myTitle.getString();
    if (node->getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // The errors went: the line they covered comes back, unless the
        // synth has said something since.
        if (id != myCookErrorNode)
            return;
        myCookErrorNode = -1;
        myCookErrorLine.clear();
        if (shownNow) {
            showStatusLine(myCoveredStatus.c_str());
            showHostedStatus(myLoadSaid);
        }
        return;
    }
    // The same errors again (every frame): shown once.
    if (id == myCookErrorNode && !changed)
        return;
    // Another node's errors wait while those shown last: two nodes that
    // fail every frame would otherwise take turns on the line.
    if (id != myCookErrorNode && myCookErrorNode >= 0) {
        OP_Node *shown = OP_Node::lookupNode(myCookErrorNode);
        if (shown && shown->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            return;
    }
    char clock[64];
    UTgetClockText(clock, sizeof(clock), "%r", nullptr);
    const std::string line = std::string(clock) + ": " + PLAYcookErrorText(node);
    if (!shownNow)
        myCoveredStatus = myTitle.getString();
    myCookErrorNode = id;
    myCookErrorLine = line;
    showStatusLine(line.c_str());
    showHostedStatus(true);
}

void PLAY_Application::setStatus(const char *text)
{
    // The time of day as the utility library writes it (H:MM:SS), then
    // the text.
    char clock[64];
    UTgetClockText(clock, sizeof(clock), "%r", nullptr);
    std::string line = std::string(clock) + ": " + (text ? text : "");
    // At most 1099 bytes, cut before a whole character.
    if (line.size() > 1099)
        line.resize(UTfontCharStart(line, 1099));
    showStatusLine(line.c_str());
}

void PLAY_Application::showStatusLine(const char *line)
{
    // A status line is one line of printable text: every control
    // character a text brings (line ends, tabs, escapes) becomes a blank.
    const std::string shown = UTprintableText(line, false);
    myTitle.setValue(shown.c_str());
    myStatusScheme = !myStatusScheme;
    const PLAY_StatusColours &c = PLAYstatusColours(myStatusScheme);
    if (auto *feel = dynamic_cast<UI_Feel *>(getObjectSymbol("titletext")))
        if (UI_Look *look = feel->getLook()) {
            look->setBackground(playRGB(c.background));
            look->setForeground(playRGB(c.text));
        }
    redrawTitle();
    myTitle.changed(this);
}

void PLAY_Application::showHostedStatus(bool show)
{
    if (!myHosted)
        return;
    auto *top = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.top"));
    UI_Window *window = getWindow();
    if (!top || !window)
        return;
    if (show == (top->getParentFeel() == window))
        return;
    if (show) {
        window->appendChild(top);
        window->moveChildToFirst(top);
    } else {
        window->removeChild(top);
    }
    window->requestRedraw(UI_REDRAW_QUEUE);
}

void PLAY_Application::redrawTitle()
{
    if (auto *feel = dynamic_cast<UI_Feel *>(getObjectSymbol("titletext")))
        feel->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

void PLAY_Application::openSynthDialog()
{
    if (playState().later.openFileChooser)
        playState().later.openFileChooser(&myFilename);
    else
        // Until a file chooser exists the user is told so, not left
        // wondering.
        setStatus("Open Synth File: not available");
}
