#include "ui/UI_Manager.h"

#include "ui/NT_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Queue.h"
#include "render/RE_OGLRender.h"
#include "input/UT_InputEvents.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "sys/SYS_Dialog.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Time.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"

#include <memory>
#include <errno.h>
#include <string>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static UI_Manager::SoundPlayer theSoundPlayer = nullptr;

void UI_Manager::setSoundPlayer(SoundPlayer fn) { theSoundPlayer = fn; }
UI_Manager::SoundPlayer UI_Manager::getSoundPlayer() { return theSoundPlayer; }

static UI_Queue *queue() { return UI_Object::getQueue(); }

UI_Manager::UI_Manager(UI_Queue *q, RE_OGLRender *renderer)
    : myPathFlags(0), myDropMenu(nullptr)
{
    loadResources();
    setGlobals(this, q, renderer);
    if (q)
        q->addListener(this);
    if (renderer)
    {
        renderer->makeCurrentRender();
        renderer->setDefaultFontName(getResource("DefaultFont", "Helvetica"),
                                     getResourceFloat("DefaultFontSize", 11));
        // Pop-ups drawn in the full overlay need its window from here on;
        // its native window opens the first time it is shown.
        renderer->createOverlayWindow();
    }
}

UI_Manager::~UI_Manager()
{
    myTimers.clear();
    mySpareTimers.clear();
    myUIPath.clear();
    if (queue())
        queue()->removeListener(this);
    UI_Queue *q = getQueue();
    setGlobals(nullptr, nullptr, nullptr);
    myDropSites.clear();
    myObjects.clear();
    myResources.clear();
    myValues.clear();
    // Latest first: a vector goes before the component values it watches.
    while (!myOwnedValues.empty())
        myOwnedValues.pop_back();
    // The base destructor must still find the queue to drop our records.
    setGlobals(nullptr, q, nullptr);
}

void UI_Manager::setRenderer(RE_OGLRender *renderer)
{
    if (renderer == getRenderer())
        return;
    if (renderer && getRenderer())
        errorMessage(this, UI_MESSAGE_WARNING,
                     "UI_Manager: Renderer has been replaced!");
    setGlobals(this, getQueue(), renderer);
    if (renderer)
    {
        renderer->setDefaultFontName(getResource("DefaultFont", "Helvetica"),
                                     getResourceFloat("DefaultFontSize", 11));
        UTgetInputEvents()->setScreenSize(
            static_cast<unsigned short>(renderer->getScreenWidth()),
            static_cast<unsigned short>(renderer->getScreenHeight()));
        renderer->createOverlayWindow();
    }
}

// Queue access -------------------------------------------------------------

void UI_Manager::run()
{
    if (queue())
        queue()->eventLoop();
}

void UI_Manager::processEvents()
{
    if (queue())
        queue()->processEvents(1);
}

void UI_Manager::quit(int sendClose)
{
    if (!queue())
        return;
    queue()->processEvents(0);
    queue()->shutdown(sendClose);
}

void UI_Manager::objectGone(UI_Object *o)
{
    if (queue())
        queue()->objectGone(o);
}

void UI_Manager::pushGrab(UI_Object *o, int push)
{
    if (queue())
        queue()->pushGrab(o, push);
}

int UI_Manager::isGrabbed() { return queue() && queue()->getGrab() != nullptr; }

int UI_Manager::addGenerator(UI_EventGenerator *g)
{
    return queue() ? queue()->addGenerator(g) : 0;
}

void UI_Manager::removeGenerator(UI_EventGenerator *g)
{
    if (queue())
        queue()->removeGenerator(g);
}

void UI_Manager::addListener(UI_Object *o)
{
    if (queue())
        queue()->addListener(o);
}

void UI_Manager::removeListener(UI_Object *o)
{
    if (queue())
        queue()->removeListener(o);
}

void UI_Manager::setDeviceState(const UI_DeviceState *state,
                                int screenCoordinates)
{
    UI_EventGenerator *g = queue() ? queue()->getPrimaryGenerator() : nullptr;
    if (g && state)
        g->setDeviceState(*state, screenCoordinates);
}

int UI_Manager::getDeviceState(UI_DeviceState &out, int withPointer)
{
    UI_EventGenerator *g = queue() ? queue()->getPrimaryGenerator() : nullptr;
    if (!g)
    {
        out = UI_DeviceState();
        return 0;
    }
    return g->getDeviceState(out, withPointer);
}

UI_Clipboard *UI_Manager::getClipboard()
{
    UI_EventGenerator *g = queue() ? queue()->getPrimaryGenerator() : nullptr;
    return g ? g->getClipboard() : nullptr;
}

int UI_Manager::copyToClipboard(const char *text, UI_Feel *gadget)
{
    UI_Clipboard *clip = getClipboard();
    if (!clip)
        return 0;
    UI_Feel *top = gadget ? gadget->getTop() : nullptr;
    clip->setText(text, long(top ? top->getNativeWindow() : 0));
    return 1;
}

void UI_Manager::setUpDownInterest(void *word)
{
    if (queue())
        queue()->setUpDownInterest(word, 1);
}

void UI_Manager::clearUpDownInterest(void *word)
{
    if (queue())
        queue()->setUpDownInterest(word, 0);
}

void UI_Manager::sendButtonAt(UI_Feel *feel, uint16_t buttons, int x, int y)
{
    if (!feel || !queue())
        return;
    UI_Feel *f = feel;
    for (; f && !f->getNativeWindow(); f = f->getParentFeel())
    {
        x += f->getX();
        y += f->getY();
    }
    UI_DeviceState state;
    getDeviceState(state, 0);
    // The platform counts y downward from the top of the window. The
    // point lies in the feel's window, whichever window the pointer was
    // last over: a press made for a feel (Return pressing a notice's
    // default button) reaches that window, not the one behind it.
    if (f)
    {
        y = f->getHeight() + 1 - y;
        state.window = f->getNativeWindow();
    }
    state.buttons = buttons;
    state.x = int16_t(x);
    state.y = int16_t(y);
    queue()->distributeEvent(UI_BUTTON, &state);
}

// Named values and objects ---------------------------------------------------

UI_Value *UI_Manager::findValue(const char *name, int create)
{
    if (!name)
        return nullptr;
    auto it = myValues.find(name);
    if (it != myValues.end())
        return it->second;
    if (!create)
        return nullptr;
    myOwnedValues.emplace_back(new UI_Value());
    UI_Value *v = myOwnedValues.back().get();
    myValues[name] = v;
    return v;
}

UI_Value *UI_Manager::adoptValue(std::unique_ptr<UI_Value> value)
{
    myOwnedValues.push_back(std::move(value));
    return myOwnedValues.back().get();
}

void UI_Manager::setValueSymbol(const char *name, UI_Value *value)
{
    if (!name)
        return;
    auto it = myValues.find(name);
    if (it != myValues.end() && it->second != value)
        errorMessage(this, UI_MESSAGE_ERROR,
                     "%s: Symbol \"%s\" (0x%08lX) value stepped on by "
                     "0x%08lX.\n",
                     "UI_Manager", name,
                     static_cast<unsigned long>(
                         reinterpret_cast<uintptr_t>(it->second)),
                     static_cast<unsigned long>(
                         reinterpret_cast<uintptr_t>(value)));
    myValues[name] = value;
}

void UI_Manager::addValueDependent(const char *name, UI_Object *o)
{
    UI_Value *v = findValue(name, 1);
    if (v)
        v->addDependent(o);
}

void UI_Manager::removeValueDependent(const char *name, UI_Object *o)
{
    if (!name)
        return;
    auto it = myValues.find(name);
    if (it == myValues.end())
        return;
    UI_Value *v = it->second;
    v->removeDependent(o);
    if (v->getDependentCount() == 0)
    {
        myValues.erase(it);
        // Only values that the manager made are its to delete.
        for (auto o2 = myOwnedValues.begin(); o2 != myOwnedValues.end(); ++o2)
            if (o2->get() == v)
            {
                myOwnedValues.erase(o2);
                break;
            }
    }
}

void UI_Manager::setObjectSymbol(const char *name, UI_Object *o)
{
    if (name)
        myObjects[name] = o;
}

void UI_Manager::removeValueSymbol(const char *name)
{
    if (name)
        myValues.erase(name);
}

void UI_Manager::removeObjectSymbol(const char *name)
{
    if (name)
        myObjects.erase(name);
}

UI_Object *UI_Manager::findObjectSymbol(const char *name) const
{
    if (!name)
        return nullptr;
    auto it = myObjects.find(name);
    return it == myObjects.end() ? nullptr : it->second;
}

UI_Window *UI_Manager::createWindow(const char *title, int windowType,
                                    int styleFlag, UI_Object *owner)
{
    RE_WindowInfo info;
    info.setTitle(title);
    if (RE_OGLRender *r = getRenderer())
        info.visualType = r->resolveVisualType(windowType);
    info.framed = info.sizable = styleFlag ? 1 : 0;
    NT_Window *w = new NT_Window(info);
    w->setType(windowType);
    w->setEventOwner(owner);
    return w;
}

void UI_Manager::requestQuit()
{
    UI_Value *v = findValue("AP_QuitRequested", 1);
    v->setValue(1);
    v->changed(this, 1, nullptr);
}

void UI_Manager::confirmQuit()
{
    UI_Value *v = findValue("AP_QuitConfirmed", 1);
    v->setValue(1);
    v->changed(this, 1, nullptr);
}

// Resources and UI files -----------------------------------------------------

const char *UI_Manager::getResource(const char *name, const char *def) const
{
    if (!name)
        return def;
    auto it = myResources.find(name);
    return it == myResources.end() ? def : it->second.c_str();
}

float UI_Manager::getResourceFloat(const char *name, float def) const
{
    const char *t = getResource(name, nullptr);
    return t ? float(atof(t)) : def;
}

void UI_Manager::parseResources(const char *text)
{
    if (!text)
        return;
    std::istringstream in(text);
    for (;;)
    {
        std::string name, value;
        if (!(in >> name) || !(in >> value))
            break;
        if (name.size() > 255)
            name.resize(255);
        if (value.size() > 255)
            value.resize(255);
        while (!name.empty() && name.back() == ':')
            name.pop_back();
        myResources[name] = value;
    }
}

void UI_Manager::loadResources()
{
    const char *path = "config/resources";
    std::unique_ptr<std::istream> is =
        vfsOpenRead(path, VFS_Purpose::CONFIG, VFS_Access::trusted());
    if (!is)
    {
        errno = ENOENT;
        systemError(nullptr, UI_MESSAGE_ERROR,
                    "Couldn't open resource file \"%s\"", path);
        return;
    }
    // Resource files come from synths too: read at most 1 MB of them.
    std::string text;
    char buf[4096];
    while (text.size() < (1u << 20) && is->read(buf, sizeof(buf)).gcount() > 0)
        text.append(buf, size_t(is->gcount()));
    is.reset();
    parseResources(text.c_str());
}

void UI_Manager::buildUIPath()
{
    myUIPath.clear();
    const char *env = UTgetEnv("KELVO_UI_PATH");
    if (env)
    {
        std::string s(env);
        size_t i = 0;
        while (i < s.size() && myUIPath.size() < 99)
        {
            size_t j = s.find_first_of(": \t\n\r", i);
            if (j == std::string::npos)
                j = s.size();
            std::string piece = s.substr(i, j - i);
            if (!piece.empty() && SYSisDirectory(piece.c_str()))
                myUIPath.push_back(piece);
            i = j + 1;
        }
    }
    if (myUIPath.empty())
    {
        myUIPath.push_back(".");
        const char *dirs[] = {"config", "config/Applications", "config/Audio",
                              "config/Cursors"};
        for (const char *d : dirs)
        {
            char *files[100] = {};
            int n = UTfindAllPathFiles(d, files, 100);
            for (int k = 0; k < n; k++)
            {
                if (myUIPath.size() < 99)
                    myUIPath.push_back(files[k]);
                free(files[k]);
            }
        }
    }
    myPathFlags |= 1;
}

const std::vector<std::string> &UI_Manager::getUIPath()
{
    if (!(myPathFlags & 1))
        buildUIPath();
    return myUIPath;
}

static std::string joinPath(const std::string &dir, const char *name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

int UI_Manager::findUIFile(std::string &out, const char *name)
{
    if (!name)
        return 0;
    if (UTisExplicitPath(name))
    {
        if (!SYSexists(name))
            return 0;
        out = name;
        return 1;
    }
    for (const std::string &d : getUIPath())
    {
        std::string p = joinPath(d, name);
        if (SYSexists(p.c_str()))
        {
            out = p;
            return 1;
        }
    }
    return 0;
}

int UI_Manager::findUIFiles(const char *name, std::vector<std::string> &out,
                            int max)
{
    out.clear();
    if (!name || max < 1)
        return 0;
    if (UTisExplicitPath(name))
    {
        out.push_back(name);
        return 1;
    }
    for (const std::string &d : getUIPath())
    {
        if (int(out.size()) >= max)
            break;
        std::string p = joinPath(d, name);
        if (SYSexists(p.c_str()))
            out.push_back(p);
    }
    if (out.empty())
        out.push_back(name);
    return int(out.size());
}

std::string UI_Manager::findUIFilePath(const char *name)
{
    std::string out;
    if (!name)
        return out;
    if (UTisExplicitPath(name))
        return name;
    if (findUIFile(out, name))
        return out;
    return name;
}

// Timers ---------------------------------------------------------------------

static void nowTime(long &sec, long &usec)
{
    struct timeval tv;
    SYSgetMonotonicTime(&tv);
    sec = tv.tv_sec;
    usec = tv.tv_usec;
}

void UI_Manager::updateTimer(Timer &t, long sec, long usec)
{
    long elapsed = (sec - t.sec) * 1000 + (usec - t.usec) / 1000;
    long rem = long(t.remaining) - elapsed;
    t.remaining = rem < 0 ? 0 : int(rem);
    t.sec = sec;
    t.usec = usec;
}

void UI_Manager::armHead()
{
    if (!queue())
        return;
    if (myTimers.empty())
    {
        queue()->setTimeout(-1);
        return;
    }
    long sec, usec;
    nowTime(sec, usec);
    updateTimer(myTimers.front(), sec, usec);
    queue()->setTimeout(myTimers.front().remaining);
}

void UI_Manager::addTimer(UI_Object *target, int ms, UI_EventMethod handler)
{
    // Without a handler the timer goes to the target's event handler, also
    // when it fires behind the head and travels through the queue.
    if (!handler)
        handler = &UI_Object::handleEvent;
    long sec, usec;
    nowTime(sec, usec);
    for (auto it = myTimers.begin(); it != myTimers.end(); ++it)
        if (it->target == target)
        {
            dropTimer(it);
            break;
        }
    const Timer t{target, handler, ms, sec, usec};
    auto pos = myTimers.begin();
    while (pos != myTimers.end() && pos->remaining < ms)
        ++pos;
    if (mySpareTimers.empty())
        myTimers.insert(pos, t);
    else
    {
        mySpareTimers.front() = t;
        myTimers.splice(pos, mySpareTimers, mySpareTimers.begin());
    }
    armHead();
}

void UI_Manager::dropTimer(std::list<Timer>::iterator it)
{
    mySpareTimers.splice(mySpareTimers.begin(), myTimers, it);
}

void UI_Manager::objectDeleted(UI_Object *gone)
{
    UI_Object::objectDeleted(gone);
    if (!gone || gone == this)
        return;
    for (const Timer &t : myTimers)
        if (t.target == gone)
        {
            removeTimer(gone);
            return;
        }
}

int UI_Manager::getTimerRemaining(const UI_Object *target) const
{
    for (const Timer &t : myTimers)
        if (t.target == target)
            return t.remaining;
    return -1;
}

void UI_Manager::removeTimer(UI_Object *target)
{
    for (auto it = myTimers.begin(); it != myTimers.end(); ++it)
        if (it->target == target)
        {
            dropTimer(it);
            break;
        }
    armHead();
}

// Events ---------------------------------------------------------------------

int UI_Manager::interestingEvent(int type, const UI_DeviceState *)
{
    return type == UI_TIMER || type == UI_PAUSE;
}

void UI_Manager::setKeyValue(const char *name, int v, UI_Event *event)
{
    UI_Value *val = findValue(name, 1);
    val->setValue(v);
    val->changed(this, 1, &event->state);
}

int UI_Manager::keyValueCode(const UI_Event &event)
{
    const UI_DeviceState &st = event.state;
    int mods = 0;
    if (st.modifiers & UI_MOD_SHIFT)
        mods |= 0x200;
    if (st.modifiers & UI_MOD_ALT)
        mods |= 0x800;
    if (st.modifiers & UI_MOD_CTRL)
        mods |= 0x400;
    switch (event.type)
    {
    case UI_KEYBOARD:
    case UI_KEYOTHER:
        return (st.value | (mods & 0xC00)) & ~0x200;
    case UI_KEYUPDOWN:
        return st.value;
    case UI_FUNCTION_KEY:
        return (st.value + 0x1000) | mods;
    case UI_ARROW_KEY:
        return (st.value + 0x2000) | mods;
    default:
        return 0;
    }
}

void UI_Manager::handleEvent(UI_Event *event)
{
    switch (event->type)
    {
    case UI_TIMER:
    {
        if (!myTimers.empty())
        {
            Timer head = myTimers.front();
            dropTimer(myTimers.begin());
            event->target = head.target;
            event->handler = head.handler;
            if (head.target)
                (head.target->*head.handler)(event);
        }
        long sec, usec;
        nowTime(sec, usec);
        for (auto it = myTimers.begin(); it != myTimers.end();)
        {
            updateTimer(*it, sec, usec);
            if (it->remaining < 1)
            {
                UI_Event copy = *event;
                copy.handler = it->handler;
                forwardEvent(&copy, it->target);
                dropTimer(it++);
            }
            else
                ++it;
        }
        armHead();
        break;
    }
    case UI_PAUSE:
        SYSsleepMs(1000);
        break;
    case UI_KEYBOARD:
    case UI_KEYOTHER:
        if (!isGrabbed())
            setKeyValue("AP_KeyboardHit", keyValueCode(*event), event);
        break;
    case UI_KEYUPDOWN:
        if (!isGrabbed())
            setKeyValue("AP_KeyUpDown", keyValueCode(*event), event);
        break;
    case UI_FUNCTION_KEY:
        if (!isGrabbed())
            setKeyValue("AP_FunctionKey", keyValueCode(*event), event);
        break;
    case UI_ARROW_KEY:
        if (!isGrabbed())
            setKeyValue("AP_ArrowKey", keyValueCode(*event), event);
        break;
    default:
        break;
    }
}

// Messages -------------------------------------------------------------------

static void vErrorMessage(UI_Manager *m, int severity, const char *fmt,
                          va_list ap)
{
    // While a manager exists its message value is found or made, with a
    // text or without; without a text the line is what the value holds,
    // and only when there is no manager does it name an unknown error.
    UI_Value *value = nullptr;
    if (UI_Object::getManager())
    {
        UI_Manager *target = m ? m : UI_Object::getManager();
        value = target->findValue("UI_ErrorMessage", 1);
    }
    const char *label = severity == UI_MESSAGE_NOTE      ? "NOTE"
                        : severity == UI_MESSAGE_WARNING ? "WARNING"
                        : severity == UI_MESSAGE_ERROR   ? "ERROR"
                        : severity == UI_MESSAGE_FATAL   ? "FATAL ERROR"
                                                         : "Unknown error type";
    char line[1024];
    if (fmt)
    {
        char text[1024];
        vsnprintf(text, sizeof(text), fmt, ap);
        // label, ": ", the text and a line end, cut to fit the line.
        std::string l = std::string(label) + ": " + text;
        if (l.size() > sizeof(line) - 2)
            l.resize(sizeof(line) - 2);
        l += "\n";
        memcpy(line, l.c_str(), l.size() + 1);
        if (value)
        {
            value->setValue(static_cast<const char *>(line));
            value->changed(m ? m : UI_Object::getManager(), 1, nullptr);
        }
        UTprintError("%s", line);
    }
    else if (value)
    {
        // The value's text, cut to the line.
        const char *text = value->getString();
        size_t n = strnlen(text, sizeof(line) - 1);
        memcpy(line, text, n);
        line[n] = '\0';
    }
    else
        snprintf(line, sizeof(line), "%s: Unknown error.", label);
    if (severity == UI_MESSAGE_FATAL)
    {
        SYSshowMessage(nullptr, "Kelvo: Fatal error", line);
        if (UI_Object::getQueue())
        {
            UI_Object::getQueue()->processEvents(0);
            UI_Object::getQueue()->shutdown(1);
        }
    }
}

void UI_Manager::errorMessage(UI_Manager *m, int severity, const char *fmt,
                              ...)
{
    va_list ap;
    va_start(ap, fmt);
    vErrorMessage(m, severity, fmt, ap);
    va_end(ap);
}

void UI_Manager::systemError(UI_Manager *m, int severity, const char *fmt,
                             ...)
{
    int err = errno;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    errorMessage(m, severity, "%s (%s)", text, strerror(err));
}

static void vAppendErrorLog(const char *path, const char *fmt, va_list ap)
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed",
                                       "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr",
                                         "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"};
    if (!path || !fmt)
        return;
    std::unique_ptr<std::ostream> out =
        vfsOpenWrite(path, VFS_Purpose::USER_FILE, VFS_Access::trusted(),
                     VFS_WriteMode::APPEND);
    if (!out)
        return;
    char text[1024];
    vsnprintf(text, sizeof(text), fmt, ap);
    // The first 16 characters of the ctime form: "Wed Jun  5 21:49".
    struct tm tm;
    SYSlocalTime(SYSgetCalendarTime(), &tm);
    char when[32];
    snprintf(when, sizeof(when), "%.3s %.3s%3d %.2d:%.2d",
             days[unsigned(tm.tm_wday) % 7], months[unsigned(tm.tm_mon) % 12],
             tm.tm_mday, tm.tm_hour, tm.tm_min);
    *out << when << ": " << text << "\n";
}

void UI_Manager::appendErrorLog(UI_Manager *, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vAppendErrorLog(theErrorLogPath, fmt, ap);
    va_end(ap);
}

void UI_Manager::appendErrorLogTo(const char *path, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vAppendErrorLog(path, fmt, ap);
    va_end(ap);
}

void UI_Manager::playSound(int kind)
{
    static const char *names[] = {"Oops",   "Error", "Fatal", "Error",
                                  "Warning", "Notify", "Hello", "GoodBye"};
    if (kind < 0 || kind > 7)
        return;
    playSoundNamed(names[kind]);
}

void UI_Manager::playSoundNamed(const char *name)
{
    if (!name)
        return;
    char file[512];
    snprintf(file, sizeof(file), "Audio/%s.aiff", name);
    std::string path = findUIFilePath(file);
    float volume = getResourceFloat("AudioVolume", 0.75f);
    if (volume > 0 && theSoundPlayer)
        theSoundPlayer(path.c_str(), volume, volume);
}

void UI_Manager::addDropSite(UI_DropSite *site)
{
    for (UI_DropSite *s : myDropSites)
        if (s == site)
            return;
    myDropSites.push_back(site);
}

int UI_Manager::dispatchDrag(UI_DragSource *source, int x, int y, int mode)
{
    if (!source)
        return 0;
    if (mode == 0)
        source->dragEnter();
    int taken = 0;
    // A site may go while it is asked: walk a copy.
    std::vector<UI_DropSite *> sites(myDropSites);
    for (UI_DropSite *s : sites)
        if (s->takeDrag(source, x, y, mode == 2))
        {
            taken = 1;
            break;
        }
    if (mode == 1)
        source->dragOver(taken);
    else if (mode == 2)
        source->dragEnd();
    return taken;
}

int UI_Manager::chooseDropKind(UI_Feel *target, UI_DragSource *source, int x,
                               int y, std::string &kind)
{
    std::vector<UI_DropChoice> choices;
    target->dropChoices(source, choices);
    if (choices.empty())
        return 0;
    int pick = 0;
    if (choices.size() > 1)
    {
        UI_Manager *m = getManager();
        if (!m || !m->myDropChooser)
            return 0;
        pick = m->myDropChooser(choices, x, y);
        if (pick < 0 || pick >= int(choices.size()))
            return 0;
    }
    kind = choices[size_t(pick)].kind;
    return 1;
}

void UI_Manager::removeDropSite(UI_DropSite *site)
{
    for (auto it = myDropSites.begin(); it != myDropSites.end(); ++it)
        if (*it == site)
        {
            myDropSites.erase(it);
            return;
        }
}
