#include "chop/CHOP_TrackRebuild.h"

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
    if (in)
        addMissingStates(*in, time);
    // The tracks a name names, found by the clip's name lookup: a synth's
    // names may run to hundreds of thousands, so nothing here compares
    // every track with every name.
    std::vector<char> &named = myNamed;
    named.assign((size_t)myClip->getNumTracks(), 0);
    for (const std::string &n : names) {
        int index = -1;
        if (myClip->getTrack(n.c_str(), &index) && index >= 0)
            named[(size_t)index] = 1;
    }
    for (int i = myClip->getNumTracks(); i-- > 0;) {
        if (!named[(size_t)i]) {
            std::cerr << "Deleting track " << i << "\n";
            myClip->removeTrack(i);
        }
    }
    std::vector<CL_Track *> &order = myOrder;
    order.clear();
    named.assign((size_t)myClip->getNumTracks(), 0);
    for (const std::string &n : names) {
        int index = -1;
        CL_Track *t = myClip->getTrack(n.c_str(), &index);
        if (!t) {
            t = myClip->addTrack(n.c_str());
            t->constant(0);
            index = myClip->getNumTracks() - 1;
            named.push_back(0);
        }
        // Two names alike share one track.
        if (index >= 0 && (size_t)index < named.size() && !named[(size_t)index]) {
            named[(size_t)index] = 1;
            order.push_back(t);
        }
    }
    myClip->setTrackOrder(order);
}
