#include "chop/CHOP_TrackRebuild.h"

#include <algorithm>
#include <iostream>

#include "clip/CL_Clip.h"

void CHOP_TrackRebuild::rebuildStates(float time)
{
    OP_Context ctx = cookRequestAt(time);
    std::vector<std::string> names;
    getChannelNames(names, ctx);
    CL_Clip *in = getInputClip(0, ctx);
    for (size_t i = myStates.size(); i-- > 0;) {
        const std::string &name = myStates[i]->getName();
        if (!in || !in->getTrack(name.c_str())) {
            std::cerr << "Deleting channel block " << name << "\n";
            myStates.erase(myStates.begin() + (long)i);
        }
    }
    for (int k = 0; in && k < in->getNumTracks(); k++) {
        CL_Track *t = in->getTrack(k);
        if (!findState(t->getName()))
            myStates.push_back(makeState(t->getName(), t, time));
    }
    for (int i = myClip->getNumTracks(); i-- > 0;) {
        bool keep = false;
        for (const std::string &n : names)
            keep = keep || n == myClip->getTrack(i)->getName();
        if (!keep) {
            std::cerr << "Deleting track " << i << "\n";
            myClip->removeTrack(i);
        }
    }
    std::vector<CL_Track *> order;
    for (const std::string &n : names) {
        CL_Track *t = myClip->getTrack(n.c_str());
        if (!t) {
            t = myClip->addTrack(n.c_str());
            t->constant(0);
        }
        // Two names alike share one track.
        if (std::find(order.begin(), order.end(), t) == order.end())
            order.push_back(t);
    }
    myClip->setTrackOrder(order);
}
