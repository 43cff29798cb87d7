// The colour editors of the dialogs: RGBEDIT edits a colour as red, green
// and blue, HSVEDIT as hue, saturation and value. Both are bound to an RGB
// colour value (three floats 0 to 1) and show a labelled slider with a
// number field per channel; the sliders' tracks are ramps that follow the
// colour, showing what moving each slider would give.
#pragma once

#include "si/SI_ValueWatch.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"

#include <memory>

class SI_Slider;
class UI_Vector;

class SI_ColorSliders : public UI_Feel
{
public:
    enum Space
    {
        RGB = 0,
        HSV = 1
    };
    ~SI_ColorSliders() override;

    const char *className() const override
    {
        return mySpace == HSV ? "SI_HSVsliders" : "SI_RGBsliders";
    }
    // Binds the colour: the editor's channels and the colour follow each
    // other from now on.
    void setValue(UI_Value *colour) override;
    void layout(RE_OGLRender *r) override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    // The editor's own channels (r, g, b or h, s, v).
    UI_Vector &getChannels() { return *myChannels; }
    SI_Slider *getSlider(int i) const { return mySliders[i].get(); }
    UI_Look *getTrackLook(int i) const { return myTracks[i].get(); }

protected:
    SI_ColorSliders(int space, UI_Value *colour);

private:
    void link(UI_Value *c);
    void unlink(UI_Value *c);
    void takeColour(UI_Value *c);
    void followRamps();

    int mySpace;
    std::unique_ptr<UI_Vector> myChannels;
    std::unique_ptr<UI_Look> myTracks[3];
    std::unique_ptr<SI_Slider> mySliders[3];
    SI_ValueWatch myFollower;
    float myLast[3] = {-1, -1, -1};
};

class SI_RGBsliders : public SI_ColorSliders
{
public:
    explicit SI_RGBsliders(UI_Value *colour = nullptr)
        : SI_ColorSliders(RGB, colour)
    {
    }
};

class SI_HSVsliders : public SI_ColorSliders
{
public:
    SI_HSVsliders() : SI_ColorSliders(HSV, nullptr) {}
};
