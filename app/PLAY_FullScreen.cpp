#include "app/PLAY_FullScreen.h"

#include "app/PLAY_Application.h"
#include "chop/CHOP_Node.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Button.h"
#include "si/SI_Look.h"
#include "render/RE_Window.h"
#include "ui/NT_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"
#include "util/UT_ShellIntegration.h"
#include "util/UT_String.h"

#include <cstdio>
#include <cstdlib>
#include <string>

const char *const PLAY_REGISTRY_COMPANY = UT_REGISTRY_COMPANY;
const char *const PLAY_REGISTRY_PRODUCT = UT_REGISTRY_PLAYER;
const char *const PLAY_FULLSCREEN_VALUE = "fullScreenRes";

namespace {

// The stored text is read into a buffer of this size.
const int PLAY_STORED_MODE_SIZE = 32;

std::vector<PLAY_DisplayMode> &displayModes()
{
    static std::vector<PLAY_DisplayMode> modes;
    return modes;
}

int withinCap(const PLAY_DisplayMode &m)
{
    return m.width <= PLAY_FULLSCREEN_MAX_WIDTH &&
           m.height <= PLAY_FULLSCREEN_MAX_HEIGHT;
}

void storeMode(const PLAY_DisplayMode &mode)
{
    UTsetMachineRegistryString(PLAY_REGISTRY_COMPANY, PLAY_REGISTRY_PRODUCT,
                               PLAY_FULLSCREEN_VALUE,
                               PLAYmodeText(mode).c_str());
}

} // namespace

int PLAYmodeSelectable(const PLAY_DisplayMode &mode)
{
    return withinCap(mode);
}

std::string PLAYmodeText(const PLAY_DisplayMode &mode)
{
    char text[PLAY_STORED_MODE_SIZE];
    snprintf(text, sizeof(text), "%d %d %d", mode.width, mode.height,
             mode.depth);
    return text;
}

int PLAYchooseFullScreenMode(const std::vector<PLAY_DisplayMode> &modes,
                             const char *stored, int *defaultIndex)
{
    PLAY_DisplayMode want{PLAY_FULLSCREEN_MAX_WIDTH,
                          PLAY_FULLSCREEN_MAX_HEIGHT, 32};
    PLAY_DisplayMode read;
    if (stored && sscanf(stored, "%d %d %d", &read.width, &read.height,
                         &read.depth) == 3)
        want = read;
    int best = -1, def = -1;
    for (int i = 0; i < int(modes.size()); ++i) {
        const PLAY_DisplayMode &m = modes[size_t(i)];
        if (m.width <= want.width && m.height <= want.height &&
            (m.depth <= want.depth || best < 0))
            best = i;
        if (withinCap(m) && (m.depth <= 32 || def < 0))
            def = i;
    }
    if (defaultIndex)
        *defaultIndex = def;
    if (def < 0) {
        // Nothing within the cap: the smallest listed mode, not index -1.
        int smallest = -1;
        for (int i = 0; i < int(modes.size()); ++i) {
            const PLAY_DisplayMode &m = modes[size_t(i)];
            if (smallest < 0 ||
                double(m.width) * m.height <
                    double(modes[size_t(smallest)].width) *
                        modes[size_t(smallest)].height)
                smallest = i;
        }
        return smallest;
    }
    return best < 0 ? def : (best < def ? best : def);
}

PLAY_DisplayMode PLAYcappedMode(const std::vector<PLAY_DisplayMode> &modes,
                                int index)
{
    if (index < 0 || index >= int(modes.size()))
        return PLAY_DisplayMode();
    const PLAY_DisplayMode &m = modes[size_t(index)];
    if (withinCap(m))
        return m;
    for (const PLAY_DisplayMode &other : modes)
        if (withinCap(other))
            return PLAY_DisplayMode{PLAY_FULLSCREEN_MAX_WIDTH,
                                    PLAY_FULLSCREEN_MAX_HEIGHT, 32};
    // A display with no mode within the cap cannot switch to 800 x 600:
    // the listed mode is used rather than one the switch would refuse.
    return m;
}

const std::vector<PLAY_DisplayMode> &PLAYgetDisplayModes()
{
    return displayModes();
}

void PLAY_Application::buildResolutionMenu()
{
    std::vector<PLAY_DisplayMode> &modes = displayModes();
    modes.clear();
    RE_OGLRender *r = UI_Object::getRenderer();
    int *w = nullptr, *h = nullptr, *d = nullptr;
    const int count = r ? r->listDisplayModes(&w, &h, &d) : 0;
    for (int i = 0; i < count && w && h && d; ++i)
        modes.push_back(PLAY_DisplayMode{w[i], h[i], d[i]});
    free(w);
    free(h);
    free(d);

    if (auto *menu = dynamic_cast<UI_Feel *>(getObjectSymbol("PLAY.fullresmenu"))) {
        for (const PLAY_DisplayMode &m : modes) {
            char label[64];
            snprintf(label, sizeof(label), "%d %d (%d)", m.width, m.height,
                     m.depth);
            // The menu owns its entries.
            auto *item = new SI_Button(label, UI_BUTTON_SET,
                                       SI_LOOK_RADIO_MENU, 0.0f, 0.0f);
            item->setStretch(1, 0);
            // Modes over 800 x 600 are listed but cannot be chosen; a display
            // that lists none within (one that cannot switch) still has its
            // mode chosen below, shown checked and disabled.
            item->enable(PLAYmodeSelectable(m));
            menu->appendChild(item);
        }
        menu->setSize(0, 0);
        menu->setLayoutValid(0);
    }

    char stored[PLAY_STORED_MODE_SIZE] = "";
    const int found = UTgetMachineRegistryString(
        PLAY_REGISTRY_COMPANY, PLAY_REGISTRY_PRODUCT, PLAY_FULLSCREEN_VALUE,
        stored, sizeof(stored), nullptr);
    const int index =
        PLAYchooseFullScreenMode(modes, found ? stored : nullptr, nullptr);
    myFullScreenRes.setValue(index);
    myFullScreenRes.changed(this);
    // Stored again only when it changed: every start would otherwise
    // rewrite (and flush to disk) the same text.
    if (index >= 0) {
        const PLAY_DisplayMode chosen = PLAYcappedMode(modes, index);
        if (!found || PLAYmodeText(chosen) != stored)
            storeMode(chosen);
    }
}

void PLAY_Application::onFullScreenRes(UI_Event *)
{
    const int index = myFullScreenRes.getInt();
    if (index >= 0 && index < int(displayModes().size()))
        storeMode(PLAYcappedMode(displayModes(), index));
}

void PLAY_Application::setFullScreen(int on)
{
    // A switch delivers the window system's events while it runs: a change
    // of the value among them (Esc held down repeats) waits until the
    // switch has ended, then the value as it stands is applied. Started
    // inside the running switch it would undo half of it (the player's
    // window closed again after it was given back), and every further
    // repeat would nest one switch deeper.
    if (mySwitchingScreen) {
        myScreenChangeWaiting = true;
        return;
    }
    mySwitchingScreen = true;
    int applied = on ? 1 : 0;
    switchScreen(applied);
    while (myScreenChangeWaiting) {
        myScreenChangeWaiting = false;
        const int want = myFullScreen.getInt() ? 1 : 0;
        if (want != applied) {
            applied = want;
            switchScreen(applied);
        }
    }
    mySwitchingScreen = false;
}

void PLAY_Application::switchScreen(int on)
{
    RE_OGLRender *r = UI_Object::getRenderer();
    UI_Window *window = getWindow();
    if (!on) {
        // Leaving asks for no panel node: one removed while the screen was
        // taken must not keep the display switched and the window closed.
        if (myFullScreenPanel)
            myFullScreenPanel->setPanelOp(nullptr);
        if (r)
            r->setDisplayMode(0, 0, 0);
        if (window) {
            // The window's open value says open before the window opens:
            // its announcement that the window closed may still be on its
            // way (the screen taken a moment ago), and would close the
            // window again as it arrives.
            if (UI_Value *open = window->getValue())
                open->setValue(1);
            window->setOpen(1);
                    // The window is made anew over everything: the dialogs that
            // stayed open come back above it.
            if (auto *nt = dynamic_cast<NT_Window *>(window)) {
                if (!nt->getRenderWindow())
                    if (UI_Queue *q = UI_Object::getQueue())
                        q->processEvents(1);
                nt->raiseOthersAbove();
                        }
        }
        return;
    }
    OP_Node *chop = getFullScreenPanelOp();
    if (!chop)
        return;
    // The synth names the node: one that is no control panel would leave a
    // full screen with nothing drawn on it. The player's window stays.
    const auto *panel = dynamic_cast<CHOP_Node *>(chop);
    if (!panel || !panel->isPanelChop()) {
        UT_String path;
        chop->getFullPath(path);
        const std::string text = std::string("Full screen refused: ") +
                                 (path.buffer() ? path.buffer() : "") +
                                 " is not a control panel";
        std::fprintf(stderr, "%s\n", text.c_str());
        setStatus(text.c_str());
        return;
    }
    const PLAY_DisplayMode mode =
        PLAYcappedMode(displayModes(), myFullScreenRes.getInt());
    // The player's window goes first; the panel then takes the screen. Its
    // open value says closed at once, for the same reason as on leaving.
    if (window) {
        if (UI_Value *open = window->getValue())
            open->setValue(0);
        window->setOpen(0);
    }
    if (myFullScreenPanel)
        myFullScreenPanel->setPanelOp(nullptr);
    if (r) {
        r->setDisplayMode(0, 0, 0);
        if (mode.width > 0 && mode.height > 0)
            r->setDisplayMode(mode.width, mode.height, mode.depth);
    }
    if (!myFullScreenPanel)
        myFullScreenPanel = PLAYmakePanelHost(4);
    if (!myFullScreenPanel) {
        // No panel to show: the desktop and the player's window come back
        // rather than leaving an empty screen.
        if (r)
            r->setDisplayMode(0, 0, 0);
        if (window)
            window->setOpen(1);
        return;
    }
    myFullScreenPanel->setPanelOp(chop);
    // Keys of the panel's window (Esc among them) reach the player's key
    // commands, and the window takes the keyboard from the player's.
    if (UI_Feel *gadget = myFullScreenPanel->getGadget()) {
        gadget->setKeyValue(&myKeyboardValue);
        // The panel's borderless window is shown and raised here, over
        // everything.
        if (auto *w = dynamic_cast<NT_Window *>(gadget)) {
            // The window opens as its open value's change is delivered.
            if (!w->getRenderWindow())
                if (UI_Queue *q = UI_Object::getQueue())
                    q->processEvents(1);
            if (RE_Window *native = w->getRenderWindow())
                native->show();
        }
    }
}

void PLAYinstallFullScreen()
{
    PLAY_LaterParts &later = PLAYgetLaterParts();
    later.setFullScreen = [](int on) {
        if (PLAY_Application *p = PLAY_Application::getPlayer())
            p->setFullScreen(on);
    };
    later.buildResolutionMenu = [] {
        if (PLAY_Application *p = PLAY_Application::getPlayer())
            p->buildResolutionMenu();
    };
}
