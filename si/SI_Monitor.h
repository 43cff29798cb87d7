// The resource monitor: a small button that shows how much memory the
// program holds ("Memory: %6.3f Mb"), refreshed every interval while it is
// open and whenever it is pressed.
#pragma once

#include "ui/UI_Button.h"
#include "ui/UI_Value.h"

#include <functional>
#include <memory>
#include <stdint.h>
#include <string>

class UI_Look;

// What a monitor shows.
enum SI_MonitorKind
{
    SI_MONITOR_MEMORY = 0
};

class SI_ResourceMonitor : public UI_Button
{
public:
    // The interval of the dialogs' monitors, seconds.
    static constexpr float theDialogInterval = 10.0f;

    // interval <= 0: no periodic refresh.
    SI_ResourceMonitor(int kind, float intervalSeconds);
    ~SI_ResourceMonitor() override;

    const char *className() const override { return "SI_ResourceMonitor"; }
    void layout(RE_OGLRender *r) override;
    void doOpen() override;
    void doClose() override;
    // A press refreshes the text; the button sends no value.
    void fire(const UI_Value &state, const UI_Event &event, int data) override;

    // The timer fired: the text again, and the timer again while open.
    void refresh(UI_Event *event);
    void updateText();

    const char *getText() const { return myText.getString(); }
    // The timer's period, ms; 0 without periodic refresh.
    int getPeriodMs() const;
    // Where the bytes in use come from (the process's memory by default).
    void setMemorySource(std::function<int64_t()> source) { mySource = std::move(source); }

    // "Memory: %6.3f Mb" of bytes.
    static std::string formatMemory(int64_t bytes);

private:
    UI_Value myText;
    float myInterval;
    int myKind;
    std::unique_ptr<UI_Look> myLook;
    std::function<int64_t()> mySource;
};
