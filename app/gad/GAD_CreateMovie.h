// The Create Movie dialog: records a control-panel 3D view frame by frame
// into a movie. It steps the global time through a frame range, lets each
// frame cook and draw through one pass of the event loop, captures the
// chosen viewer and hands the picture to the movie writer. One dialog
// exists, made on first use; the player opens it from its menu.
#pragma once

#include "app/AP_Interface.h"
#include "ui/UI_Value.h"

#include <memory>
#include <string>

class DM_SavePicMenu;
class GAD_PlayerView;
class MV_MovieOutput;
class SI_ViewerMenuValue;
class UI_MenuValue;
class UI_TextDisplay;
class UT_Raster;

class GAD_CreateMovie : public AP_Interface
{
public:
    GAD_CreateMovie();
    ~GAD_CreateMovie() override;

    // The process-wide dialog, made on first use.
    static GAD_CreateMovie *getInstance();

    const char *className() const override { return "GAD_CreateMovie"; }
    void initApplication(UI_Manager *manager, int argc, char **argv) override;

    // Opens (expanding the output path first) or closes the dialog.
    void setOpen(int open);
    // The frame range to record: the dialog's own when "mv.specifyrange"
    // is set, else the segments'.
    void getRange(int &start, int &end);
    // Adds "Current Frame Range" to the messages when the range changed
    // since it was last shown.
    void showRange();
    // Appends a line to the messages of "mv.text" (and to messages()).
    void addMessage(const char *text);
    // The output path of the pathname value: variables and "~" expanded,
    // a leading "./" dropped, made absolute.
    std::string outputPath();
    int isRecording() const { return myRecording; }

    UI_Value *value(const char *name) { return getValueSymbol(name, 0); }
    // Every message added so far, one a line.
    const std::string &messages() const { return myMessages; }

    // Handlers.
    void picMenuChanged(UI_Event *e);
    void viewerMenuChanged(UI_Event *e);
    void specifyResChanged(UI_Event *e);
    void specifyRangeChanged(UI_Event *e);
    void specifyViewerChanged(UI_Event *e);
    void autoIncrementChanged(UI_Event *e);
    void doLodChanged(UI_Event *e);
    void showHelp(UI_Event *e);
    void recordChanged(UI_Event *e);
    void viewMovie(UI_Event *e);
    void rangeChanged(UI_Event *e);

protected:
    // The picture of the recorded viewer at the recording size, null when
    // none was captured; *failed is set when the viewer could not draw.
    virtual const UT_Raster *captureFrame(GAD_PlayerView *view, int width,
                                          int height, int *failed);

private:
    int findViewer();
    // The viewer being recorded, found again by its operator (the panel
    // may have been rebuilt or the operator deleted since the last frame).
    GAD_PlayerView *currentViewer();
    void recordFrames();
    void addFrame(int frame, int first, int last);
    void stopRecording();
    // The record switch set back to Stop after a recording that could not
    // start.
    void backToIdle();

    int myInitialised = 0;
    int myRecording = 0;
    int myWidth = -1;
    int myHeight = -1;
    // The recorded viewer's operator, by unique id.
    int myViewerId = -1;
    std::string myPath;
    std::string myMessages;
    UI_TextDisplay *myText = nullptr;
    int myTextLooked = 0;
    std::unique_ptr<MV_MovieOutput> myWriter;

    std::unique_ptr<UI_MenuValue> myPicMenu;
    std::unique_ptr<SI_ViewerMenuValue> myViewerMenu;
    std::unique_ptr<UI_MenuValue> myQualityMenu;
    std::unique_ptr<UI_MenuValue> myCodecMenu;
    UI_Value myOpen{0};
    UI_Value myPathName{"$PROJECT.mov"};
    UI_Value mySpecifyViewer{0};
    UI_Value myViewerName{"/ch/panel/viewer"};
    UI_Value myAutoIncrement;
    UI_Value mySpecifyRes{1};
    UI_Value myResX;
    UI_Value myResY;
    UI_Value mySpecifyRange;
    UI_Value myStartIndex{1};
    UI_Value myFrameRate;
    UI_Value myGlobalRate{1};
    UI_Value myFrameInc{1};
    UI_Value myFStart{1};
    UI_Value myFEnd{50};
    UI_Value myPlayMode{1};
    UI_Value myDoLod;
    UI_Value myLod{1};
    UI_Value myDoStartIndex{0};
    UI_Value myHelp{0};
    UI_Value myView{0};
};

// Deletes it (tests).
void GADreleaseCreateMovie();
// Fills the player's movie-dialog hook.
void GADinstallCreateMovie();
