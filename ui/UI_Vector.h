// An array value that is also a set of scalar component values, kept equal
// in both directions; and the int value that describes a menu's entries.
#pragma once

#include "ui/UI_Value.h"

#include <cstdint>

class RE_OGLFont;
class UT_Color;
class UI_Look;

class UI_Vector : public UI_Value
{
public:
    typedef void (*FloatConvert)(float *values, int n);
    typedef void (*IntConvert)(int *values, int n);
    typedef void (*TextConvert)(char **values, int n);

    enum
    {
        KIND_FLOAT = 0,
        KIND_INT = 1,
        KIND_STRING = 2,
        KIND_SUPPLIED = 3
    };

    UI_Vector();
    // No components; the element kind given.
    explicit UI_Vector(int kind);
    UI_Vector(int n, int kind);
    UI_Vector(const float *v, int n);
    UI_Vector(const int *v, int n);
    // Caller-owned float components; a null pointer ends the list early.
    UI_Vector(int n, UI_Value *first, ...);
    ~UI_Vector() override;

    void handleEvent(UI_Event *event) override;
    const char *className() const override { return "UI_Vector"; }
    void changed(UI_Object *source, int data = 0,
                 const UI_DeviceState *state = nullptr) override;
    void sendEnable(int on) override;
    void sendOpen(int open) override;
    void sendRedraw() override;
    void sendOverride(int flag, int index) override;
    int isVector() const override { return 1; }

    UI_Value *getComponent(int i) const;
    int getComponentCount() const { return myCount; }
    int getElementKind() const { return myKind; }
    void setElementKind(int kind) { myKind = kind; }
    void resize(int n);
    void pushToComponents(int data, const UI_DeviceState *state);
    void pullFromComponents();

    void setFloatConverters(FloatConvert to, FloatConvert from)
    {
        myFloatTo = to;
        myFloatFrom = from;
    }
    void setIntConverters(IntConvert to, IntConvert from)
    {
        myIntTo = to;
        myIntFrom = from;
    }
    void setTextConverters(TextConvert to, TextConvert from)
    {
        myTextTo = to;
        myTextFrom = from;
    }

private:
    void makeOwned(int n);
    void dropOwned();
    void resetOwnValue(int n);
    int isComponent(const UI_Object *o) const;

    FloatConvert myFloatTo, myFloatFrom;
    IntConvert myIntTo, myIntFrom;
    TextConvert myTextTo, myTextFrom;
    int myKind;
    std::vector<std::unique_ptr<UI_Value>> myOwned;
    std::vector<UI_Value *> myComponents;
    int myCount;
};

// The chosen entry of a menu (an int) plus a description of its entries.
class UI_MenuValue : public UI_Value
{
public:
    UI_MenuValue() : UI_Value(0), myExtra(0) {}
    const char *className() const override { return "UI_MenuValue"; }

    virtual int getEntryCount() const = 0;
    virtual const char *getEntryLabel(int i) const = 0;
    virtual int getEntryExtra(int) const { return 0; }
    // The font of an entry; null: the menu's own (the button font).
    virtual RE_OGLFont *getEntryFont(int) const { return nullptr; }
    virtual const UT_Color *getEntryColor(int) const { return nullptr; }
    virtual UI_Look *getEntryLook(int) const { return nullptr; }
    virtual int isEntryEnabled(int) const { return 1; }

    // The word the gadgets of a parameter write before they ask through
    // the menu: a field that opens the menu stores its bound value there,
    // the label clears it, so the owner knows which of them asked.
    intptr_t getExtraWord() const { return myExtra; }
    void setExtraWord(intptr_t word) { myExtra = word; }

protected:
    intptr_t myExtra;
};
