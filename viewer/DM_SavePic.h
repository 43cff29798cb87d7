// The process-wide "Save Image..." dialog: the file name of the next
// viewport snapshot, a menu of the image formats offered, counting the file
// name up after each saved snapshot and an optional fixed output size.
//
// A snapshot draws the viewport again into what its window draws to (the
// back buffer, or a bound frame-buffer object), never the picture on screen,
// reads those pixels and writes them through the image library, which opens
// the file through the data door at the trust of the commands running: a
// synth's snapshot reaches only its scratch folder.
#pragma once

#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"

#include <memory>
#include <string>

class DM_Viewport;
class IMG_Raster;
class UI_Manager;

// The extensions offered: ".tif", ".jpg", ".bmp" and ".pic".
class DM_SavePicMenu : public UI_MenuValue {
public:
    const char *className() const override { return "DM_SavePicMenu"; }
    int getEntryCount() const override;
    const char *getEntryLabel(int i) const override;
};

class DM_SavePic : public UI_SymbolTables {
public:
    DM_SavePic();
    ~DM_SavePic() override;

    // Publishes the values, reads "DirectManip015/DM_SavePic.ui" and sets
    // the resolution fields' enabling. 1, or 0 when the dialog cannot be
    // read: a FATAL ERROR, which shuts the event queue down.
    int init(UI_Manager *manager);

    // Handlers.
    void pathChanged(UI_Event *event);
    void accept(UI_Event *event);
    void formatChosen(UI_Event *event);
    void overrideChanged(UI_Event *event);

    // The path with its extension replaced by the menu entry's (cut only
    // when none is offered for the entry).
    void setFormat(int entry);
    void setDialogOpen(int open);
    int isDialogOpen() const { return myOpen.getInt(); }

    // Saves the viewport's image to the file of the path value. 1 when it
    // was written; otherwise the message line tells why.
    int takeSnapshot(DM_Viewport *viewport);
    // Counts the last number of the file name up (a '.' before it dropped,
    // no leading zeros): shot9.jpg becomes shot10.jpg, frame.0007.tif
    // frame8.tif; a name without digits stays.
    void incrementName();

    UI_Value &pathValue() { return myPath; }
    UI_Value &messageValue() { return myMessage; }
    UI_Value &openValue() { return myOpen; }
    UI_Value &acceptValue() { return myAccept; }
    UI_Value &autoIncrementValue() { return myAutoIncrement; }
    UI_Value &overrideValue() { return myOverride; }
    UI_Value &widthValue() { return myWidth; }
    UI_Value &heightValue() { return myHeight; }
    DM_SavePicMenu *formatMenu() const { return myMenu.get(); }
    // The raster last written (the capture or the scaled one); null before
    // the first snapshot.
    const IMG_Raster *lastImage() const { return myLastImage; }
    int didResample() const { return myLastImage == myScaled.get(); }

    // The one dialog of the program, made and initialised on first need
    // (manager may be null); release ends it (tests, shutdown).
    static DM_SavePic *instance(UI_Manager *manager);
    static DM_SavePic *existing();
    static void release();

private:
    void failed(const char *why);

    std::unique_ptr<DM_SavePicMenu> myMenu;
    std::unique_ptr<IMG_Raster> myCapture;
    std::unique_ptr<IMG_Raster> myScaled;
    const IMG_Raster *myLastImage = nullptr;
    UI_Value myOpen{0};
    UI_Value myAccept;
    UI_Value myPath{"snapshot1.tif"};
    UI_Value myMessage{""};
    UI_Value myAutoIncrement{0};
    UI_Value mySpare;
    UI_Value myOverride{0};
    UI_Value myWidth{0};
    UI_Value myHeight{0};
};

// The file name counted up: split at the last run of digits after the
// last '/' (a '.' before the digits goes), then prefix, the number plus
// one without leading zeros and suffix (frame.0007.tif → frame8.tif);
// name unchanged when it has no digits there.
std::string DMnextNumberedName(const std::string &name);

// The path cut at its last '.' (unless a '/' follows it) with the
// extension appended (nothing appended for null).
std::string DMreplaceExtension(const std::string &path, const char *extension);
