// Track files: archives written by the project's archive writer whose
// "network" member is a CPIO stream made by GNU cpio from a folder of
// network members. A track replaces "ch"'s first "mixer" only when it
// loads (errors count as loaded, a fatal load keeps the old one), loads at
// the synth's trust, and is opened with its synth from the player's list.
#include "app/AP_TrackFile.h"

#include "app/AP_SynthPack.h"
#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Entry.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_RootNetwork.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// The bytes of a CPIO "odc" archive that GNU cpio makes of the files,
// stored under their names in that order. Empty when cpio is missing.
std::string cpioOf(const std::vector<std::pair<std::string, std::string>> &files)
{
    kvtest::ScratchDir dir;
    std::string list;
    for (const auto &f : files) {
        const std::string path = dir.file(f.first);
        const size_t slash = path.rfind('/');
        kvtest::runCommand("mkdir -p '" + path.substr(0, slash) + "'");
        if (!kvtest::writeFile(path, f.second))
            return "";
        list += f.first + "\n";
    }
    kvtest::writeFile(dir.file("LIST"), list);
    std::string out;
    if (kvtest::runCommand("cd '" + dir.path() + "' && cpio -o -H odc --quiet < LIST > out.cpio 2>/dev/null") != 0)
        return "";
    kvtest::readFile(dir.file("out.cpio"), out);
    return out;
}

// A track of the synth name and network bytes (no network member when
// network is null) as the archive writer stores it.
void writeTrack(const std::string &path, const char *sname, const std::string *network)
{
    AP_Members settings, data;
    if (sname)
        settings.push_back({"sname", sname});
    if (network)
        data.push_back({"network", *network});
    std::string bytes;
    ASSERT_TRUE(APwriteArchive(settings, VFS_TYPE_SETTING, path + ".tmp", bytes, data));
    ASSERT_TRUE(kvtest::writeFile(path, bytes));
}

// A mixer network holding one constant named child.
std::vector<std::pair<std::string, std::string>> mixerMembers(const char *child)
{
    return {{"mixer.init", "type = ch\n"},
            {std::string("mixer/") + child + ".init", "type = constant\n"}};
}

// A command of the track's script that leaves a fatal error on the
// network the track loads into.
void addFatal(CMD_Args &)
{
    if (OP_RootNetwork *root = OPgetRootNetwork())
        if (OP_Node *ch = root->findChild("ch"))
            ch->getErrorManager().addFatal("Common", 14, "the track cannot go on");
}

class AP_TrackFileTest : public kvtest::WiredTree
{
protected:
    void SetUp() override
    {
        WiredTree::SetUp();
        ch = dynamic_cast<OP_Network *>(director->findChild("ch"));
        ASSERT_NE(ch, nullptr);
        if (kvtest::runCommand("cpio --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no cpio";
    }
    // The old mixer with a child "old1".
    OP_Network *makeOldMixer(const char *name = "mixer")
    {
        auto *m = dynamic_cast<OP_Network *>(ch->createNode("ch", name));
        if (m)
            m->createNode("constant", "old1");
        return m;
    }
    int loadTrack(const std::string &network)
    {
        const std::string path = dir.file("t.kvt");
        writeTrack(path, "some.kvs", &network);
        AP_TrackFile *t = APgetTrackFile();
        t->setFileName(path.c_str());
        return t->load();
    }
    OP_Node *mixerChild(const char *name)
    {
        OP_Node *m = ch->findChild("mixer");
        auto *net = dynamic_cast<OP_Network *>(m);
        return net ? net->findChild(name) : nullptr;
    }
    kvtest::ScratchDir dir;
    OP_Network *ch = nullptr;
};

} // namespace

TEST_F(AP_TrackFileTest, ATrackReplacesTheFirstMixerOnly)
{
    makeOldMixer();
    makeOldMixer("mixer1");
    ch->createNode("ch", "other");
    ASSERT_EQ(loadTrack(cpioOf(mixerMembers("new1"))), 1) << APgetTrackFile()->getError();
    EXPECT_STREQ(APgetTrackFile()->getError(), "");
    EXPECT_STREQ(APgetTrackFile()->getLoadProblems(), "");
    EXPECT_NE(mixerChild("new1"), nullptr);
    EXPECT_EQ(mixerChild("old1"), nullptr);
    EXPECT_NE(ch->findChild("mixer1"), nullptr);
    EXPECT_NE(ch->findChild("other"), nullptr);
    EXPECT_EQ(ch->nChildren(), 3);
}

TEST_F(AP_TrackFileTest, WithoutAMixerTheNetworkIsAdded)
{
    ch->createNode("ch", "other");
    ASSERT_EQ(loadTrack(cpioOf(mixerMembers("new1"))), 1);
    EXPECT_NE(mixerChild("new1"), nullptr);
    EXPECT_NE(ch->findChild("other"), nullptr);
}

// A node of an unknown type is an error, not a fatal one: the rest loads.
TEST_F(AP_TrackFileTest, ErrorsBelowFatalStillLoad)
{
    makeOldMixer();
    auto members = mixerMembers("new1");
    members.push_back({"mixer/odd1.init", "type = nosuchoperatortype\n"});
    ASSERT_EQ(loadTrack(cpioOf(members)), 1) << APgetTrackFile()->getError();
    EXPECT_NE(mixerChild("new1"), nullptr);
    EXPECT_EQ(mixerChild("old1"), nullptr);
    // The load says what did not load (the player shows it).
    const std::string problems = APgetTrackFile()->getLoadProblems();
    EXPECT_NE(problems.find("Bad node type found: nosuchoperatortype"), std::string::npos)
        << problems;
    // The next clean load says nothing of them.
    ASSERT_EQ(loadTrack(cpioOf(mixerMembers("new2"))), 1);
    EXPECT_STREQ(APgetTrackFile()->getLoadProblems(), "");
}

// A script member of the track meets a fatal error after the new mixer
// was made: what the track made goes and the old mixer comes back. This
// departs on purpose from destroying the old mixer before the load: a
// broken track would otherwise leave the synth without its mixer and with
// a half-loaded network, losing the synth's own arrangement until it is
// opened again.
TEST_F(AP_TrackFileTest, AFatalLoadKeepsTheOldMixer)
{
    makeOldMixer();
    director->getCommandManager()->installCommand("failfatal", "", addFatal,
                                                  CMD_SYNTH_ALLOWED);
    auto members = mixerMembers("new1");
    members.push_back({"extra.init", "type = ch\n"});
    members.push_back({".script", "failfatal\n"});
    EXPECT_EQ(loadTrack(cpioOf(members)), 0);
    const std::string error = APgetTrackFile()->getError();
    EXPECT_EQ(error.rfind("Error loading: ", 0), 0u) << error;
    // The texts of "ch"'s records are joined after the root's: the loader
    // moves the process-wide errors into the network it loads into before
    // it returns, so the root's list alone (cleared before the load) would
    // leave "Error loading: " without a word of what went wrong.
    EXPECT_NE(error.find("the track cannot go on"), std::string::npos) << error;
    EXPECT_NE(mixerChild("old1"), nullptr);
    EXPECT_EQ(mixerChild("new1"), nullptr);
    EXPECT_EQ(ch->findChild("extra"), nullptr);
    EXPECT_EQ(ch->nChildren(), 1);
}

TEST_F(AP_TrackFileTest, MissingNetworkOrArchiveIsCorrupt)
{
    makeOldMixer();
    const std::string noNet = dir.file("nonet.kvt");
    writeTrack(noNet, "some.kvs", nullptr);
    const std::string notArchive = dir.file("plain.kvt");
    ASSERT_TRUE(kvtest::writeFile(notArchive, "just some text\n"));
    // A disk file named "network" beside is never read as the member.
    ASSERT_TRUE(kvtest::writeFile(dir.file("network"), cpioOf(mixerMembers("disk1"))));
    for (const std::string &path : {noNet, notArchive, dir.file("missing.kvt")}) {
        SCOPED_TRACE(path);
        AP_TrackFile *t = APgetTrackFile();
        t->setFileName(path.c_str());
        EXPECT_EQ(t->load(), 0);
        EXPECT_STREQ(t->getError(), "Cannot load file. Corrupt File?");
        EXPECT_NE(mixerChild("old1"), nullptr);
    }
}

TEST_F(AP_TrackFileTest, SynthNameSaveAndPattern)
{
    const std::string track = dir.file("a.kvt");
    const std::string network = cpioOf(mixerMembers("x"));
    writeTrack(track, "/synths/demo.kvs", &network);
    UT_String name("left over", 1);
    EXPECT_EQ(AP_TrackFile::readSynthName(track.c_str(), name), 1);
    EXPECT_STREQ(name.buffer(), "/synths/demo.kvs");
    const std::string plain = dir.file("plain.txt");
    ASSERT_TRUE(kvtest::writeFile(plain, "sname\n"));
    EXPECT_EQ(AP_TrackFile::readSynthName(plain.c_str(), name), 0);
    EXPECT_STREQ(name.buffer() ? name.buffer() : "", "");
    EXPECT_EQ(APgetTrackFile()->save(), 0);
    EXPECT_STREQ(APgetTrackFile()->getPattern(), "*.kvt");
    // The player names the default track after the synth.
    PLAYgetLaterParts().setTrackName("/synths/demo.kvt");
    EXPECT_STREQ(APgetTrackFile()->getFileName(), "/synths/demo.kvt");
}

// The track's scripts run at the synth's trust: a script member of the
// network writes no file outside the scratch folder.
TEST_F(AP_TrackFileTest, TracksLoadAtTheSynthsTrust)
{
    makeOldMixer();
    const std::string outside = dir.file("written.txt");
    auto members = mixerMembers("new1");
    members.insert(members.begin(), {".script", "echo owned > " + outside + "\n"});
    ASSERT_EQ(loadTrack(cpioOf(members)), 1) << APgetTrackFile()->getError();
    struct stat st;
    EXPECT_NE(stat(outside.c_str(), &st), 0) << "the track wrote outside its scratch folder";
    EXPECT_EQ(director->getCommandManager()->getTrustLevel(), CMD_TRUSTED);
}

// The synth's name is the member's text as it stands, and refusing a save
// leaves getError with the message of the last failed load (empty after a
// load that worked).
TEST_F(AP_TrackFileTest, SaveKeepsTheLoadMessageAndTheNameIsCopiedWhole)
{
    const std::string network = cpioOf(mixerMembers("x"));
    const std::string track = dir.file("two.kvt");
    writeTrack(track, "demo.kvs\nsecond line", &network);
    UT_String name;
    EXPECT_EQ(AP_TrackFile::readSynthName(track.c_str(), name), 1);
    EXPECT_STREQ(name.buffer(), "demo.kvs\nsecond line");

    AP_TrackFile *t = APgetTrackFile();
    t->setFileName(dir.file("missing.kvt").c_str());
    EXPECT_EQ(t->load(), 0);
    EXPECT_EQ(t->save(), 0);
    EXPECT_STREQ(t->getError(), "Cannot load file. Corrupt File?");
    makeOldMixer();
    ASSERT_EQ(loadTrack(network), 1) << t->getError();
    EXPECT_EQ(t->save(), 0);
    EXPECT_STREQ(t->getError(), "");
}
