/*
 * Keeps one array value and a list of component values in step. When a component is the source of
 * a change, the components are gathered into the array; otherwise the array is written out to the
 * components, and the vector's own change is announced last. Optional hooks convert a temporary
 * copy in either direction. Components are owned here or supplied by the caller, and the vector
 * stays a dependent of each until the list is dropped.
 */
#include "ui/UI_Vector.h"

#include <stdarg.h>
#include <stdlib.h>

UI_Vector::UI_Vector()
    : myFloatTo(nullptr), myFloatFrom(nullptr), myIntTo(nullptr),
      myIntFrom(nullptr), myTextTo(nullptr), myTextFrom(nullptr),
      myKind(KIND_FLOAT), myCount(0)
{
}

// Starts without components; resize() makes them, except for the supplied kind.
UI_Vector::UI_Vector(int kind) : UI_Vector()
{
    myKind = kind;
}

UI_Vector::UI_Vector(int n, int kind) : UI_Vector()
{
    myKind = kind;
    // At least one component is made: a count of 0 gives one here, whereas resize(0) leaves none.
    makeOwned(n < 1 ? 1 : n);
    resetOwnValue(myCount);
}

UI_Vector::UI_Vector(const float *v, int n) : UI_Vector()
{
    myKind = KIND_FLOAT;
    makeOwned(n < 1 ? 1 : n);
    if (v && n > 0)
        setValues(v, n);
    else
        resetOwnValue(myCount);
}

UI_Vector::UI_Vector(const int *v, int n) : UI_Vector()
{
    myKind = KIND_INT;
    makeOwned(n < 1 ? 1 : n);
    if (v && n > 0)
        setValues(v, n);
    else
        resetOwnValue(myCount);
}

UI_Vector::UI_Vector(int n, UI_Value *first, ...) : UI_Vector()
{
    myKind = KIND_SUPPLIED;
    va_list ap;
    va_start(ap, first);
    UI_Value *c = first;
    // A null argument ends the list early, so myCount may end up below n. The next argument is
    // fetched only while one is still due: n = 3 takes first and two more. These components never
    // enter myOwned, so the caller keeps ownership.
    for (int i = 0; i < n && c; i++)
    {
        myComponents.push_back(c);
        c->addDependent(this);
        if (i + 1 < n)
            c = va_arg(ap, UI_Value *);
    }
    va_end(ap);
    myCount = int(myComponents.size());
    std::vector<float> f(static_cast<size_t>(myCount));
    for (int i = 0; i < myCount; i++)
        myComponents[size_t(i)]->getValue(&f[size_t(i)]);
    setValues(f.data(), myCount);
}

UI_Vector::~UI_Vector()
{
    // The links are cut while the components still exist; a supplied one can outlive the vector
    // and would keep a pointer to it.
    for (int i = myCount - 1; i >= 0; i--)
        myComponents[size_t(i)]->removeDependent(this);
    myComponents.clear();
    myOwned.clear();
    myCount = 0;
}

void UI_Vector::makeOwned(int n)
{
    for (int i = 0; i < n; i++)
    {
        myOwned.emplace_back(new UI_Value());
        myComponents.push_back(myOwned.back().get());
        myOwned.back()->addDependent(this);
    }
    myCount = int(myComponents.size());
}

void UI_Vector::dropOwned()
{
    for (int i = myCount - 1; i >= 0; i--)
        myComponents[size_t(i)]->removeDependent(this);
    myComponents.clear();
    myOwned.clear();
    myCount = 0;
}

void UI_Vector::resetOwnValue(int n)
{
    // Filling a number array keeps a longer block; the vector's value holds
    // one element per component, so a block of another length goes first.
    if (n < 0)
        n = 0;
    if (getCount() != n)
        setValue(static_cast<const char *>(nullptr));
    switch (myKind)
    {
    case KIND_FLOAT:
    case KIND_SUPPLIED:
        fillValues(0.0f, n);
        break;
    case KIND_INT:
        fillValues(0, n);
        break;
    case KIND_STRING:
        fillValues(static_cast<const char *>(nullptr), n);
        break;
    }
}

void UI_Vector::resize(int n)
{
    // Supplied components belong to the caller and are not replaced. For the other kinds every
    // component is destroyed and made anew, even when n is unchanged, so pointers from
    // getComponent() do not survive a resize.
    if (myKind == KIND_SUPPLIED || myKind < 0 || myKind > KIND_STRING)
        return;
    dropOwned();
    if (n >= 1)
        makeOwned(n);
    resetOwnValue(n);
}

UI_Value *UI_Vector::getComponent(int i) const
{
    // An index out of range gets this one value, shared by all vectors, instead of null; what one
    // caller writes there the next one reads.
    static UI_Value theDummy;
    if (i < 0 || i >= myCount)
        return &theDummy;
    return myComponents[size_t(i)];
}

int UI_Vector::isComponent(const UI_Object *o) const
{
    for (UI_Value *c : myComponents)
        if (c == o)
            return 1;
    return 0;
}

void UI_Vector::handleEvent(UI_Event *event)
{
    if (event->type != UI_VALUE_CHANGE || !event->value)
        return;
    UI_Value *v = event->value;
    if (v == this)
        changed(this, event->data, &event->state);
    else if (isComponent(v))
        changed(v, event->data, &event->state);
    else
    {
        // A value outside the vector is copied into the array first, because changed() then takes
        // the push branch and hands the array to the components.
        setValue(*v);
        changed(v, event->data, &event->state);
    }
}

void UI_Vector::pullFromComponents()
{
    int n = myCount;
    switch (myKind)
    {
    case KIND_FLOAT:
    case KIND_SUPPLIED:
    {
        std::vector<float> f(static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            myComponents[size_t(i)]->getValue(&f[size_t(i)]);
        if (myFloatFrom)
            myFloatFrom(f.data(), n);
        setValues(f.data(), n);
        break;
    }
    case KIND_INT:
    {
        std::vector<int> v(static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            myComponents[size_t(i)]->getValue(&v[size_t(i)]);
        if (myIntFrom)
            myIntFrom(v.data(), n);
        setValues(v.data(), n);
        break;
    }
    case KIND_STRING:
    {
        std::vector<char *> t(static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            myComponents[size_t(i)]->getValue(&t[size_t(i)]);
        if (myTextFrom)
            myTextFrom(t.data(), n);
        setValues(const_cast<const char **>(t.data()), n);
        // getValue() made these texts for the caller to free, so a hook that replaces an entry
        // must leave a pointer free() accepts.
        for (char *s : t)
            free(s);
        break;
    }
    }
}

void UI_Vector::pushToComponents(int data, const UI_DeviceState *state)
{
    int n = myCount;
    switch (myKind)
    {
    case KIND_FLOAT:
    case KIND_SUPPLIED:
    {
        std::vector<float> f(static_cast<size_t>(n));
        getValues(f.data(), n);
        // Only the copy is converted; the array keeps its own numbers. With a hook multiplying by
        // 100, 0.5 in the array becomes 50 in the component, and a reverse hook dividing by 100
        // restores 0.5.
        if (myFloatTo)
            myFloatTo(f.data(), n);
        for (int i = 0; i < n; i++)
        {
            myComponents[size_t(i)]->setValue(f[size_t(i)]);
            // Called before the later components are set, so they still hold their old values at
            // this point.
            myComponents[size_t(i)]->changed(this, data, state);
        }
        break;
    }
    case KIND_INT:
    {
        std::vector<int> v(static_cast<size_t>(n));
        getValues(v.data(), n);
        if (myIntTo)
            myIntTo(v.data(), n);
        for (int i = 0; i < n; i++)
        {
            myComponents[size_t(i)]->setValue(v[size_t(i)]);
            myComponents[size_t(i)]->changed(this, data, state);
        }
        break;
    }
    case KIND_STRING:
    {
        std::vector<char *> t(static_cast<size_t>(n));
        getValues(t.data(), n);
        if (myTextTo)
            myTextTo(t.data(), n);
        for (int i = 0; i < n; i++)
        {
            myComponents[size_t(i)]->setValue(
                static_cast<const char *>(t[size_t(i)]));
            myComponents[size_t(i)]->changed(this, data, state);
        }
        for (char *s : t)
            free(s);
        break;
    }
    }
}

void UI_Vector::changed(UI_Object *source, int data,
                        const UI_DeviceState *state)
{
    if (myKind >= KIND_FLOAT && myKind <= KIND_SUPPLIED)
    {
        // A null source, as loading a text record passes, counts as a change from outside and
        // pushes.
        if (source && isComponent(source))
            pullFromComponents();
        else
            pushToComponents(data, state);
    }
    UI_Value::changed(source, data, state);
}

void UI_Vector::sendEnable(int on)
{
    UI_Value::sendEnable(on);
    for (UI_Value *c : myComponents)
        c->sendEnable(on);
}

void UI_Vector::sendOpen(int open)
{
    UI_Value::sendOpen(open);
    for (UI_Value *c : myComponents)
        c->sendOpen(open);
}

void UI_Vector::sendRedraw()
{
    UI_Value::sendRedraw();
    for (UI_Value *c : myComponents)
        c->sendRedraw();
}

void UI_Vector::sendOverride(int flag, int index)
{
    UI_Value::sendOverride(flag, -1);
    if (index >= 0)
    {
        // With three components, index 2 reaches the last, 3 none and -1 all. The base method is
        // named explicitly, so a component that is itself a vector does not pass the flag on to
        // its own components.
        if (index < myCount)
            myComponents[size_t(index)]->UI_Value::sendOverride(flag, -1);
    }
    else
        for (UI_Value *c : myComponents)
            c->UI_Value::sendOverride(flag, -1);
}
