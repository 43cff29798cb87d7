// Process-wide list of callbacks fn(data, arg), addressed by handles (entry
// indices). Removed entries keep their slots for reuse. Main thread only.
// An entry may instead hold an event callback fn(data, event) that hears
// records passed by address (the viewers' pick events).
#pragma once

#include "util/UT_PtrArray.h"

class UT_CallbackList {
public:
    typedef void (*Callback)(void *data, int arg);
    typedef void (*EventCallback)(void *data, void *event);

    UT_CallbackList();
    ~UT_CallbackList();

    UT_CallbackList(const UT_CallbackList &) = delete;
    UT_CallbackList &operator=(const UT_CallbackList &) = delete;

    // 0 <= *handle < count: that entry gets fn and data. Negative: the
    // first free entry is reused, or one is appended. count or more: an
    // entry is appended. In the last two cases *handle receives its index.
    // Returns 1, or 0 (handle unchanged) when the list cannot grow.
    int add(int *handle, void *data, Callback fn);
    // The same for an event callback (the entry's int callback goes).
    int add(int *handle, void *data, EventCallback fn);
    // Clears the entry's fn and data; the slot stays for reuse.
    void remove(int handle);
    // Calls fn(data, arg) for every entry with a callback, in index order.
    void callAll(int arg);
    // Calls fn(data, event) for every entry with an event callback, in
    // index order.
    void callAll(void *event);
    // Deletes every entry and empties the list.
    void clear();

    int entries() const { return int(myEntries.count()); }

private:
    struct Entry {
        Callback fn;
        EventCallback eventFn;
        void *data;
    };

    int store(int *handle, void *data, Callback fn, EventCallback eventFn);

    UT_PtrArray myEntries;
};

// The process-wide list, created empty on first use and never destroyed.
UT_CallbackList *UTgetCallbackList();
