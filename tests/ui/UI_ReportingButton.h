// A button that writes down each report it fires: (state, data).
#pragma once

#include <utility>
#include <vector>

#include "ui/UI_Button.h"
#include "ui/UI_Event.h"
#include "ui/UI_Value.h"

class UI_ReportingButton : public UI_Button
{
public:
    using UI_Button::UI_Button;
    void fire(const UI_Value &state, const UI_Event &event, int data) override
    {
        reports.push_back({state.getInt(), data});
        UI_Button::fire(state, event, data);
    }
    std::vector<std::pair<int, int>> reports;
};
