#include "geo/GB_Element.h"

#include <mutex>
#include <new>
#include <unordered_map>

GB_GroupMask GB_Element::theNoMask;
const GB_AttributeData GB_Element::theNoValues;

namespace {

// The extras and extensions of elements that do not lie in the pool (an
// element on the stack or in a block of the general heap): rare, so a
// table under a lock serves.
struct LooseRecord {
    GB_ElementExtras extras;
    void *extension = nullptr;
};

struct LooseTable {
    std::mutex lock;
    std::unordered_map<const GB_Element *, LooseRecord> records;
};

LooseTable &looseTable()
{
    // Never destroyed: elements with the program's lifetime may go after
    // the table would.
    static LooseTable *t = new LooseTable;
    return *t;
}

} // namespace

GB_ElementExtras *
GB_Element::makeExtras()
{
    if (GBpoolRefOf(this)) {
        void *r = GBpoolSideRecord(this, GB_SIDE_EXTRAS);
        if (!r)
            return nullptr;
        myBits |= theSlabExtras;
        return new (r) GB_ElementExtras;
    }
    LooseTable &t = looseTable();
    std::lock_guard<std::mutex> g(t.lock);
    myBits |= theLooseExtras;
    // Node storage: the record stays where it is while others come and go.
    return &t.records[this].extras;
}

GB_ElementExtras *
GB_Element::findLooseExtras() const
{
    LooseTable &t = looseTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.records.find(this);
    return it == t.records.end() ? nullptr : &it->second.extras;
}

void
GB_Element::releaseExtras()
{
    if (myBits & theSlabExtras) {
        auto *e = static_cast<GB_ElementExtras *>(GBpoolFindSideRecord(this, GB_SIDE_EXTRAS));
        // The record is left as it was made, for the slot's next element.
        e->~GB_ElementExtras();
        new (e) GB_ElementExtras;
    }
    if ((myBits & theExtension) && GBpoolRefOf(this))
        *static_cast<void **>(GBpoolFindSideRecord(this, GB_SIDE_EXTENSION)) = nullptr;
    if ((myBits & theLooseExtras) || ((myBits & theExtension) && !GBpoolRefOf(this))) {
        LooseTable &t = looseTable();
        std::lock_guard<std::mutex> g(t.lock);
        t.records.erase(this);
    }
    myBits &= ~(theSlabExtras | theLooseExtras | theExtension);
}

void *
GB_Element::findExtension() const
{
    if (GBpoolRefOf(this))
        return *static_cast<void **>(GBpoolFindSideRecord(this, GB_SIDE_EXTENSION));
    LooseTable &t = looseTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.records.find(this);
    return it == t.records.end() ? nullptr : it->second.extension;
}

void
GB_Element::setExtension(void *p)
{
    if (!p && !(myBits & theExtension))
        return;
    if (GBpoolRefOf(this)) {
        void **r = static_cast<void **>(GBpoolSideRecord(this, GB_SIDE_EXTENSION));
        if (!r)
            throw std::bad_alloc();
        *r = p;
    } else {
        LooseTable &t = looseTable();
        std::lock_guard<std::mutex> g(t.lock);
        if (p) {
            t.records[this].extension = p;
        } else {
            auto it = t.records.find(this);
            if (it != t.records.end()) {
                it->second.extension = nullptr;
                // Only an element with loose extras keeps its record.
                if (!(myBits & theLooseExtras))
                    t.records.erase(it);
            }
        }
    }
    if (p)
        myBits |= theExtension;
    else
        myBits &= ~theExtension;
}
