// The text look of parameter labels: a two-pixel frame area around the
// text, an optional fill, an outline that doubles while the label is
// pressed, and faded colours while it is disabled.
#pragma once

#include "ui/UI_Text.h"

class UI_ParmLabelLook : public UI_Text
{
public:
    using UI_Text::UI_Text;
    const char *className() const override { return "UI_ParmLabelLook"; }
    int getBorderSize() const override { return 2; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
};
