// The application object behind the player's one replaceable panel window
// (the audio and music panel installs itself here). The rest of the player
// talks to whichever panel is current through these operations; on the
// plain base each of them is a harmless no-op. The plain base answers the
// toolkit by the application's name ("UI_Object"); only a panel deriving
// from it names itself.
#pragma once

#include "app/AP_Interface.h"
#include "ui/UI_Value.h"

class OP_Node;

class AP_PanelInterface : public AP_Interface
{
public:
    AP_PanelInterface() = default;
    // A panel that binds the named values of its dialog to handlers.
    AP_PanelInterface(const char *name, const char *const *valueNames,
                      const AP_ValueHandler *handlers)
        : AP_Interface(name, valueNames, handlers)
    {
    }
    ~AP_PanelInterface() override = default;

    // Opens (1) or closes (0) the panel's window: the open value changes
    // and the change is announced with the panel as its source.
    virtual void setOpen(int state);
    // Called at the end of every synth load, after the player's own
    // displays were refreshed.
    virtual void synthLoaded() {}
    // Plays a sound file; its length in seconds, or -1 when nothing plays.
    // A path synth content named (synthContent set) is read with the
    // synth's access and taken as it stands.
    virtual float playSong(const char *path, int synthContent = 0);
    // Takes the panel's sound from a channel operator (null: none); the
    // end time of its clip in seconds, or -1.
    virtual float playChop(OP_Node *chop);

    // The open state; a subclass names it in its initialisation.
    UI_Value &openValue() { return myOpenValue; }

protected:
    UI_Value myOpenValue;
};

// The current panel; a plain one is made when there is none.
AP_PanelInterface *APgetPanelInterface();
// Makes panel current, deleting another current one first.
void APsetPanelInterface(AP_PanelInterface *panel);
