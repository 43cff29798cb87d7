// Watches one value for a gadget that must hear about its changes without
// being bound to it: a feel that depends on a value takes every change of
// it as its own value's, so composite gadgets keep a watcher per value
// they follow. The watcher hears the changes and the value's deletion.
#pragma once

#include "ui/UI_Object.h"
#include "ui/UI_Value.h"

#include <functional>

class SI_ValueWatch : public UI_Object
{
public:
    typedef std::function<void(UI_Event *event)> Changed;
    typedef std::function<void()> Gone;

    explicit SI_ValueWatch(Changed changed, Gone gone = Gone())
        : myChanged(std::move(changed)), myGone(std::move(gone))
    {
    }
    ~SI_ValueWatch() override { watch(nullptr); }

    const char *className() const override { return "SI_ValueWatch"; }
    // Stops watching the value watched so far and watches v (may be null).
    void watch(UI_Value *v)
    {
        if (v == myValue)
            return;
        if (myValue)
            myValue->removeDependent(this);
        myValue = v;
        if (v)
            v->addDependent(this);
    }
    UI_Value *get() const { return myValue; }

    void handleEvent(UI_Event *event) override
    {
        if (event->type == UI_VALUE_CHANGE && myChanged)
            myChanged(event);
    }
    void objectDeleted(UI_Object *gone) override
    {
        UI_Object::objectDeleted(gone);
        if (gone == myValue)
        {
            myValue = nullptr;
            if (myGone)
                myGone();
        }
    }

private:
    UI_Value *myValue = nullptr;
    Changed myChanged;
    Gone myGone;
};
