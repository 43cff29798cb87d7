// The movie panel operator: a chooser among movies. Each channel
// description names a movie file and a range within it; the panel shows one
// toggle per movie and exactly one movie is current. Its output is not one
// channel per gadget: the cook writes, as its toggles ask, the current
// movie's index, one on/off channel per movie, and the lengths and playback
// positions of the movies. Movie image operators read the current movie
// through getMovieInfo.
#pragma once

#include <string>
#include <vector>

#include "panels/chop/CHOP_Panel.h"

PRM_Template *CHOPgetMoviePanelTemplates();

// Units of the length and position channels.
enum CHOP_MovieFormat {
    CHOP_MOVIE_SAMPLES = 0,  // the movie's own time units
    CHOP_MOVIE_FRAMES = 1,   // seconds x frame rate + 1
    CHOP_MOVIE_SECONDS = 2,
    CHOP_MOVIE_FRACTION = 3  // of the movie's length
};
static_assert(CHOP_MOVIE_FRACTION == 3, "output formats keep their menu order");

class CHOP_MoviePanel : public CHOP_Panel {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_MoviePanel(OP_Network *parent, const char *name,
                    OP_OperatorType *type);
    ~CHOP_MoviePanel() override;

    // With no source, the number of movies; otherwise fills source from
    // movie index (the current one when negative) and answers 1, or 0
    // outside the descriptions.
    int getMovieInfo(OP_MovieSource *source, int index) override;

    int cookMyChop(OP_Context &ctx) override;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    // Selects movie index when value is above 0 (the channels are never
    // written: the cook makes them).
    int setChannelValue(int index, float value, int mode) override;
    // 1 for the current movie, else 0.
    float getChannelValue(int index) override;
    int getParmClass(int parmIndex) override;
    // "On" above 0, else "Off".
    int formatChannelValue(UT_String &out, float value, int index) override;
    int getItemLabel(int index, UT_String &out) override;
    OP_Node *getReferenceInput(int) override { return nullptr; }
    // The change event carries no channel.
    int getChannelOfGadget(int) override { return -1; }
    void getImageFiles(std::vector<std::string> &files,
                       std::vector<int> &flags) override;
    int trigger(OP_Context &ctx, int index, int state) override;
    void getHotKeySource(int &menuItem, int &count) override;

    // A played segment applied to the panel: index within the output sets
    // that channel's samples; a negative index (the end mark) selects the
    // movie the output now names.
    void setValueIfChanged(int index, float value) override;

    // A key going down (down 1) or up; 1 when a movie has that key.
    int keyEvent(int key, int down);

    int getCurrentMovie() const { return myCurrent; }
    int getSelectionCounter() const { return mySelection; }

    // Sets texres to the size of settexres item (128 .. 1024 1024).
    int setTextureResFromMenu(int item, float time);

private:
    // The current movie as the output channels name it.
    int movieFromOutput() const;
    // Refreshes the current movie from the output when it is unknown or
    // segments are playing.
    void refreshCurrent();
    // Length and playback position of movie m in seconds (raw 0) or its
    // own units (raw 1); 0 outside the descriptions or when unopenable.
    float movieLength(int m, int raw);
    float movieTime(int m, int raw);

    int myBase = -1;
    int myCurrent = -1;
    int mySelection = 0;
    CHOP_PanelKeyBank myKeys{*this, CHOP_PanelKeyBank::CHOP_KEYS_FIRST_DOWN};
};
