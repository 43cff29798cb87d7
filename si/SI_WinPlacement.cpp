#include "si/SI_WinPlacement.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_RootNetwork.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "si/SI_Install.h"
#include "si/SI_ViewerMenu.h"
#include "ui/NT_Window.h"
#include "ui/UI_Event.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_NumberString.h"
#include "util/UT_ShellIntegration.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<SI_WinPlacement> theInstance;

typedef void (SI_WinPlacement::*Handler)(UI_Event *);

// A kept setting: its name, whether it holds an int, its default and
// whether it belongs to the window rectangle (not kept under a
// command-line placement).
struct Setting {
    const char *name;
    int isInt;
    float def;
    int rectangle;
};
const Setting theSettings[] = {
    {"wplacement.ontop", 1, 0, 0},   {"wplacement.mode", 1, 0, 1},
    {"wplacement.posx", 0, 0, 1},    {"wplacement.posy", 0, 0, 1},
    {"wplacement.sizex", 0, 1024, 1}, {"wplacement.sizey", 0, 768, 1},
    {"wplacement.enable", 1, 1, 0},  {"dual.left", 0, 0, 0},
    {"dual.right", 0, 1, 0},         {"dual.bottom", 0, 0, 0},
    {"dual.top", 0, 1, 0},           {"dual.stretchx", 0, 1, 0},
    {"dual.stretchy", 0, 1, 0},      {"dual.paspect", 1, 1, 0},
    {"dual.enable", 1, 0, 0},
};

// A setting start-up's flags gave for this run: the rectangle under a
// command-line placement, the on-top setting under -alwaysontop. Such a
// setting is neither read from nor written to the store.
bool givenForTheRun(const Setting &s, int commandLine, int onTopGiven)
{
    return (s.rectangle && commandLine) ||
           (onTopGiven && strcmp(s.name, "wplacement.ontop") == 0);
}

const char *const theDualSettings[] = {"dual.left",     "dual.right",
                                       "dual.bottom",   "dual.top",
                                       "dual.stretchx", "dual.stretchy",
                                       "dual.paspect"};


// The number a stored text gives: its leading decimal part (0 when it has
// none), as the key store's settings are read. A number that is not
// finite or that no screen holds (magnitude over SI_PLACEMENT_VALUE_MAX; an
// int setting outside int range) counts as no value: it would only
// overflow the pixel arithmetic of whoever places a window with it.
int storedNumber(const char *text, int isInt, double *out)
{
    const double v = UTleadingDecimal(text);
    if (!std::isfinite(v))
        return 0;
    if (isInt ? (v < double(INT_MIN) || v > double(INT_MAX))
              : std::fabs(v) > SI_PLACEMENT_VALUE_MAX)
        return 0;
    // An int setting takes the whole-number part, as an int reads a text.
    *out = isInt ? std::trunc(v) : v;
    return 1;
}

// The frame the window manager puts around a window with a title bar.
const int theTitleHeight = 22;
const int theSideFrame = 4;

} // namespace

void SIquoteCommandWord(const char *text, std::string &out)
{
    out = "'";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '\'')
            out += "'\\''";
        else
            out += *p;
    }
    out += "'";
}

SI_WinPlacement::SI_WinPlacement() : UI_SymbolTables("SI_WinPlacement")
{
    for (const Setting &s : theSettings)
        makeValue(s.name, s.isInt ? new UI_Value(int(s.def))
                                  : new UI_Value(s.def));
    makeValue("wplacement.viewername", new UI_Value(""));
    makeValue("dual.viewername", new UI_Value(""));
    myViewerMenu = new SI_ViewerMenuValue();
    myDualMenu = new SI_ViewerMenuValue();
    makeValue("wplacement.viewermenu", myViewerMenu);
    makeValue("dual.viewermenu", myDualMenu);
    makeValue("wplacement.init", new UI_Value());
    makeValue("wplacement.open", new UI_Value(0));

    const struct {
        const char *name;
        Handler h;
    } interests[] = {
        {"wplacement.ontop", &SI_WinPlacement::handleOnTop},
        {"wplacement.mode", &SI_WinPlacement::handleMode},
        {"wplacement.posx", &SI_WinPlacement::handleMode},
        {"wplacement.posy", &SI_WinPlacement::handleMode},
        {"wplacement.sizex", &SI_WinPlacement::handleMode},
        {"wplacement.sizey", &SI_WinPlacement::handleMode},
        {"wplacement.enable", &SI_WinPlacement::handleEnable},
        {"wplacement.viewername", &SI_WinPlacement::handleEnable},
        {"wplacement.viewermenu", &SI_WinPlacement::handleViewerMenu},
        {"dual.left", &SI_WinPlacement::handleDualSetting},
        {"dual.right", &SI_WinPlacement::handleDualSetting},
        {"dual.bottom", &SI_WinPlacement::handleDualSetting},
        {"dual.top", &SI_WinPlacement::handleDualSetting},
        {"dual.stretchx", &SI_WinPlacement::handleDualSetting},
        {"dual.stretchy", &SI_WinPlacement::handleDualSetting},
        {"dual.paspect", &SI_WinPlacement::handleDualSetting},
        {"dual.viewername", &SI_WinPlacement::handleDualViewer},
        {"dual.viewermenu", &SI_WinPlacement::handleDualMenu},
        {"dual.enable", &SI_WinPlacement::handleDualViewer},
        {"wplacement.init", &SI_WinPlacement::handleInit},
    };
    for (const auto &i : interests)
        value(i.name)->addInterest(this, static_cast<UI_EventMethod>(i.h));
}

SI_WinPlacement::~SI_WinPlacement()
{
    // Apply and Cancel belong to the UI manager: gone with it when it went
    // first.
    const int managerAlive = myManager && UI_Object::getManager() == myManager;
    std::vector<std::string> names;
    std::vector<UI_Value *> values;
    listValues(names, values);
    for (UI_Value *v : values)
        if (v && ((v != myApply && v != myCancel) || managerAlive))
            v->removeInterest(this);
    // The dialog's gadgets bind these values: they go first.
    releaseAll();
}

SI_WinPlacement &SI_WinPlacement::getInstance()
{
    if (!theInstance)
        theInstance.reset(new SI_WinPlacement());
    return *theInstance;
}

void SI_WinPlacement::resetInstance() { theInstance.reset(); }

const char *SI_WinPlacement::storeKey()
{
    // The key UTgetMachineRegistryString forms from the two words.
    return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vostrelian\\kelvoplayer";
}

void SI_WinPlacement::makeValue(const char *name, UI_Value *v)
{
    setValueSymbol(name, adoptValue(std::unique_ptr<UI_Value>(v)), 0);
}

UI_Value *SI_WinPlacement::value(const char *name)
{
    return getValueSymbol(name, 1);
}

void SI_WinPlacement::init(UI_Manager *manager, int, char **)
{
    if (manager && myManager != manager) {
        myManager = manager;
        // Apply and Cancel are the program's global values of those names.
        myApply = manager->findValue("wplacement.apply", 1);
        myCancel = manager->findValue("wplacement.cancel", 1);
        if (myApply)
            myApply->addInterest(this, static_cast<UI_EventMethod>(
                                           &SI_WinPlacement::handleApply));
        if (myCancel)
            myCancel->addInterest(this, static_cast<UI_EventMethod>(
                                            &SI_WinPlacement::handleCancel));
        if (myApply)
            setValueSymbol("wplacement.apply", myApply, 0);
        if (myCancel)
            setValueSymbol("wplacement.cancel", myCancel, 0);
    }
    if (readUIFile("SI015/SI_WinPlacement.ui")) {
        // The secondary display cannot be switched on from the dialog.
        value("dual.enable")->sendEnable(0);
    }
    enableCustomGadgets();
}

int SI_WinPlacement::load()
{
    int hasMode = 0;
    for (const Setting &s : theSettings) {
        if (givenForTheRun(s, myCommandLine, myOnTopGiven))
            continue;
        UI_Value *v = value(s.name);
        const float before = v->getFloat();
        char buf[SI_PLACEMENT_TEXT_MAX] = "";
        // Present (an empty value too): the value from its text; missing
        // key or value: the default.
        double d = s.def;
        if (UTgetMachineRegistryString(UT_REGISTRY_COMPANY, UT_REGISTRY_PLAYER, s.name, buf,
                                       sizeof buf, nullptr) > 0) {
            if (!storedNumber(buf, s.isInt, &d))
                d = s.def;
            if (strcmp(s.name, "wplacement.mode") == 0)
                hasMode = 1;
        }
        if (s.isInt)
            v->setValue(int(d));
        else
            v->setValue(float(d));
        if (v->getFloat() != before)
            v->changed(nullptr);
    }
    return hasMode;
}

int SI_WinPlacement::save()
{
    int failed = 0;
    for (const Setting &s : theSettings) {
        if (givenForTheRun(s, myCommandLine, myOnTopGiven))
            continue;
        char text[64];
        snprintf(text, sizeof text, "%g", double(value(s.name)->getFloat()));
        // The key store tells the first failure of a save, and none again
        // until a save works: one box, not one per value and per click.
        const int report = !failed && !myWriteFailureShown;
        if (!UTsetMachineRegistryString(UT_REGISTRY_COMPANY, UT_REGISTRY_PLAYER, s.name, text,
                                        report)) {
            if (report)
                myWriteFailureShown = 1;
            failed = 1;
        }
    }
    if (!failed) {
        myWriteFailureShown = 0;
        return 0;
    }
    return -1;
}

void SI_WinPlacement::setAlwaysOnTop(int on)
{
    myOnTopGiven = 1;
    value("wplacement.ontop")->setValue(on ? 1 : 0);
    value("wplacement.ontop")->changed(nullptr);
    // The handler runs from the queue; the window takes it now too.
    applyOnTop();
}

void SI_WinPlacement::setCommandLinePlacement(float x, float y, float width,
                                              float height)
{
    myCommandLine = 1;
    value("wplacement.mode")->setValue(int(SI_PLACE_CUSTOM));
    value("wplacement.posx")->setValue(x);
    value("wplacement.posy")->setValue(y);
    value("wplacement.sizex")->setValue(width);
    value("wplacement.sizey")->setValue(height);
}

int SI_WinPlacement::wantsMaximized()
{
    load();
    const int m = value("wplacement.mode")->getInt();
    return m == SI_PLACE_LEFT_HALF || m == SI_PLACE_RIGHT_HALF ||
                   m == SI_PLACE_CUSTOM
               ? 0
               : 1;
}

void SI_WinPlacement::computePlacement(float *x, float *y, float *width,
                                       float *height, int toUnits,
                                       int useScreen, int mode, int inset)
{
    load();
    if (!myViewersApplied && REgetMainWindowHandle()) {
        // The viewer settings reach the panels once the main window exists.
        myViewersApplied = 1;
        if (value("dual.enable")->getInt())
            runDualCommand();
        save();
        runViewerCommand("enableviewer", value("wplacement.enable")->getInt(),
                         value("wplacement.viewername")->getString());
    }
    int m = mode < 0 ? value("wplacement.mode")->getInt() : mode;
    const int embedded = REgetPluginHostWindow() != 0;
    if (embedded)
        m = SI_PLACE_FULL_SCREEN;
    RE_OGLRender *r = UI_Object::getRenderer();
    // The whole screen, or the display size the renderer recorded when it
    // opened (the work area); without a renderer both are the screen the
    // UI manager knows.
    int sw = 0, sh = 0;
    if (!useScreen && r) {
        sw = r->getWorkWidth();
        sh = r->getWorkHeight();
    }
    if (sw <= 0 || sh <= 0) {
        sw = UIscreenWidth(r);
        sh = UIscreenHeight(r);
    }
    const float W = float(sw), H = float(sh);
    float rx = 0, ry = 0, rw = W, rh = H;
    int half = 0, frame = embedded ? 0 : 1;
    switch (m) {
    case SI_PLACE_LEFT_HALF:
        rw = W * 0.5f;
        half = 1;
        frame = 1;
        break;
    case SI_PLACE_RIGHT_HALF:
        rx = W * 0.5f;
        rw = W * 0.5f;
        half = 1;
        frame = 1;
        break;
    case SI_PLACE_CUSTOM:
        customOnScreen(W, H, &rx, &ry, &rw, &rh);
        frame = 0;
        break;
    default:
        break;
    }
    if (inset) {
        ry += float(theTitleHeight * frame);
        rh -= float(theTitleHeight * frame);
        rx += float(theSideFrame * half);
        rw -= float(2 * theSideFrame * half);
    }
    if (toUnits) {
        const float ppu = float(UIpixelsPerUnit(r));
        rx = std::trunc(rx) / ppu;
        ry = std::trunc(ry) / ppu;
        rw = std::trunc(rw) / ppu;
        rh = std::trunc(rh) / ppu;
    }
    *x = rx;
    *y = ry;
    *width = rw;
    *height = rh;
}

void SI_WinPlacement::customOnScreen(float W, float H, float *x, float *y,
                                     float *width, float *height)
{
    float rx = value("wplacement.posx")->getFloat();
    float ry = value("wplacement.posy")->getFloat();
    float rw = value("wplacement.sizex")->getFloat();
    float rh = value("wplacement.sizey")->getFloat();
    // The stored rectangle is a user's or another program's text: one with
    // no area, or one off the screen, would leave an invisible main window
    // the user cannot reach. A size under a pixel takes the default size;
    // the rectangle is then fitted into the screen (one already on it
    // stays as it is).
    if (!(rw >= 1))
        rw = 1024;
    if (!(rh >= 1))
        rh = 768;
    rw = std::min(rw, W);
    rh = std::min(rh, H);
    rx = std::max(0.0f, std::min(rx, W - rw));
    ry = std::max(0.0f, std::min(ry, H - rh));
    *x = rx;
    *y = ry;
    *width = rw;
    *height = rh;
}

int SI_WinPlacement::getSecondaryRect(float *x, float *y, float *width,
                                      float *height, float *pictureX,
                                      float *pictureY, float *pictureWidth,
                                      float *pictureHeight, float *stretchX,
                                      float *stretchY, int *preserveAspect,
                                      int toUnits)
{
    RE_MonitorList *monitors = REgetMonitors();
    const RE_MonitorRecord *second =
        monitors && monitors->count() >= 2 ? monitors->get(1) : nullptr;
    float dx, dy, dw, dh;
    if (second) {
        dx = float(second->left);
        dy = float(second->top);
        dw = float(second->right - second->left);
        dh = float(second->bottom - second->top);
    } else {
        // One monitor (or none known): the right half of the screen.
        computePlacement(&dx, &dy, &dw, &dh, 0, 1, SI_PLACE_RIGHT_HALF, 0);
    }
    if (toUnits) {
        const float ppu = float(UIpixelsPerUnit(UI_Object::getRenderer()));
        dx = std::trunc(dx) / ppu;
        dy = std::trunc(dy) / ppu;
        dw = std::trunc(dw) / ppu;
        dh = std::trunc(dh) / ppu;
    }
    float left = value("dual.left")->getFloat();
    float right = value("dual.right")->getFloat();
    float bottom = value("dual.bottom")->getFloat();
    float top = value("dual.top")->getFloat();
    float sx = value("dual.stretchx")->getFloat();
    float sy = value("dual.stretchy")->getFloat();
    // Fractions outside 0..1 put the picture partly off the display, as
    // asked; only one that is not a number at all counts as 0.
    auto fraction = [](float f) { return std::isfinite(f) ? f : 0.0f; };
    left = fraction(left);
    right = fraction(right);
    bottom = fraction(bottom);
    top = fraction(top);
    // A reversed extent mirrors the picture.
    if (left > right) {
        std::swap(left, right);
        sx = -sx;
    }
    if (bottom > top) {
        std::swap(bottom, top);
        sy = -sy;
    }
    *x = dx;
    *y = dy;
    *width = dw;
    *height = dh;
    *pictureX = left * dw + dx;
    *pictureY = bottom * dh + dy;
    *pictureWidth = (right - left) * dw;
    *pictureHeight = (top - bottom) * dh;
    *stretchX = sx;
    *stretchY = sy;
    *preserveAspect = value("dual.paspect")->getInt();
    return value("dual.enable")->getInt() != 0;
}

void SI_WinPlacement::open(int show, UI_Feel *window)
{
    if (window)
        myWindow = window;
    if (show) {
        const int stored = load();
        enableCustomGadgets();
        if (!stored)
            readWindowSettings();
    }
    value("wplacement.open")->setValue(show ? 1 : 0);
    // Data 1 opens or closes the dialog's window.
    value("wplacement.open")->changed(this, 1);
    // The window opens when the change above is delivered, later: it is
    // asked to stay on top whether or not it has opened yet.
    if (auto *w = dynamic_cast<NT_Window *>(getObjectSymbol("winplacement.gad")))
        w->setAlwaysOnTop(1);
}

void SI_WinPlacement::setWindow(UI_Feel *window)
{
    myWindow = window;
    load();
    applyOnTop();
}

void SI_WinPlacement::applyOnTop()
{
    const int on = value("wplacement.ontop")->getInt() != 0;
    if (auto *nt = dynamic_cast<NT_Window *>(myWindow))
        if (RE_Window *native = nt->getRenderWindow())
            if (native->getInfo().alwaysOnTop != on)
                native->setAlwaysOnTop(on);
}

void SI_WinPlacement::enableCustomGadgets()
{
    const int custom = value("wplacement.mode")->getInt() == SI_PLACE_CUSTOM;
    for (const char *n : {"wplacement.posx", "wplacement.posy",
                          "wplacement.sizex", "wplacement.sizey",
                          "wplacement.init"})
    {
        // Enabling only sets the gadgets' flags: they are drawn again so
        // that they look as they now behave.
        value(n)->sendEnable(custom);
        value(n)->sendRedraw();
    }
}

void SI_WinPlacement::readWindowSettings()
{
    if (myCommandLine)
        return;
    float r[4] = {0, 0, 1024, 768};
    if (myWindow) {
        r[0] = float(myWindow->getX());
        // The window counts y up from the bottom of the screen; the
        // settings count it down from the top.
        r[1] = float(UIscreenHeight(UI_Object::getRenderer()) -
                     (myWindow->getY() + myWindow->getHeight()));
        r[2] = float(myWindow->getWidth());
        r[3] = float(myWindow->getHeight());
    }
    const char *names[4] = {"wplacement.posx", "wplacement.posy",
                            "wplacement.sizex", "wplacement.sizey"};
    for (int i = 0; i < 4; ++i) {
        value(names[i])->setValue(r[i]);
        value(names[i])->changed(nullptr);
    }
}

void SI_WinPlacement::runCommand(const std::string &line)
{
    if (myRunner) {
        myRunner(line.c_str());
        return;
    }
    OP_RootNetwork *root = SIproject();
    CMD_Manager *cmd = root ? root->getCommandManager() : nullptr;
    if (!cmd)
        return;
    // The viewer commands come with the panels; a program without them
    // has no viewer panels to show.
    const std::string name = line.substr(0, line.find(' '));
    if (cmd->findCommand(name.c_str(), 1) >= 0)
        cmd->execute(line.c_str());
}

void SI_WinPlacement::runViewerCommand(const char *command, int on,
                                       const char *viewer)
{
    std::string line = command;
    line += on ? " -on " : " -off ";
    if (viewer && *viewer) {
        std::string word;
        SIquoteCommandWord(viewer, word);
        line += word;
    }
    runCommand(line);
}

void SI_WinPlacement::runDualCommand()
{
    const int on = value("dual.enable")->getInt() != 0;
    save();
    runViewerCommand("dualmonitor", on, value("dual.viewername")->getString());
    if (on) {
        // The panel opened by the first line is laid out before the second
        // places it.
        if (UI_Queue *q = UI_Object::getQueue())
            q->processEvents(0);
        runViewerCommand("dualmonitor", on,
                         value("dual.viewername")->getString());
    }
}

// --- value handlers

void SI_WinPlacement::handleOnTop(UI_Event *) { applyOnTop(); }

void SI_WinPlacement::handleMode(UI_Event *) { enableCustomGadgets(); }

void SI_WinPlacement::handleEnable(UI_Event *)
{
    save();
    runViewerCommand("enableviewer", value("wplacement.enable")->getInt(),
                     value("wplacement.viewername")->getString());
}

void SI_WinPlacement::handleViewerMenu(UI_Event *)
{
    const char *label = myViewerMenu->getEntryLabel(myViewerMenu->getInt());
    value("wplacement.viewername")->setValue(label ? label : "");
    value("wplacement.viewername")->changed(nullptr);
}

void SI_WinPlacement::handleDualSetting(UI_Event *event)
{
    if (!event || event->data != 1)
        return;
    save();
    if (value("dual.enable")->getInt())
        runDualCommand();
}

void SI_WinPlacement::handleDualViewer(UI_Event *event)
{
    // The Enable toggle runs the command either way; a new viewer name
    // only while the secondary display is on.
    if (event && event->value == value("dual.viewername") &&
        !value("dual.enable")->getInt())
        return;
    runDualCommand();
}

void SI_WinPlacement::handleDualMenu(UI_Event *)
{
    const char *label = myDualMenu->getEntryLabel(myDualMenu->getInt());
    value("dual.viewername")->setValue(label ? label : "");
    value("dual.viewername")->changed(nullptr);
}

void SI_WinPlacement::handleInit(UI_Event *) { readWindowSettings(); }

void SI_WinPlacement::handleApply(UI_Event *)
{
    save();
    value("wplacement.open")->setValue(0);
    value("wplacement.open")->changed(nullptr, 1);
}

void SI_WinPlacement::handleCancel(UI_Event *)
{
    value("wplacement.open")->setValue(0);
    value("wplacement.open")->changed(nullptr, 1);
}
