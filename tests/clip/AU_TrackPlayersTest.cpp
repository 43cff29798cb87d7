#include "clip/AU_FileSong.h"
#include "clip/AU_Output.h"
#include "clip/AU_Player.h"
#include "util/UT_Winamp.h"

#include "tests/support/KvFakeMediaPlayer.h"
#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

int16_t sampleAt(const std::string &raw, size_t i)
{
    return int16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
}

// An Ogg song made by sox plays from a position: what reaches the device
// is sox's own decoding of the song from there (the two decoders scale
// to 16 bits a little differently: a few steps apart at most).
TEST(AU_TrackPlayersTest, OggSongPlaysFromAPosition)
{
    if (!kvtest::haveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    kvtest::FileSound sound;
    const std::string song = sound.file("song.ogg");
    const std::string ref = sound.file("ref.raw");
    ASSERT_EQ(kvtest::runCommand("sox -n -r 44100 -c 2 '" + song +
                                 "' synth 2 sine 440 sine 550 vol 0.5"),
              0);
    ASSERT_EQ(kvtest::runCommand("sox '" + song + "' -t raw -e signed -b 16 '" +
                                 ref + "' trim 0.5"),
              0);
    AU_FileSong dev;
    std::string why;
    EXPECT_EQ(dev.open(sound.file("no_such_song.ogg").c_str()), 0);
    EXPECT_EQ(dev.lastError(why), AU_SONG_ERR_NO_FILE);
    EXPECT_EQ(why, AUsongErrorText(AU_SONG_ERR_NO_FILE));
    EXPECT_EQ(dev.playFrom(0), 0);
    EXPECT_EQ(dev.lastError(why), AU_SONG_ERR_NOT_OPEN);
    // A file that is no sound: the decoder's own code and text.
    const std::string text = sound.file("not_a_song.ogg");
    {
        std::ofstream f(text);
        f << std::string(4096, 'x');
    }
    EXPECT_EQ(dev.open(text.c_str()), 0);
    EXPECT_GT(dev.lastError(why), AU_SONG_ERR_DECODER);
    EXPECT_FALSE(why.empty());
    ASSERT_EQ(dev.open(song.c_str()), 1);
    EXPECT_NEAR(dev.lengthMs(), 2000.0f, 1.0f);
    EXPECT_EQ(dev.getChannels(), 2);
    ASSERT_EQ(dev.playFrom(500), 1);
    ASSERT_EQ(dev.waitForEnd(5000), 1);
    EXPECT_EQ(dev.framesPlayed(), 88200 - 22050);
    dev.close();
    std::string want;
    ASSERT_TRUE(kvtest::readFile(ref, want));
    const std::string got = sound.played();
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < want.size() / 2; i++)
        worst = std::max(worst, std::abs(sampleAt(got, i) - sampleAt(want, i)));
    EXPECT_LE(worst, 2);
    // A time far past the end (the most a long holds) plays from the end:
    // nothing is left to play, and the seek is no failure.
    ASSERT_EQ(dev.open(song.c_str()), 1);
    EXPECT_EQ(dev.playFrom(std::numeric_limits<long>::max()), 1);
    ASSERT_EQ(dev.waitForEnd(5000), 1);
    EXPECT_EQ(dev.framesPlayed(), 0);
    dev.close();

    // Through the song player: a song that is not there reports the
    // error and loads nothing.
    AU_FileSong other;
    AU_SongPlayer player(&other);
    EXPECT_EQ(player.load(sound.file("missing.ogg").c_str()), -1.0f);
    EXPECT_NEAR(player.load(song.c_str()), 2.0f, 0.001f);
}

// The internal player hands the time and the transport state to the
// audio server; a time that did not come from playing asks it to
// resynchronise. Inactive, it does nothing.
TEST(AU_TrackPlayersTest, InternalPlayerFeedsTheServer)
{
    AU_Output out;
    AU_InternalPlayer p(&out);
    p.update(3.0f, AU_UPDATE_SET);
    EXPECT_EQ(out.getServer().time.load(), 0.0f);
    p.setActive(1);
    out.getServer().resync = 0;
    p.update(3.0f, AU_UPDATE_PLAYING);
    EXPECT_EQ(out.getServer().time.load(), 3.0f);
    EXPECT_EQ(out.getServer().resync.load(), 0);
    p.update(1.0f, AU_UPDATE_SET);
    EXPECT_EQ(out.getServer().resync.load(), 1);
    p.setState(AU_STATE_BACKWARD);
    EXPECT_EQ(out.getServer().playState.load(), -1);
    EXPECT_EQ(p.load("x"), -1.0f);
}

#ifdef KV_TEST_DBUS
// The outside player on a private bus: playing, it is moved only when it
// is more than a second from the transport; stopped, it waits paused at
// the transport's time.
TEST(AU_TrackPlayersTest, OutsidePlayerJumpsOnlyWhenFarApart)
{
    if (!kvtest::haveProgram("dbus-daemon"))
        GTEST_SKIP() << "dbus-daemon is not installed";
    std::string out;
    ASSERT_EQ(kvtest::runCommand("dbus-daemon --session --fork "
                                 "--print-address=1 --print-pid=1",
                                 &out),
              0);
    std::istringstream lines(out);
    std::string address, pid;
    std::getline(lines, address);
    std::getline(lines, pid);
    ASSERT_FALSE(address.empty());
    {
        kvtest::BusAddress bus(address.c_str());
        kvtest::FakePlayer fake(address);
        ASSERT_TRUE(fake.start());
        AU_WinampPlayer p;
        p.setActive(1);
        p.setState(AU_STATE_FORWARD);
        EXPECT_EQ(fake.status.load(), 1);
        struct Step {
            const char *what;
            float transport;
            int how;
            long long wantPosition; // microseconds afterwards
        } steps[] = {
            {"0.9 s apart", 10.9f, AU_UPDATE_PLAYING, 10000000},
            {"1.5 s apart", 11.5f, AU_UPDATE_PLAYING, 11500000},
            {"a jump always moves", 11.6f, AU_UPDATE_SET, 11600000},
        };
        fake.position = 10000000;
        for (const Step &s : steps) {
            SCOPED_TRACE(s.what);
            p.update(s.transport, s.how);
            EXPECT_EQ(fake.position.load(), s.wantPosition);
            EXPECT_EQ(fake.status.load(), 1);
        }
        p.setState(AU_STATE_STOPPED);
        EXPECT_EQ(fake.status.load(), 3);
        p.update(4.25f, AU_UPDATE_SET);
        EXPECT_EQ(fake.position.load(), 4250000);
        EXPECT_EQ(fake.status.load(), 3);
        // A period wraps the time.
        p.setPeriod(3.0f);
        p.update(4.25f, AU_UPDATE_SET);
        EXPECT_EQ(fake.position.load(), 1250000);
    }
    kvtest::runCommand("kill " + pid);
}
#endif

} // namespace
