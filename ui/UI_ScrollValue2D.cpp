#include "ui/UI_ScrollValue2D.h"

#include "ui/UI_Event.h"

#include <vector>

UI_ScrollValue2D::UI_ScrollValue2D()
{
    ownX.reset(new UI_ScrollValue(0.01f, 0.1f, 0.0f, 1.0f));
    ownY.reset(new UI_ScrollValue(0.01f, 0.1f, 0.0f, 1.0f));
    attach(ownX.get(), ownY.get());
}

UI_ScrollValue2D::UI_ScrollValue2D(UI_ScrollValue *x, UI_ScrollValue *y)
{
    attach(x, y);
}

UI_ScrollValue2D::~UI_ScrollValue2D()
{
    detach();
    // The components it made go with it. Whoever took one from it forgets
    // it now, while this is still the pair it took it from (its own
    // announcement of its end comes after they are gone).
    for (UI_ScrollValue *own : {ownX.get(), ownY.get()})
        if (own)
            forgetInDependents(own);
}

void UI_ScrollValue2D::attach(UI_ScrollValue *x, UI_ScrollValue *y)
{
    xScroll = x;
    yScroll = y;
    watchPair(nullptr, nullptr, x, y);
    pullFromComponents();
}

void UI_ScrollValue2D::detach()
{
    UI_ScrollValue *x = xScroll, *y = yScroll;
    xScroll = yScroll = nullptr;
    watchPair(x, y, nullptr, nullptr);
}

void UI_ScrollValue2D::setComponents(UI_ScrollValue *x, UI_ScrollValue *y)
{
    UI_ScrollValue *old[2] = {xScroll, yScroll};
    detach();
    attach(x, y);
    // The components it made live as long as it does: whoever took one
    // from it may still hold it. Those that took a component it let go
    // forget it now, so that none keeps a value whose life it does not
    // follow.
    for (UI_ScrollValue *c : old)
        if (c && c != x && c != y)
            forgetInDependents(c);
}

void UI_ScrollValue2D::forgetInDependents(UI_Object *component)
{
    // A dependent may leave the list while it hears: walk a copy.
    std::vector<UI_Object *> deps;
    for (int i = 0; i < getDependentCount(); i++)
        deps.push_back(getDependent(i));
    for (UI_Object *d : deps)
        if (d && d != component)
            d->objectDeleted(component);
}

void UI_ScrollValue2D::pullFromComponents()
{
    float xy[2] = {xScroll ? xScroll->getFloat() : 0.0f,
                   yScroll ? yScroll->getFloat() : 0.0f};
    setValues(xy, 2);
}

void UI_ScrollValue2D::handleEvent(UI_Event *event)
{
    if (event->type == UI_VALUE_CHANGE && isComponent(event->value))
    {
        pullFromComponents();
        changed(event->value, event->data, &event->state);
        return;
    }
    UI_Value::handleEvent(event);
}

void UI_ScrollValue2D::changed(UI_Object *source, int data,
                               const UI_DeviceState *state)
{
    UI_Value::changed(source, data, state);
    if (source == this || isComponent(source))
        return;
    // The pair was written directly: the components follow.
    float xy[2] = {0, 0};
    getValues(xy, 2);
    UI_ScrollValue *parts[2] = {xScroll, yScroll};
    for (int i = 0; i < 2; i++)
        if (parts[i] && parts[i]->getFloat() != xy[i])
        {
            parts[i]->setValue(xy[i]);
            parts[i]->changed(this, 1, nullptr);
        }
}

void UI_ScrollValue2D::objectDeleted(UI_Object *gone)
{
    const bool component = isComponent(gone);
    if (gone == xScroll)
        xScroll = nullptr;
    if (gone == yScroll)
        yScroll = nullptr;
    UI_Value::objectDeleted(gone);
    // A component given by the caller went first: what took it from here
    // hears of it too (as the object it still is while it goes).
    if (component)
        forgetInDependents(gone);
}
