// Track files (.kvt): a recorded arrangement of the channel operators that
// mix a synth's material. A track is an archive with two members: "sname",
// the synth it was made for, and "network", the channel network that
// replaces the synth's "mixer" in "ch". The player loads tracks (from the
// load dialog, or when it is handed a track file to open) but never writes
// them.
//
// A track is synth content: it loads at the synth's trust. The network is
// loaded beside the old "mixer", which is set aside under another name
// first: only a load that succeeds replaces it; after a fatal load what
// the track made goes and the old "mixer" comes back.
#pragma once

#include "si/SI_SaveLoad.h"

#include <iosfwd>
#include <string>

class UT_String;
class VFS_Archive;

class AP_TrackFile : public SI_SaveFile
{
public:
    AP_TrackFile();
    ~AP_TrackFile() override;

    const char *className() const override { return "AP_TrackFile"; }

    // Saving is not offered: always 0, and getError keeps the message of
    // the last failed load.
    int save() override;
    // Loads the track named by the value; 1 on success, else 0 with the
    // message in getError.
    int load() override;
    const char *getError() override { return myError.c_str(); }
    // The error texts of the last load that counted as loaded although
    // parts of its network failed (an error below fatal); empty after a
    // clean load or a failed one.
    const char *getLoadProblems() override { return myProblems.c_str(); }
    const char *getPattern() override { return "*.kvt"; }

    // Puts the network read from the stream in place of "ch"'s "mixer";
    // 1 on success (errors below fatal count as success).
    int putNetworkInPlace(std::istream &in);

    // The text of the member "sname" of the archive at path; out is
    // emptied first. 1 when the file is an archive holding that member.
    static int readSynthName(const char *path, UT_String &out);
    // The same from an archive already mounted (its AUX members).
    static int readSynthName(VFS_Archive &archive, UT_String &out);

private:
    std::string myError;
    std::string myProblems;
};

// The process-wide track file, made on first use.
AP_TrackFile *APgetTrackFile();

// Fills the player's track hooks: the default track name after a load and
// the load dialog.
void APinstallTrackFile();
