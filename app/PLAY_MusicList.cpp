/*
 * Reads a plain-text list of songs and shows each song as a row with a play button and a menu of
 * its details. load() opens the list, has PLAYparseMusicList() turn it into records, and addSong()
 * builds a row for each one. The button and the menu share UI values with the song, and a change
 * to one comes back to handlePlay() or handleLink(), which find the song by comparing value
 * pointers. mySynthList, set while loading, then decides how paths, scripts and links are treated.
 * clear() must undo the rows and interests before the songs are freed, so both load() and the
 * destructor go through it.
 */
#include "app/PLAY_MusicList.h"

#include "app/AP_PanelInterface.h"
#include "app/PLAY_Application.h"
#include "app/AP_Project.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "io/VFS_Open.h"
#include "op/OP_RootNetwork.h"
#include "si/SI_Button.h"
#include "si/SI_Look.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_Button.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_NumberString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>

namespace {

// Keys in the order they are tried.
enum SongField {
    // These numbers index theSongKeys, and the parser's loop ends at SONG_CHOP, so a new field
    // needs a key at the same position and the last enumerator must stay the loop's bound.
    SONG_NAME, SONG_ARTIST, SONG_LOCATION, SONG_LINK, SONG_EMAIL,
    SONG_BPM, SONG_RESET, SONG_RESET_FRAME, SONG_SCRIPT, SONG_CHOP
};
// Matching is by exact prefix and case. The colon is part of the key, which keeps "reset:" from
// also taking a "resetframe:" line.
const char *const theSongKeys[] = {"name:",  "artist:",     "location:",
                                   "link:",  "email:",      "bpm:",
                                   "reset:", "resetframe:", "script:",
                                   "CHOP:"};

void setSongField(PLAY_SongData &s, int field, const std::string &v)
{
    // SONG_NAME has no case here because the parser handles it itself: a name starts a new record
    // instead of filling the current one.
    switch (field) {
    case SONG_ARTIST: s.artist = v; break;
    case SONG_LOCATION: s.location = v; break;
    case SONG_LINK: s.link = v; break;
    case SONG_EMAIL: s.email = v; break;
    case SONG_BPM: s.bpm = UTleadingInt(v.c_str()); break;
    case SONG_RESET: s.reset = UTleadingInt(v.c_str()); break;
    case SONG_RESET_FRAME: s.resetFrame = UTleadingInt(v.c_str()); break;
    case SONG_SCRIPT: s.script = v; break;
    case SONG_CHOP: s.chop = v; break;
    default: break;
    }
}

// Text made of a variable's expansion: the synth's variables through the
// project's interpreter, else the environment.
std::string expandText(const std::string &text)
{
    // A temporary UI value does the expansion. Its text is copied into the returned string before
    // the value is destroyed, and a null result becomes an empty string.
    UI_Value v(text.c_str());
    v.expandVariables();
    const char *s = v.getString();
    return s ? s : "";
}

const UT_Color theInfoGrey(UT_Color::RGB, 0.6f, 0.6f, 0.6f);
const UT_Color theLinkGrey(UT_Color::RGB, 0.8f, 0.8f, 0.8f);

} // namespace

void PLAYparseMusicList(std::istream &in, std::vector<PLAY_SongData> &songs)
{
    // The extra byte is for the terminator, so a piece holds at most PLAY_MUSIC_LINE_MAX
    // characters.
    char buf[PLAY_MUSIC_LINE_MAX + 1];
    bool inSong = false;
    bool continuing = false;
    size_t bytes = 0;
    PLAY_SongData song;
    while (vfsReadLinePiece(in, buf, sizeof(buf))) {
        size_t len = std::strlen(buf);
        bytes += len;
        // Dropped pieces and comments count towards the limit too. The piece that crosses it is
        // not parsed, but the song in progress is still added after the loop.
        if (bytes > size_t(PLAY_MUSIC_BYTES_MAX))
            break;
        const bool whole = len > 0 && buf[len - 1] == '\n';
        // The rest of an over-long line is dropped.
        const bool skip = continuing;
        // Updated before any line is skipped, so the tail of an over-long comment is dropped as
        // well. For a line of two and a half buffers the first piece is parsed, the second is
        // skipped and keeps the flag set, and the third ends in a newline and clears it.
        continuing = !whole && len == sizeof(buf) - 1;
        if (skip)
            continue;
        if (len == 0 || buf[0] == '\n' || buf[0] == '#')
            continue;
        while (len > 0 && std::isspace((unsigned char)buf[len - 1]))
            buf[--len] = '\0';
        const std::string line(buf, len);
        for (int field = 0; field <= SONG_CHOP; field++) {
            const size_t klen = std::strlen(theSongKeys[field]);
            // A key with nothing after it does not match, so the field keeps its default and a
            // bare "name:" starts no song. Trailing blanks are already gone, so a match always has
            // a value: "bpm:  120" has a key length of 4, v moves on to 6 and the value is "120".
            if (line.size() <= klen || line.compare(0, klen, theSongKeys[field]))
                continue;
            size_t v = klen;
            while (v < line.size() && std::isspace((unsigned char)line[v]))
                v++;
            const std::string value = line.substr(v);
            if (field == SONG_NAME) {
                // A song is complete only when the next name arrives, so it is stored here; the
                // last one is stored after the loop.
                if (inSong) {
                    songs.push_back(song);
                    if (songs.size() >= size_t(PLAY_MUSIC_SONG_MAX))
                        return;
                }
                // Starting from a fresh record keeps fields of the previous song from leaking into
                // one that leaves them out. Fields that come before the first name are ignored.
                song = PLAY_SongData();
                song.name = value;
                inSong = true;
            } else if (inSong) {
                setSongField(song, field, value);
            }
            break;
        }
    }
    if (inSong && songs.size() < size_t(PLAY_MUSIC_SONG_MAX))
        songs.push_back(song);
}

std::string PLAYsongHelp(const PLAY_SongData &s)
{
    std::string help = "     Name:" + s.name;
    // The table holds references to the strings of s, so it must not outlive this call. Empty
    // texts are left out of the help, while the name is always shown.
    const struct {
        const char *label;
        const std::string &text;
    } fields[] = {{"\n    Artist:", s.artist},
                  {"\n Location:", s.location},
                  {"\n     Link:", s.link},
                  {"\n    Email:", s.email}};
    for (const auto &f : fields)
        if (!f.text.empty())
            help += f.label + f.text;
    char buf[64];
    if (s.bpm > 0) {
        std::snprintf(buf, sizeof(buf), "\n      BPM: %d", s.bpm);
        help += buf;
    }
    // reset decides whether the frame is shown: a reset of 0 with a resetFrame of 10 gives "Reset
    // Frame: 10", and a negative reset gives no line.
    if (s.reset >= 0) {
        std::snprintf(buf, sizeof(buf), "\n      Reset Frame: %d", s.resetFrame);
        help += buf;
    }
    if (!s.script.empty())
        help += "\n    Script:" + s.script;
    if (!s.chop.empty())
        help += "\n      CHOP:" + s.chop;
    return help;
}

const char *PLAY_SongInfoMenu::getEntryLabel(int i) const
{
    // The text is built in myText and a pointer into it is returned, so a label is good only until
    // the next call on the same menu.
    const PLAY_SongData &s = mySong->data;
    char buf[64];
    switch (i) {
    case 0: myText = "Name: " + s.name; break;
    case 1: myText = "Location: " + s.location; break;
    case 2: std::snprintf(buf, sizeof(buf), "BPM: %d", s.bpm); myText = buf; break;
    case 3: std::snprintf(buf, sizeof(buf), "Reset: %d", s.reset); myText = buf; break;
    case 4:
        std::snprintf(buf, sizeof(buf), "Reset Frame: %d", s.resetFrame);
        myText = buf;
        break;
    case 5: myText = "Script: " + s.script; break;
    // The label's spelling is the original's.
    case 6: myText = "Arist: " + s.artist; break;
    case 7: myText = "Email: " + s.email; break;
    case 8: myText = "Link: " + s.link; break;
    default: myText.clear(); break;
    }
    return myText.c_str();
}

const UT_Color *PLAY_SongInfoMenu::getEntryColor(int i) const
{
    // Entry 8 is the link, the one entry that does something when chosen. The number must agree
    // with getEntryLabel() and with the test in handleLink().
    return i == 8 ? &theLinkGrey : &theInfoGrey;
}

// The menu keeps a pointer back to this song, so a song must stay at one address for its whole
// life.
PLAY_Song::PLAY_Song(const PLAY_SongData &d)
    : data(d), playValue(new UI_Value(0)), infoValue(new PLAY_SongInfoMenu(this))
{
}

// ---------------------------------------------------------------------------

PLAY_MusicList::PLAY_MusicList()
    : UI_Feel(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 0.0f, 0.0f)
{
    setStretch(1, 0);
}

PLAY_MusicList::~PLAY_MusicList()
{
    clear();
}

void PLAY_MusicList::clear()
{
    // The values hold this list as an interested party, so the interests are withdrawn while both
    // sides still exist.
    for (auto &s : mySongs) {
        s->playValue->removeInterest(this);
        s->infoValue->removeInterest(this);
    }
    // Rows go before the songs, because their buttons and menus were given pointers to values the
    // songs own.
    for (UI_Feel *row : myRows) {
        removeChild(row);
        row->destroy();
    }
    myRows.clear();
    mySongs.clear();
    mySynthList = 0;
    myFolder.clear();
    myPath.clear();
}

int PLAY_MusicList::load()
{
    // The old list goes first, so a failed open leaves the list empty and returns -1, while a file
    // without songs returns 0.
    clear();
    std::unique_ptr<std::istream> in;
    std::string path;
    if (myUserSource) {
        path = expandText("$HOME/kelvo/Music/music.txt");
        in = vfsOpenDiskRead(path.c_str());
    } else {
        path = expandText("Music/music.txt");
        VFS_OpenInfo info;
        in = vfsOpenRead(path.c_str(), VFS_Purpose::RESOURCE,
                         VFS_Access::trusted(), nullptr, &info);
        // The list is the synth's own when it is a member of the synth's
        // archive: the same member answers the synth's access.
        if (in && info.member) {
            VFS_OpenInfo own;
            std::unique_ptr<std::istream> synth = vfsOpenRead(
                path.c_str(), VFS_Purpose::RESOURCE, VFS_Access::synth(), nullptr, &own);
            // Stays 0, as clear() left it, when the second open fails or lands on a different
            // entry, and for the user's own list.
            mySynthList = synth && own.member && own.entry == info.entry;
        }
        // The path actually opened replaces the one asked for, since relative song locations are
        // resolved against its folder.
        if (in && !info.path.empty())
            path = info.path;
    }
    if (!in)
        return -1;
    myPath = path;
    // For "Music/music.txt" the last slash is at 5, so the folder is "Music", without a trailing
    // slash.
    const size_t slash = path.rfind('/');
    myFolder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::vector<PLAY_SongData> songs;
    PLAYparseMusicList(*in, songs);
    for (const PLAY_SongData &s : songs)
        addSong(s);
    if (RE_OGLRender *r = UI_Object::getRenderer())
        layout(r);
    return int(mySongs.size());
}

void PLAY_MusicList::addSong(const PLAY_SongData &data)
{
    // Songs are held by pointer, so growth of the vector does not move them and the value pointers
    // handed out below stay good.
    mySongs.emplace_back(new PLAY_Song(data));
    PLAY_Song &song = *mySongs.back();
    UI_Feel *row = new UI_Feel(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL, 0.02f,
                               0.02f);
    row->setStretch(1, 0);
    auto *button = new SI_Button(data.name.empty() ? nullptr : data.name.c_str(),
                                 UI_BUTTON_PUSH, SI_LOOK_BUTTON_LABEL, 0.0f, 0.0f);
    button->setStretch(1, 0);
    button->setValue(song.playValue.get());
    button->setHelp(PLAYsongHelp(data).c_str());
    row->appendChild(button);
    auto *menu = new SI_MenuButton("", song.infoValue.get(), SI_LOOK_RADIO_MENU);
    // A click opens the menu and leaves it up until an entry is chosen.
    menu->setSticky(1);
    menu->setStretch(0, 1);
    menu->setSize(0.3f, menu->getUnitHeight());
    row->appendChild(menu);
    appendChild(row);
    myRows.push_back(row);
    // Both handlers are shared by all rows; the value carried in the event tells them which song
    // is meant. clear() has to remove these interests again.
    song.playValue->addInterest(this,
                                static_cast<UI_EventMethod>(&PLAY_MusicList::handlePlay));
    song.infoValue->addInterest(this,
                                static_cast<UI_EventMethod>(&PLAY_MusicList::handleLink));
}

void PLAY_MusicList::play(int index)
{
    if (index < 0 || index >= int(mySongs.size()))
        return;
    // Announcing the change takes the same route as the row's button, through the interest that
    // leads to handlePlay(). An index outside the list is ignored.
    UI_Value *v = mySongs[size_t(index)]->playValue.get();
    v->setValue(1);
    v->changed(nullptr);
}

void PLAY_MusicList::run(const std::string &line, int synthContent)
{
    // A runner, when one is set, takes every line in place of the project's command manager.
    // Without a runner, a project or a manager the line is dropped silently.
    if (myRunner) {
        myRunner(line.c_str());
        return;
    }
    OP_RootNetwork *root = APproject();
    CMD_Manager *commands = root ? root->getCommandManager() : nullptr;
    if (!commands)
        return;
    if (!synthContent) {
        commands->execute(line.c_str());
        return;
    }
    // The trust level lasts as long as this object, so it must be a named variable that is still
    // alive during execute(); an unnamed temporary would end before the command runs.
    CMD_TrustScope trust(*commands, CMD_SYNTH);
    commands->execute(line.c_str());
}

void PLAY_MusicList::handlePlay(UI_Event *event)
{
    const PLAY_Song *song = nullptr;
    // A null event matches no song. The number the value holds is not looked at, so any announced
    // change plays the song.
    for (auto &s : mySongs)
        if (event && s->playValue.get() == event->value)
            song = s.get();
    if (!song)
        return;
    const PLAY_SongData &s = song->data;
    // The songs of a synth's own list are synth content: opened with the
    // synth's access, their paths taken as they stand (a synth may not
    // read the environment).
    const std::string location = mySynthList ? s.location : expandText(s.location);
    // A song without a location plays no file, but its script, tempo and reset below still take
    // effect.
    if (!location.empty()) {
        std::string path = location;
        // A location that is not explicit is taken relative to the list's folder: "a.wav" in a
        // list from "Music" becomes "Music/a.wav".
        if (!UTisExplicitPath(location.c_str(),
                              mySynthList ? UTlookupNothing : nullptr))
            path = mySynthList ? myFolder + "/" + location
                               : expandText(myFolder + "/" + location);
        APgetPanelInterface()->playSong(path.c_str(), mySynthList);
    }
    // The script of the synth's own list is synth content: run at the
    // synth's trust and taken as it stands (a synth may not read the
    // environment); the user's list has its script expanded and run at the
    // user's rights.
    if (!s.script.empty())
        run(mySynthList ? s.script : expandText(s.script), mySynthList);
    if (s.bpm > 0) {
        UT_MidiBeatState *beat = UTgetMidiBeatState();
        // The tempo is set before the listeners are told, so one that reads the state back finds
        // the new value. A bpm of 0 or less leaves the tempo alone.
        beat->setBeatsPerMinute(float(s.bpm));
        UT_MidiBeatChange record{UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE,
                                 UT_MIDIBEAT_NONE, 0, 0, 0, 1, 0, 0, 0};
        beat->notifyListeners(&record, nullptr);
    }
    // Unlike bpm, 0 is a real setting here. A negative reset leaves both values untouched, even
    // when the song gives a reset frame.
    if (s.reset >= 0)
        if (UI_Manager *m = UI_Object::getManager()) {
            const struct {
                const char *name;
                int v;
            } values[] = {{"mididevice.tiebeats", s.reset},
                          {"mididevice.resetframe", s.resetFrame}};
            for (const auto &v : values)
                if (UI_Value *val = m->findValue(v.name, 1)) {
                    val->setValue(v.v);
                    val->changed(nullptr);
                }
        }
}

void PLAY_MusicList::handleLink(UI_Event *event)
{
    for (auto &s : mySongs)
        if (event && s->infoValue.get() == event->value) {
            // The user chose the link the menu shows: it opens as written,
            // one word in double quotes, at the user's rights, as the
            // synth's website does from the Help menu; a link that came
            // with the synth only as a web page.
            if (s->infoValue->getInt() != 8 || s->data.link.empty())
                return;
            if (mySynthList && !PLAYisWebAddress(s->data.link.c_str())) {
                if (PLAY_Application *player = PLAY_Application::getPlayer())
                    player->setStatus((" The song's link " + s->data.link +
                                       " is not a web address (http or https): "
                                       "it is not opened")
                                          .c_str());
                return;
            }
            // The 0 makes run() skip the synth's trust scope, so the web address test above must
            // stay ahead of this call.
            run("viewfile " + PLAYquoteWord(s->data.link.c_str()), 0);
            return;
        }
}
