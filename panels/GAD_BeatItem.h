// The beat component: the tempo, the playback frame, the beat-reset
// settings of the MIDI device mapper, a swirl that turns with the beat, LED
// rows for quarter beats and beats, a tempo increment control and the
// "listen" and "tap" buttons, each display bound to one channel of the beat
// operator.
#pragma once

#include "panels/GAD_Item.h"

#include <memory>
#include <vector>

class GAD_Panel;

class GAD_BeatItem : public GAD_Item
{
public:
    // The beat operator's channels by index.
    enum Channel
    {
        TAP = 0,
        LISTEN = 1,
        QUARTERBEATS = 2,
        RAMP = 3,
        BEATS = 4,
        PHASE = 5,
        BPM = 6
    };

    ~GAD_BeatItem() override;
    const char *className() const override { return "GAD_BeatItem"; }
    // The horizontal layout for direction 0, else the vertical one;
    // answers the container made.
    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);

    // The tempo value the field and the increment control share.
    UI_Value *getTempoValue() const { return myTempo; }

private:
    // A value of its own bound to channel, shown by feel (may be null);
    // withFeel binds the feel with the channel as well.
    UI_Value *bindChannel(const GAD_Description &d, OP_Node *node,
                          UI_Feel *feel, int channel, int withFeel = 0);
    // A number field of 4 digits and that many decimals.
    UI_Feel *numberField(UI_Value *value, float width, float height,
                         int decimals);
    UI_Feel *ledBar(const GAD_Description &d, OP_Node *node, int channel,
                    float width, float height);
    // The swirl over the phase and the ramp; phaseWithSwirl binds the
    // phase with the swirl as well as the ramp.
    UI_Feel *swirl(const GAD_Description &d, OP_Node *node, float width,
                   float height, int phaseWithSwirl);
    void buildHorizontal(const GAD_Description &d, OP_Node *node,
                         UI_Feel *box, float w, float h);
    void buildVertical(const GAD_Description &d, OP_Node *node, UI_Feel *box,
                       float w, float h);

    UI_Value *myTempo = nullptr;
    // The values of the bound displays: the child items that follow them
    // have no feel of their own to give them up with, so the item keeps
    // them.
    std::vector<std::unique_ptr<UI_Value>> myValues;
};
