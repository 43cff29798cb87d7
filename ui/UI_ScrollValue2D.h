// A two-element value (x, y) made of two scroll values, one per axis, kept
// equal both ways: a change of a component changes the pair, and a pair
// written from outside is handed on to the components (and so to their
// scroll bars). Scrolled views and the 2-D slider both read it.
#pragma once

#include "ui/UI_ScrollValue.h"

#include <memory>

class UI_ScrollValue2D : public UI_Value
{
public:
    // Two components of its own (step 0.01, page 0.1, range 0 to 1).
    UI_ScrollValue2D();
    // The given components, not owned.
    UI_ScrollValue2D(UI_ScrollValue *x, UI_ScrollValue *y);
    ~UI_ScrollValue2D() override;

    const char *className() const override { return "UI_ScrollValue2D"; }
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void changed(UI_Object *source, int data = 0,
                 const UI_DeviceState *state = nullptr) override;

    // Leaves the old components and joins the new ones (not owned). The
    // components it made stay until it goes (its dependents are told to
    // forget them then). Its dependents (which may
    // hold the components they took from it) are told to forget a
    // component it lets go, as they are told of one that is deleted.
    void setComponents(UI_ScrollValue *x, UI_ScrollValue *y);
    UI_ScrollValue *getXScroll() const { return xScroll; }
    UI_ScrollValue *getYScroll() const { return yScroll; }

private:
    void attach(UI_ScrollValue *x, UI_ScrollValue *y);
    void detach();
    void pullFromComponents();
    void forgetInDependents(UI_Object *component);
    int isComponent(const UI_Object *o) const
    {
        return o && (o == xScroll || o == yScroll);
    }

    UI_ScrollValue *xScroll = nullptr;
    UI_ScrollValue *yScroll = nullptr;
    // The components it made itself (deleted with it).
    std::unique_ptr<UI_ScrollValue> ownX, ownY;
};
