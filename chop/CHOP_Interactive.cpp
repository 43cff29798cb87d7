/*
 * Drops the tracks whose names are gone, then walks the live names in order, finding or adding a
 * track for each. The order gathered on that walk is applied last, once no more tracks are added
 * or removed.
 */
#include "chop/CHOP_Interactive.h"

#include <algorithm>
#include <cstring>

#include "clip/CL_Clip.h"

void CHOP_Interactive::rebuildStates(float time)
{
    OP_Context ctx = cookRequestAt(time);
    std::vector<std::string> &names = myLiveNames;
    names.clear();
    getLiveChannels(names, ctx);
    const auto before = [](const char *a, const char *b) { return std::strcmp(a, b) < 0; };
    std::vector<const char *> &sorted = mySortedNames;
    sorted.clear();
    for (const std::string &name : names)
        sorted.push_back(name.c_str());
    std::sort(sorted.begin(), sorted.end(), before);
    // Counting down keeps the indices still to be visited valid after a removal.
    for (int i = myClip->getNumTracks(); i-- > 0;) {
        const char *name = myClip->getTrack(i)->getName();
        if (std::binary_search(sorted.begin(), sorted.end(), name, before))
            continue;
        myClip->removeTrack(i);
        if (i < (int)myStates.size())
            myStates.erase(myStates.begin() + i);
    }
    std::vector<CL_Track *> &order = myTrackOrder;
    order.clear();
    // Tracks are placed by index; new ones are appended after those kept.
    std::vector<char> &placed = myPlaced;
    // Sized for the kept tracks plus one new track per name: 2 kept and 3 names give 5 marks.
    placed.assign((size_t)myClip->getNumTracks() + names.size(), 0);
    for (size_t k = 0; k < names.size(); k++) {
        int index = -1;
        CL_Track *t = myClip->getTrack(names[k].c_str(), &index);
        if (t && placed[(size_t)index])
            continue; // a repeated name has its track already
        if (!t) {
            t = myClip->addTrack(names[k].c_str());
            myClip->getTrack(t->getName(), &index);
            // With tracks a, c and names a, b, c, b arrives when order holds one track, so its
            // state goes in at 1, before c's.
            const size_t at = std::min(order.size(), myStates.size());
            myStates.insert(myStates.begin() + (long)at,
                            makeState(names[k].c_str(), t, time));
        }
        if (index >= 0 && (size_t)index < placed.size())
            placed[(size_t)index] = 1;
        order.push_back(t);
    }
    applyTrackOrder();
}
