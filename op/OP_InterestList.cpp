/*
 * Keeps callback and data pairs for one node and calls them with its events. Removal blanks a slot
 * instead of erasing it, so indices stay valid while notify runs.
 */
#include "op/OP_InterestList.h"

void OP_InterestList::addInterest(void *data, OP_EventCallback callback)
{
    if (!callback)
        return;
    for (Entry &e : myEntries)
        if (!e.callback) {
            e = Entry{callback, data};
            return;
        }
    if (myEntries.size() == myEntries.capacity())
        myEntries.reserve(myEntries.size() + 64);
    myEntries.push_back(Entry{callback, data});
}

int OP_InterestList::hasInterest(void *data, OP_EventCallback callback) const
{
    for (size_t i = myEntries.size(); i-- > 0;)
        if (myEntries[i].callback == callback && myEntries[i].data == data)
            return 1;
    return 0;
}

void OP_InterestList::removeInterest(void *data, OP_EventCallback callback)
{
    // All matching slots are blanked, so one call undoes repeated additions of the same pair.
    for (Entry &e : myEntries)
        if (e.callback == callback && e.data == data)
            e = Entry{nullptr, nullptr};
}

void OP_InterestList::notify(int event, intptr_t eventData)
{
    // Indices, not iterators: a callback may add entries.
    for (size_t i = myEntries.size(); i-- > 0;) {
        if (i >= myEntries.size())
            continue;
        // The entry is copied because a callback may grow the vector and move its storage. Entries
        // appended meanwhile lie past i and are not called this round.
        Entry e = myEntries[i];
        if (e.callback)
            e.callback(myOwner, e.data, event, eventData);
    }
}

int OP_InterestList::entries() const
{
    int n = 0;
    for (const Entry &e : myEntries)
        if (e.callback)
            n++;
    return n;
}
