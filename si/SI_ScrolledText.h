// A multi-line text display with a vertical scroll bar beside it and,
// optionally, a horizontal one below, each driven by a scroll value shared
// with the display. The bound value is the text to show: the display takes
// it. The bars and rows are made at the first layout.
#pragma once

#include "ui/UI_Feel.h"

#include <memory>
#include <stdint.h>

class SI_ScrollBar;
class UI_ScrollValue;
class UI_TextDisplay;

enum SI_ScrolledTextFlag : uint32_t
{
    SI_SCROLLEDTEXT_HANDED_IN = 0x1, // the display is not owned
    SI_SCROLLEDTEXT_HORIZONTAL = 0x2 // a horizontal bar is wanted
};

class SI_ScrolledText : public UI_Feel
{
public:
    // Width and height of the bars, UI units.
    static constexpr float theBarSize = 0.15f;

    // A display of its own, lines high (below 1: 4), with both bars.
    explicit SI_ScrolledText(int lines);
    // Wraps display (not owned); horizontal asks for the second bar.
    SI_ScrolledText(UI_TextDisplay *display, int horizontal);
    ~SI_ScrolledText() override;

    // Deletes only itself: its destructor frees its parts.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    void layout(RE_OGLRender *r) override;
    void valueChanged(int data) override;

    UI_TextDisplay *getDisplay() const { return myDisplay; }
    SI_ScrollBar *getVerticalBar() const { return myVBar.get(); }
    SI_ScrollBar *getHorizontalBar() const { return myHBar.get(); }
    UI_ScrollValue *getVerticalValue() const { return myVValue.get(); }
    UI_ScrollValue *getHorizontalValue() const { return myHValue.get(); }
    // The corner square beside the horizontal bar, or null.
    UI_Feel *getCorner() const { return myCorner.get(); }
    uint32_t getTextFlags() const { return myTextFlags; }

private:
    class Row;
    void build(RE_OGLRender *r);

    std::unique_ptr<UI_ScrollValue> myVValue;
    std::unique_ptr<UI_ScrollValue> myHValue;
    std::unique_ptr<SI_ScrollBar> myVBar;
    std::unique_ptr<SI_ScrollBar> myHBar;
    std::unique_ptr<UI_Feel> myCorner;
    std::unique_ptr<Row> myRow;
    std::unique_ptr<Row> myBarRow;
    UI_TextDisplay *myDisplay;
    uint32_t myTextFlags;
};
