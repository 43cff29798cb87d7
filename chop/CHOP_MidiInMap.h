// The MIDI In Map operator: shows the MIDI mapping and beat state (the
// mapped sliders and buttons, the bank, listen and tap states) as
// channels, cooks again when the state changes and can send the other
// listeners a go-live notice.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

PRM_Template *CHOPgetMidiInMapTemplates();

// Parameter positions counted from "sliders".
enum CHOP_MidiInMapParm { MAP_SLIDERS = 0, MAP_BUTTONS, MAP_BANK, MAP_LISTEN, MAP_TAP,
                          MAP_TRANSPOSE, MAP_GOLIVE, MAP_RATE, MAP_LEFT, MAP_RIGHT,
                          MAP_DEFVAL };
static_assert(MAP_DEFVAL == 10, "MIDI In Map parameters keep their table order");

class CHOP_MidiInMap : public CHOP_Node {
public:
    enum { TABLE_SIZE = 96 };

    CHOP_MidiInMap(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_MidiInMap() override;

    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
    int cookMyChop(OP_Context &ctx) override;
    int isAutoRecording() const override { return 1; }

    // The beat state's listener (listener: the node).
    static void beatStateChanged(void *listener, const void *event);

    int getSliderMap(int i) const { return mySliderMap[(size_t)i]; }
    int getButtonMap(int i) const { return myButtonMap[(size_t)i]; }

private:
    int checkLayout(float t);
    int layoutChannels(float t);
    int outputCount() const;
    float output(int k) const;
    void changed(const void *event);

    UT_PatternList mySliderNames{97};
    UT_PatternList myButtonNames{97};
    std::vector<int> mySliderMap;
    std::vector<int> myButtonMap;
    std::string myBankName;
    std::string myTapName;
    std::string myListenName;
    int myTranspose = -1;
    int myBase = -1;
    // The values kept over a new layout, in channel order.
    std::vector<float> myKept;
    // Set when a zero rate stopped a new layout after its channels were
    // deleted: the next cook lays them out whatever the parameters say.
    bool myRelayout = false;
};
