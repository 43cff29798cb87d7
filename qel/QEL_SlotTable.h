// A process-wide table of objects that belong to single instructions (a
// spline's keys, a texture map's handle): an instruction's argument cell
// records the slot of its object. Released slots are empty and are reused,
// the highest first; the table never shrinks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <class T> class QEL_SlotTable {
public:
    // The largest slot a cell can record.
    static constexpr size_t theMaxSlot = 0xFFFF;

    // Puts obj in the highest empty slot, else in a new last one; -1 (obj
    // dropped) when no slot a cell can record is left.
    int place(std::unique_ptr<T> obj)
    {
        size_t slot = mySlots.size();
        if (myEmpty > 0) {
            for (size_t i = mySlots.size(); i-- > 0;)
                if (!mySlots[i]) {
                    slot = i;
                    break;
                }
        }
        if (slot > theMaxSlot)
            return -1;
        if (slot == mySlots.size())
            mySlots.emplace_back();
        else
            --myEmpty;
        mySlots[slot] = std::move(obj);
        return (int)slot;
    }
    T *get(size_t slot) const { return slot < mySlots.size() ? mySlots[slot].get() : nullptr; }
    void release(size_t slot) { take(slot); }
    // Empties the slot and hands its object to the caller (null when the
    // slot held none).
    std::unique_ptr<T> take(size_t slot)
    {
        std::unique_ptr<T> obj;
        if (slot < mySlots.size() && mySlots[slot]) {
            obj = std::move(mySlots[slot]);
            ++myEmpty;
        }
        return obj;
    }
    int live() const
    {
        int n = 0;
        for (const auto &s : mySlots)
            n += s ? 1 : 0;
        return n;
    }

private:
    std::vector<std::unique_ptr<T>> mySlots;
    int myEmpty = 0;
};
