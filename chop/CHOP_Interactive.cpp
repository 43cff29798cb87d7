#include "chop/CHOP_Interactive.h"

#include <algorithm>

#include "clip/CL_Clip.h"

void CHOP_Interactive::rebuildStates(float time)
{
    OP_Context ctx = cookRequestAt(time);
    std::vector<std::string> &names = myLiveNames;
    names.clear();
    getLiveChannels(names, ctx);
    for (int i = myClip->getNumTracks(); i-- > 0;) {
        const char *name = myClip->getTrack(i)->getName();
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        myClip->removeTrack(i);
        if (i < (int)myStates.size())
            myStates.erase(myStates.begin() + i);
    }
    std::vector<CL_Track *> &order = myTrackOrder;
    order.clear();
    for (size_t k = 0; k < names.size(); k++) {
        CL_Track *t = myClip->getTrack(names[k].c_str());
        if (t && std::find(order.begin(), order.end(), t) != order.end())
            continue; // a repeated name has its track already
        if (!t) {
            t = myClip->addTrack(names[k].c_str());
            const size_t at = std::min(order.size(), myStates.size());
            myStates.insert(myStates.begin() + (long)at,
                            makeState(names[k].c_str(), t, time));
        }
        order.push_back(t);
    }
    applyTrackOrder();
}
