// Listeners of one node's change events. Removed entries leave empty
// slots that later additions reuse, so a callback may add or remove
// interests while the list is being notified.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

class OP_Node;

typedef void (*OP_EventCallback)(OP_Node *owner, void *data, int event,
                                 intptr_t eventData);

class OP_InterestList {
public:
    explicit OP_InterestList(OP_Node *owner) : myOwner(owner) {}
    OP_InterestList(const OP_InterestList &) = delete;
    OP_InterestList &operator=(const OP_InterestList &) = delete;

    void addInterest(void *data, OP_EventCallback callback);
    int hasInterest(void *data, OP_EventCallback callback) const;
    void removeInterest(void *data, OP_EventCallback callback);
    void notify(int event, intptr_t eventData);
    int entries() const;

private:
    struct Entry {
        OP_EventCallback callback;
        void *data;
    };
    std::vector<Entry> myEntries;  // callback null: empty slot
    OP_Node *myOwner;
};
