// A window that holds one file chooser: the player's "Open Synth File:"
// window, and the modal dialog behind every file dialog of the program
// (SYSshowFileDialog answers through it once SIinstallFileDialog ran).
#pragma once

#include <memory>
#include <string>
#include <vector>

class SI_FileChooser;
class SI_LocalDirModel;
class UI_Value;
class UI_Window;

struct SI_ChooserWindowSpec
{
    std::string title;
    float x = 2.0f, y = 2.0f; // UI units
    float width = 5.0f;
    int rows = 10;
    std::vector<std::string> jumpList; // empty: the chooser's default
    std::string pattern = "*";
    // Accept and Cancel close the window; Cancel leaves the value alone.
    bool autoClose = true;
    // The chooser follows the trust of the commands running when the
    // window is made: made for synth content it sees only the synth's
    // scratch folder (SInewContentDirModel). The program's own windows
    // that the user alone opens leave it off.
    bool followTrust = false;
};

// The directory model a chooser made now gets: null while trusted commands
// run (the chooser makes its own model on the working folder), and while
// synth content runs a model confined to the synth's scratch folder (to
// nothing when it has none), which starts no outside viewer.
SI_LocalDirModel *SInewContentDirModel();

class SI_ChooserWindow
{
public:
    explicit SI_ChooserWindow(const SI_ChooserWindowSpec &spec);
    ~SI_ChooserWindow();
    SI_ChooserWindow(const SI_ChooserWindow &) = delete;
    SI_ChooserWindow &operator=(const SI_ChooserWindow &) = delete;

    // Binds the chooser to target (its chosen path goes there) and opens
    // the window.
    void open(UI_Value *target);
    void close();
    int isOpen() const;
    UI_Window *getWindow() const { return myWindow; }
    SI_FileChooser *getChooser() const { return myChooser; }

private:
    UI_Window *myWindow = nullptr;
    SI_FileChooser *myChooser = nullptr;
    SI_ChooserWindowSpec mySpec;
};

// The file dialog of the program: a modal "SI_ChooserWindow" with a file
// chooser until Accept or Cancel. Without a display it answers cancelled.
int SIshowFileDialog(const char *title, char *buf, size_t size,
                     const char *filter, int open, void *owner);
// The answer to a name the user accepted: SYS_DIALOG_OK with the name in
// buf; SYS_DIALOG_CANCELLED for an empty name; SYS_DIALOG_INVALID_NAME for
// a name longer than size - 1 (buf then holds what fits of it); and, for
// an open dialog, SI_DIALOG_SHOW_AGAIN (name in buf) when the name is not
// a file that exists, so that the dialog is shown again.
enum SI_FileDialogAnswer : int { SI_DIALOG_SHOW_AGAIN = -1 };
int SIfileDialogAnswer(const std::string &chosen, int open, char *buf, size_t size);
// Installs SIshowFileDialog as the platform's file dialog.
void SIinstallFileDialog();
