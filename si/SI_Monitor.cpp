/*
 * Keeps a text value in step with a byte count read from a replaceable source and draws it through
 * a text look bound to that value. Opening, a press and a one-shot timer each call updateText and
 * then ask for a redraw. The timer is armed on opening and again by refresh, and removed on
 * closing and destruction.
 */
#include "si/SI_Monitor.h"

#include "si/SI_Look.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "util/UT_Winamp.h"

#include <climits>
#include <cstdio>

namespace {

const int theMonitorMonitorLook = 65;
const char *const theMonitorFontFace = "Courier";
const float theMonitorFontSize = 10.0f;

} // namespace

SI_ResourceMonitor::SI_ResourceMonitor(int kind, float intervalSeconds)
    : UI_Button(nullptr, UI_BUTTON_PUSH), myText(""), myInterval(intervalSeconds),
      myKind(kind), mySource(UTgetMemoryInUse)
{
}

SI_ResourceMonitor::~SI_ResourceMonitor()
{
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    // myLook is freed before the base class is destroyed, so the button must let go of it first.
    setLook(nullptr);
}

std::string SI_ResourceMonitor::formatMemory(int64_t bytes)
{
    char text[64];
    // The factor is 1/1048576: 1572864 bytes print as 1.500, padded to six characters.
    snprintf(text, sizeof(text), "Memory: %6.3f Mb", double(bytes) * 9.5367431640625e-07);
    return text;
}

int SI_ResourceMonitor::getPeriodMs() const
{
    // Negated so that a NaN interval also means no periodic refresh.
    if (!(myInterval > 0))
        return 0;
    // Rounds to the nearest millisecond: 0.25 s gives 250.5, cut to 250. A positive interval under
    // half a millisecond gives 0, so no timer.
    const double ms = double(myInterval) * 1000.0 + 0.5;
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

void SI_ResourceMonitor::updateText()
{
    if (myKind != SI_MONITOR_MEMORY)
        return;
    myText.setValue(formatMemory(mySource ? mySource() : 0).c_str());
}

void SI_ResourceMonitor::layout(RE_OGLRender *r)
{
    if (!myLook)
    {
        myLook.reset(SIgetLook(theMonitorMonitorLook, nullptr));
        if (auto *t = dynamic_cast<UI_Text *>(myLook.get()))
        {
            t->setValue(&myText);
            if (r)
                t->setFont(r->findFont(theMonitorFontFace, theMonitorFontSize));
        }
        setLook(myLook.get());
        updateText();
    }
    UI_Button::layout(r);
}

void SI_ResourceMonitor::doOpen()
{
    UI_Button::doOpen();
    updateText();
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    if (UI_Manager *m = getManager())
        if (const int ms = getPeriodMs())
            m->addTimer(this, ms, static_cast<UI_EventMethod>(&SI_ResourceMonitor::refresh));
}

void SI_ResourceMonitor::doClose()
{
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    UI_Button::doClose();
}

void SI_ResourceMonitor::refresh(UI_Event *)
{
    updateText();
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    // The manager's timers fire once: armed again while open.
    if (isOpen())
        if (UI_Manager *m = getManager())
            if (const int ms = getPeriodMs())
                m->addTimer(this, ms, static_cast<UI_EventMethod>(&SI_ResourceMonitor::refresh));
}

void SI_ResourceMonitor::fire(const UI_Value &, const UI_Event &, int)
{
    updateText();
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}
