// The music list of the audio panel: songs read from a text file
// ("Music/music.txt"), one row each with a play button and an information
// menu. Pressing a song's button plays its sound through the current panel
// application, runs its script (at the synth's trust when the list came
// with the synth), sets the beat tempo and resets the beat timing.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Vector.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class UI_Look;

// What the file says of one song.
struct PLAY_SongData {
    std::string name;
    std::string artist;
    std::string email;
    std::string location;
    std::string link;
    int bpm = -1;
    int reset = -1;
    int resetFrame = 1;
    std::string script;
    std::string chop;
};

// Limits of a list file: characters of a line (the rest of a longer line
// is dropped), songs, and bytes read in all.
enum {
    PLAY_MUSIC_LINE_MAX = 1023,
    PLAY_MUSIC_SONG_MAX = 1000,
    PLAY_MUSIC_BYTES_MAX = 4 << 20
};

// Reads the songs of a list file: "#" lines and empty lines are skipped,
// trailing white space goes, a line longer than its key gives the key's
// field ("name:" starts a song, lines before the first are ignored).
// Stops at PLAY_MUSIC_SONG_MAX songs or PLAY_MUSIC_BYTES_MAX bytes.
void PLAYparseMusicList(std::istream &in, std::vector<PLAY_SongData> &songs);

// The play button's help text of a song.
std::string PLAYsongHelp(const PLAY_SongData &song);

class PLAY_Song;

// The information menu of a song: name, location, tempo, reset, reset
// frame, script, artist, email, then its link (choosing the link opens it).
class PLAY_SongInfoMenu : public UI_MenuValue
{
public:
    explicit PLAY_SongInfoMenu(const PLAY_Song *song) : mySong(song) {}
    int getEntryCount() const override { return 9; }
    const char *getEntryLabel(int i) const override;
    const UT_Color *getEntryColor(int i) const override;

private:
    const PLAY_Song *mySong;
    mutable std::string myText;
};

class PLAY_Song
{
public:
    explicit PLAY_Song(const PLAY_SongData &data);
    PLAY_SongData data;
    std::unique_ptr<UI_Value> playValue;
    std::unique_ptr<PLAY_SongInfoMenu> infoValue;
};

class PLAY_MusicList : public UI_Feel
{
public:
    // Runs a command line in place of the project's interpreter.
    typedef std::function<void(const char *line)> CommandRunner;

    PLAY_MusicList();
    ~PLAY_MusicList() override;
    const char *className() const override { return "PLAY_MusicList"; }

    // Set: the per-user "$HOME/kelvo/Music/music.txt" on disk; clear:
    // "Music/music.txt" found through the program's file lookup.
    void setUserSource(int on) { myUserSource = on; }
    // null runs through the project's command interpreter.
    void setCommandRunner(CommandRunner runner) { myRunner = std::move(runner); }

    // Clears the list and reads the list file; the number of songs, or -1
    // when no file opens.
    int load();
    void clear();
    // Plays the song of that index (its play value set and announced).
    void play(int index);

    int getSongCount() const { return int(mySongs.size()); }
    const PLAY_Song &getSong(int i) const { return *mySongs[size_t(i)]; }
    const std::string &getPath() const { return myPath; }
    const std::string &getFolder() const { return myFolder; }
    int isSynthList() const { return mySynthList; }

    void handlePlay(UI_Event *event);
    void handleLink(UI_Event *event);

private:
    void addSong(const PLAY_SongData &data);
    // Runs a line in the project's interpreter; synthContent set, at the
    // synth's trust.
    void run(const std::string &line, int synthContent);

    std::vector<std::unique_ptr<PLAY_Song>> mySongs;
    std::vector<UI_Feel *> myRows;
    std::string myFolder;
    std::string myPath;
    int myUserSource = 0;
    // The list read is a member of the mounted synth's archive.
    int mySynthList = 0;
    CommandRunner myRunner;
};
