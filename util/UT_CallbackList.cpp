/*
 * Keeps callbacks in heap-allocated entries whose index in the pointer array is the caller's
 * handle. Both add overloads go through store, which overwrites, reuses or appends an entry and
 * sets one callback kind while nulling the other. An entry with both callbacks null is free, which
 * is how remove marks it and how store finds it again. Each callAll overload visits the whole
 * array and skips entries that lack its kind of callback.
 */
#include "util/UT_CallbackList.h"

#include <new>

UT_CallbackList::UT_CallbackList() {}

UT_CallbackList::~UT_CallbackList() { clear(); }

int UT_CallbackList::add(int *handle, void *data, Callback fn)
{
    return store(handle, data, fn, nullptr);
}

int UT_CallbackList::add(int *handle, void *data, EventCallback fn)
{
    return store(handle, data, nullptr, fn);
}

int UT_CallbackList::store(int *handle, void *data, Callback fn,
                           EventCallback eventFn)
{
    const int n = int(myEntries.count());
    int h = *handle;
    if (h >= 0 && h < n)
    {
        Entry *e = static_cast<Entry *>(myEntries[unsigned(h)]);
        e->fn = fn;
        e->eventFn = eventFn;
        e->data = data;
        return 1;
    }
    // A handle at or past the count skips this search and goes straight to the append below.
    if (h < 0)
    {
        // Reuse the lowest free slot.
        for (int i = 0; i < n; i++)
        {
            Entry *e = static_cast<Entry *>(myEntries[unsigned(i)]);
            if (!e->fn && !e->eventFn)
            {
                e->fn = fn;
                e->eventFn = eventFn;
                e->data = data;
                *handle = i;
                return 1;
            }
        }
    }
    Entry *e = new (std::nothrow) Entry;
    if (!e)
        return 0;
    e->fn = fn;
    e->eventFn = eventFn;
    e->data = data;
    int index = myEntries.append(e);
    if (index < 0)
    {
        // The array did not take the entry, so it is still owned here.
        delete e;
        return 0;
    }
    *handle = index;
    return 1;
}

void UT_CallbackList::remove(int handle)
{
    if (handle < 0 || handle >= int(myEntries.count()))
        return;
    // The array is not shortened, because the handles of later entries are their indices and would
    // shift.
    Entry *e = static_cast<Entry *>(myEntries[unsigned(handle)]);
    e->fn = nullptr;
    e->eventFn = nullptr;
    e->data = nullptr;
}

void UT_CallbackList::callAll(int arg)
{
    // A callback may add entries; the count is read afresh each time.
    for (unsigned i = 0; i < myEntries.count(); i++)
    {
        // Entries are allocated one by one, so e stays valid when a callback's add grows the
        // array.
        Entry *e = static_cast<Entry *>(myEntries[i]);
        if (e->fn)
            e->fn(e->data, arg);
    }
}

void UT_CallbackList::callAll(void *event)
{
    for (unsigned i = 0; i < myEntries.count(); i++)
    {
        Entry *e = static_cast<Entry *>(myEntries[i]);
        if (e->eventFn)
            e->eventFn(e->data, event);
    }
}

void UT_CallbackList::clear()
{
    for (unsigned i = 0; i < myEntries.count(); i++)
        delete static_cast<Entry *>(myEntries[i]);
    myEntries.clear();
}

UT_CallbackList *UTgetCallbackList()
{
    // Never destroyed: the process ends without static destructors.
    static UT_CallbackList *theList = new UT_CallbackList;
    return theList;
}
