// The music list: the list file's songs as golden texts, playing a song
// through a recording panel application (sound, script, tempo, beat
// reset), its link, reloading, and scripts at the trust of their list.
#include "app/PLAY_MusicList.h"
#include "io/VFS_Archive.h"

#include "app/AP_PanelInterface.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Director.h"
#include "tests/app/OPUI_MidiMapperFixture.h"

#include <sstream>
#include <sys/stat.h>

using midimapper_test::MapperFixture;

namespace {

std::vector<PLAY_SongData> parse(const std::string &text)
{
    std::istringstream in(text);
    std::vector<PLAY_SongData> songs;
    PLAYparseMusicList(in, songs);
    return songs;
}

// A panel application that records the songs it is asked to play.
class RecordingPanel : public AP_PanelInterface
{
public:
    float playSong(const char *path, int synthContent) override
    {
        songs.push_back(path ? path : "");
        synth.push_back(synthContent);
        return 12.0f;
    }
    std::vector<std::string> songs;
    std::vector<int> synth;
};

// Whether the last run of the probe command ran for a synth.
int theProbeSynthMode = -1;
void probe(CMD_Args &)
{
    CMD_Manager *m = CMDgetManager();
    theProbeSynthMode = m && m->isSynthMode() ? 1 : 0;
}

class MusicListTest : public MapperFixture
{
protected:
    void SetUp() override
    {
        MapperFixture::SetUp();
        panel = new RecordingPanel;
        APsetPanelInterface(panel);
        list.reset(new PLAY_MusicList);
        list->setCommandRunner([this](const char *line) { lines.push_back(line); });
    }
    void TearDown() override
    {
        list.reset();
        APsetPanelInterface(nullptr);
        MapperFixture::TearDown();
    }
    void writeList(const std::string &text)
    {
        mkdir(home.file("kelvo").c_str(), 0755);
        mkdir(home.file("kelvo/Music").c_str(), 0755);
        ASSERT_TRUE(kvtest::writeFile(home.file("kelvo/Music/music.txt"), text));
        list->setUserSource(1);
    }
    // A synth in dir whose archive holds the list text, mounted; the list
    // reads it through the program's file lookup.
    void mountSynthList(kvtest::ScratchDir &dir, const std::string &text)
    {
        VFS_Archive writer;
        writer.addEntry("Music/music.txt", 8, text.data(), int(text.size()));
        UT_String messages;
        ASSERT_EQ(0, writer.write(dir.file("synth.kvs").c_str(), &messages));
        ASSERT_EQ(0, vfsGetArchive(1)->mountAux(dir.file("synth.kvs").c_str()));
        list->setUserSource(0);
    }
    RecordingPanel *panel = nullptr;
    std::unique_ptr<PLAY_MusicList> list;
    std::vector<std::string> lines;
};

} // namespace

TEST(PLAY_MusicListParseTest, ListFilesGiveTheirSongs)
{
    const struct {
        const char *name;
        std::string text;
        std::vector<std::pair<std::string, int>> songs; // name, bpm
    } cases[] = {
        {"three lines", "name: A\nbpm: 120\nname: B\n", {{"A", 120}, {"B", -1}}},
        {"a key alone", "name:\nname: C\nbpm:\n", {{"C", -1}}},
        {"misspelt keys and lines before the first song",
         "bpm: 90\nnmae: X\nname: D\nbmp: 5\n", {{"D", -1}}},
        {"comments, blanks, trailing white space",
         "# name: no\n\nname:   E \t\r\n  \nbpm:7", {{"E", 7}}},
        {"an over-long line loses its rest",
         "name: " + std::string(2000, 'x') + "name: G\nname: F\n",
         {{std::string(PLAY_MUSIC_LINE_MAX - 6, 'x'), -1}, {"F", -1}}},
        {"no trailing line feed", "name: H", {{"H", -1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PLAY_SongData> songs = parse(c.text);
        ASSERT_EQ(songs.size(), c.songs.size());
        for (size_t i = 0; i < songs.size(); i++) {
            EXPECT_EQ(songs[i].name, c.songs[i].first);
            EXPECT_EQ(songs[i].bpm, c.songs[i].second);
        }
    }

    const std::vector<PLAY_SongData> full =
        parse("name: Full\nartist: Art\nlocation:  sub/f.wav\nlink: http://x/y\n"
              "email: e@x\nreset: 0\nresetframe: 12\nscript: echo hi\nCHOP: /ch/s\n");
    ASSERT_EQ(full.size(), 1u);
    const PLAY_SongData &f = full[0];
    EXPECT_EQ(f.artist, "Art");
    EXPECT_EQ(f.location, "sub/f.wav");
    EXPECT_EQ(f.link, "http://x/y");
    EXPECT_EQ(f.email, "e@x");
    EXPECT_EQ(f.reset, 0);
    EXPECT_EQ(f.resetFrame, 12);
    EXPECT_EQ(f.script, "echo hi");
    EXPECT_EQ(f.chop, "/ch/s");
    EXPECT_EQ(PLAYsongHelp(f),
              "     Name:Full\n    Artist:Art\n Location:sub/f.wav\n"
              "     Link:http://x/y\n    Email:e@x\n      Reset Frame: 12\n"
              "    Script:echo hi\n      CHOP:/ch/s");

    // The song budget holds however many names the file has.
    std::string many;
    for (int i = 0; i < PLAY_MUSIC_SONG_MAX + 500; i++)
        many += "name: s" + std::to_string(i) + "\n";
    EXPECT_EQ(parse(many).size(), size_t(PLAY_MUSIC_SONG_MAX));
}

TEST_F(MusicListTest, PlayingASongPlaysItsFileRunsItsScriptAndSetsTheBeat)
{
    makeMapper();
    listen();
    writeList("name: Rel\nlocation: sub/a.wav\nscript: echo one\nbpm: 100\n"
              "reset: 0\nresetframe: 7\n"
              "name: Abs\nlocation: /music/b.wav\n"
              "name: Bare\n");
    ASSERT_EQ(list->load(), 3);
    EXPECT_EQ(list->getFolder(), home.file("kelvo/Music"));
    EXPECT_EQ(list->getChildCount(), 3);
    spy.records.clear();

    list->play(0);
    deliver();
    ASSERT_EQ(panel->songs.size(), 1u);
    EXPECT_EQ(panel->songs[0], home.file("kelvo/Music/sub/a.wav"));
    EXPECT_EQ(lines, (std::vector<std::string>{"echo one"}));
    EXPECT_FLOAT_EQ(UTgetMidiBeatState()->getBeatsPerMinute(), 100.0f);
    // One record with only the tempo flag; the mapper follows it.
    ASSERT_FALSE(spy.records.empty());
    const UT_MidiBeatChange &r = spy.records[0];
    EXPECT_EQ(r.slider, UT_MIDIBEAT_NONE);
    EXPECT_EQ(r.button, UT_MIDIBEAT_NONE);
    EXPECT_EQ(r.panel, UT_MIDIBEAT_NONE);
    EXPECT_EQ(r.tempo, 1);
    EXPECT_EQ(r.bank + r.listen + r.tap + r.live + r.fromPanel, 0);
    EXPECT_FLOAT_EQ(mapper->value("mididevice.beatsperminute")->getFloat(), 100.0f);
    EXPECT_EQ(manager->findValue("mididevice.tiebeats", 0)->getInt(), 0);
    EXPECT_EQ(manager->findValue("mididevice.resetframe", 0)->getInt(), 7);
    EXPECT_EQ(UTgetMidiBeatState()->getBeatsTied(), 0);

    // An explicit location is used as it is; a bare song plays nothing.
    list->play(1);
    list->play(2);
    list->play(3);
    deliver();
    EXPECT_EQ(panel->songs,
              (std::vector<std::string>{home.file("kelvo/Music/sub/a.wav"),
                                        "/music/b.wav"}));
    EXPECT_EQ(lines.size(), 1u);
}

// The nine entries of a song's information menu, each text and colour as
// the menu's table gives them, computed from the song when shown; an
// empty field prints as nothing after its label.
TEST(PLAY_MusicListParseTest, InformationMenuShowsEveryField)
{
    PLAY_SongData d;
    d.name = "Full";
    d.artist = "Art";
    d.email = "e@x";
    d.location = "sub/f.wav";
    d.link = "http://x/y";
    d.bpm = 120;
    d.reset = 0;
    d.resetFrame = 12;
    d.script = "echo hi";
    PLAY_Song song(d);
    PLAY_Song bare(PLAY_SongData{});
    const struct {
        int entry;
        const char *full;
        const char *bare;
        float grey;
    } cases[] = {
        {0, "Name: Full", "Name: ", 0.6f},
        {1, "Location: sub/f.wav", "Location: ", 0.6f},
        {2, "BPM: 120", "BPM: -1", 0.6f},
        {3, "Reset: 0", "Reset: -1", 0.6f},
        {4, "Reset Frame: 12", "Reset Frame: 1", 0.6f},
        {5, "Script: echo hi", "Script: ", 0.6f},
        {6, "Arist: Art", "Arist: ", 0.6f},
        {7, "Email: e@x", "Email: ", 0.6f},
        {8, "Link: http://x/y", "Link: ", 0.8f},
    };
    EXPECT_EQ(song.infoValue->getEntryCount(), 9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_STREQ(song.infoValue->getEntryLabel(c.entry), c.full);
        EXPECT_STREQ(bare.infoValue->getEntryLabel(c.entry), c.bare);
        float rgb[3] = {0, 0, 0};
        const UT_Color *colour = song.infoValue->getEntryColor(c.entry);
        ASSERT_NE(colour, nullptr);
        colour->getRGB(&rgb[0], &rgb[1], &rgb[2]);
        for (float x : rgb)
            EXPECT_FLOAT_EQ(x, c.grey);
    }
}

TEST_F(MusicListTest, OnlyTheLinkEntryOpensTheLinkAsOneWord)
{
    writeList("name: L\nlink: http://x.org/a b;rm\nname: N\n");
    ASSERT_EQ(list->load(), 2);
    const struct {
        int song;
        int entry;
        size_t lines;
    } cases[] = {{0, 7, 0}, {1, 8, 0}, {0, 8, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.song) + " " + std::to_string(c.entry));
        UI_Value *info = list->getSong(c.song).infoValue.get();
        info->setValue(c.entry);
        info->changed(nullptr);
        deliver();
        EXPECT_EQ(lines.size(), c.lines);
    }
    EXPECT_EQ(lines.back(), "viewfile \"http://x.org/a b;rm\"");
    const PLAY_SongInfoMenu &menu = *list->getSong(0).infoValue;
    EXPECT_STREQ(menu.getEntryLabel(6), "Arist: ");
    EXPECT_STREQ(menu.getEntryLabel(2), "BPM: -1");
    EXPECT_STREQ(menu.getEntryLabel(8), "Link: http://x.org/a b;rm");
    float rgb[3];
    menu.getEntryColor(8)->getRGB(&rgb[0], &rgb[1], &rgb[2]);
    EXPECT_FLOAT_EQ(rgb[0], 0.8f);
}

// Through the project's interpreter: the link a user chooses reaches the
// desktop's viewer as written (blanks, quotes and "$" kept), from the
// user's own list and from the list that came with the synth.
std::vector<std::string> theViewed;
void recordViewed(const char *what)
{
    theViewed.push_back(what ? what : "");
}

TEST_F(MusicListTest, TheChosenLinkOpensInTheViewerAsWritten)
{
    OP_Director director("director");
    OPsetRootNetwork(&director);
    const OP_ViewFileFn viewer = OPgetViewFileHandler();
    OPsetViewFileHandler(recordViewed);
    list->setCommandRunner(nullptr);
    const std::string link = "http://x.org/a b;echo \"q\" $HOME";
    kvtest::ScratchDir dir;
    // A link that came with the synth opens only as a web page; the user's
    // own list opens what the user wrote.
    const std::string file = "/tmp/run.desktop";
    const struct {
        const char *name;
        int user;
        std::string link;
        std::vector<std::string> viewed;
    } cases[] = {{"the user's list", 1, link, {link}},
                 {"the synth's list", 0, link, {link}},
                 {"the user's list, a file", 1, file, {file}},
                 {"the synth's list, a file", 0, file, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "name: L\nlink: " + c.link + "\n";
        if (c.user) {
            writeList(text);
        } else {
            ASSERT_NO_FATAL_FAILURE(mountSynthList(dir, text));
        }
        ASSERT_EQ(list->load(), 1);
        ASSERT_EQ(list->isSynthList(), !c.user);
        theViewed.clear();
        testing::internal::CaptureStderr();
        UI_Value *info = list->getSong(0).infoValue.get();
        info->setValue(8);
        info->changed(nullptr);
        deliver();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(theViewed, c.viewed);
    }
    vfsGetArchive(1)->clearAux();
    OPsetViewFileHandler(viewer);
    OPsetRootNetwork(nullptr);
}

TEST_F(MusicListTest, ReloadingReplacesEveryRowAndAMissingFileGivesMinusOne)
{
    writeList("name: A\nname: B\n");
    ASSERT_EQ(list->load(), 2);
    UI_Value *old = list->getSong(0).playValue.get();
    EXPECT_EQ(old->getInterestCount(), 1);
    writeList("name: C\n");
    ASSERT_EQ(list->load(), 1);
    EXPECT_EQ(list->getChildCount(), 1);
    EXPECT_EQ(list->getSong(0).data.name, "C");
    ASSERT_EQ(std::remove(home.file("kelvo/Music/music.txt").c_str()), 0);
    EXPECT_EQ(list->load(), -1);
    EXPECT_EQ(list->getSongCount(), 0);
    EXPECT_EQ(list->getChildCount(), 0);
    EXPECT_EQ(list->getPath(), "");
}

// A song's script is content of its list: the user's own list runs it
// expanded at the user's rights, the list that came with the synth runs it
// as written at the synth's trust.
TEST_F(MusicListTest, ScriptsRunAtTheTrustOfTheirList)
{
    OP_Director director("director");
    OPsetRootNetwork(&director);
    director.getCommandManager()->installCommand("probe", "", probe,
                                                  CMD_SYNTH_ALLOWED);
    kvtest::ScratchDir dir;
    const struct {
        const char *name;
        int user;
        int synthMode;
        std::string line; // as handed to the interpreter
    } cases[] = {{"the user's list", 1, 0, "probe " + home.path()},
                 {"the synth's list", 0, 1, "probe $HOME"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "name: S\nscript: probe $HOME\n";
        if (c.user) {
            writeList(text);
        } else {
            ASSERT_NO_FATAL_FAILURE(mountSynthList(dir, text));
        }
        ASSERT_EQ(list->load(), 1);
        lines.clear();
        list->setCommandRunner([this](const char *line) { lines.push_back(line); });
        list->play(0);
        deliver();
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        list->setCommandRunner(nullptr);
        theProbeSynthMode = -1;
        list->play(0);
        deliver();
        EXPECT_EQ(theProbeSynthMode, c.synthMode);
    }
    vfsGetArchive(1)->clearAux();
    OPsetRootNetwork(nullptr);
}

// A list that came with the synth names synth content: its songs open with
// the synth's access and their paths are taken as they stand, variables
// and all; the user's list keeps the expansion and the user's access.
TEST_F(MusicListTest, SongsOfTheSynthsListAreSynthContent)
{
    kvtest::ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(mountSynthList(dir, "name: In\nlocation: songs/a.ogg\n"
                                                "name: Env\nlocation: $HOME/b.ogg\n"));
    ASSERT_EQ(list->load(), 2);
    EXPECT_TRUE(list->isSynthList());
    list->play(0);
    list->play(1);
    deliver();
    vfsGetArchive(1)->clearAux();
    EXPECT_EQ(panel->songs,
              (std::vector<std::string>{"Music/songs/a.ogg", "$HOME/b.ogg"}));
    EXPECT_EQ(panel->synth, (std::vector<int>{1, 1}));

    writeList("name: Env\nlocation: $HOME/b.ogg\n");
    ASSERT_EQ(list->load(), 1);
    EXPECT_FALSE(list->isSynthList());
    list->play(0);
    deliver();
    EXPECT_EQ(panel->songs.back(), home.file("b.ogg"));
    EXPECT_EQ(panel->synth.back(), 0);
}
