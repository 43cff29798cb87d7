// Track players: the list's broadcasts and the song player's bookkeeping
// over a recording song device (what it opens, seeks and pauses).
#include "clip/AU_Player.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// A song device that writes down each command.
class RecordingSongDevice : public AU_SongDevice
{
public:
    int open(const char *path) override
    {
        log.push_back(std::string("open ") + path);
        return opens;
    }
    void close() override { log.push_back("close"); }
    void pause() override { log.push_back("pause"); }
    int playFrom(long ms) override
    {
        log.push_back("play " + std::to_string(ms));
        return plays;
    }
    float lengthMs() override { return length; }
    int lastError(std::string &text) const override
    {
        text = errorText;
        return errorCode;
    }

    std::vector<std::string> log;
    int opens = 1;
    int plays = 1;
    float length = 10000;
    int errorCode = 0;
    std::string errorText;
};

// Notes the order in which the list reaches its players.
class OrderPlayer : public AU_Player
{
public:
    OrderPlayer(std::vector<int> &order, int id) : myOrder(order), myId(id) {}
    void update(float, int) override { myOrder.push_back(myId); }
    void setState(int) override { myOrder.push_back(myId); }

private:
    std::vector<int> &myOrder;
    int myId;
};

} // namespace

TEST(AU_PlayerList, BroadcastsFromTheLastPlayerToTheFirst)
{
    std::vector<int> order;
    OrderPlayer a(order, 1), b(order, 2), c(order, 3);
    AU_PlayerList list;
    list.add(&a);
    list.add(&b);
    list.add(&a); // no duplicates
    list.add(nullptr);
    list.add(&c);
    EXPECT_EQ(list.entries(), 3);
    list.updateAll(1.0f, AU_UPDATE_SET);
    list.setStateAll(AU_STATE_FORWARD);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 3, 2, 1}));
    list.remove(&b);
    list.setPeriodAll(4.0f);
    EXPECT_FLOAT_EQ(a.getPeriod(), 4.0f);
    EXPECT_FLOAT_EQ(b.getPeriod(), 0.0f);
    EXPECT_FLOAT_EQ(c.getPeriod(), 4.0f);
}

TEST(AU_SongPlayer, SeeksOnlyWhenThePlayedTimeJumps)
{
    RecordingSongDevice dev;
    AU_SongPlayer song(&dev);
    song.setActive(1);
    EXPECT_FLOAT_EQ(song.load("/music/a.mp3"), 10.0f);
    EXPECT_FLOAT_EQ(song.load("/music/a.mp3"), 10.0f); // opened once
    song.setState(AU_STATE_FORWARD);
    dev.log.clear();
    struct Step {
        float seconds;
        int how;
        const char *expect; // the device command, or "" for none
    } steps[] = {
        {1.0f, AU_UPDATE_PLAYING, "play 1000"}, // first time after the state
        {1.04f, AU_UPDATE_PLAYING, ""},         // plays on by itself
        {1.08f, AU_UPDATE_PLAYING, ""},
        {0.0f, AU_UPDATE_PLAYING, "play 0"},    // wrapped back to the start
        {0.04f, AU_UPDATE_PLAYING, ""},
        {3.0f, AU_UPDATE_SET, "play 3000"},     // a jump seeks
        {5.0f, AU_UPDATE_DRAGGED, ""},          // dragging never seeks...
        {5.04f, AU_UPDATE_PLAYING, "play 5040"}, // ...and the next step does
        {12.5f, AU_UPDATE_SET, "play 2500"},    // wrapped into the length
        {-1.0f, AU_UPDATE_SET, "play 9000"},
    };
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.seconds);
        dev.log.clear();
        song.update(s.seconds, s.how);
        std::vector<std::string> want;
        if (*s.expect)
            want.push_back(s.expect);
        EXPECT_EQ(dev.log, want);
    }
    dev.log.clear();
    song.setState(AU_STATE_BACKWARD);
    song.update(4.0f, AU_UPDATE_PLAYING);
    EXPECT_EQ(dev.log, (std::vector<std::string>{"pause"}));
}

// Times a long cannot hold in milliseconds, or no number at all: a device
// that cannot tell its length gets the time held to 10^15 ms either way,
// and a time that is not a finite number asks nothing of the device (the
// conversion to a long of such a time is undefined).
TEST(AU_SongPlayer, FarAndNonFiniteTimesStayInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char *what;
        float length; // of the device, in ms (0: it cannot tell)
        float seconds;
        const char *expect; // the device command, or "" for none
    } cases[] = {
        {"far ahead, no length", 0, 1e30f, "play 1000000000000000"},
        {"far back, no length", 0, -1e30f, "play -1000000000000000"},
        {"an ordinary time, no length", 0, 7.5f, "play 7500"},
        {"not a number, no length", 0, nan, ""},
        {"infinite, no length", 0, inf, ""},
        {"not a number, with a length", 10000, nan, ""},
        {"infinite, with a length", 10000, -inf, ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingSongDevice dev;
        dev.length = c.length;
        AU_SongPlayer song(&dev);
        song.setActive(1);
        song.load("/music/a.mp3");
        song.setState(AU_STATE_FORWARD);
        dev.log.clear();
        song.update(c.seconds, AU_UPDATE_SET);
        std::vector<std::string> want;
        if (*c.expect)
            want.push_back(c.expect);
        EXPECT_EQ(dev.log, want);
        // The step that played nothing leaves the next one to seek.
        if (!*c.expect)
        {
            dev.log.clear();
            song.update(2.0f, AU_UPDATE_PLAYING);
            EXPECT_EQ(dev.log, (std::vector<std::string>{"play 2000"}));
        }
    }
}

TEST(AU_SongPlayer, TheBusyNoticeBracketsOpeningAndSeeking)
{
    // The notice writes into the device's log, so the order shows.
    struct Notice : AU_BusyNotice
    {
        explicit Notice(std::vector<std::string> &log) : log(log) {}
        void busy(int on) override { log.push_back(on ? "busy" : "idle"); }
        std::vector<std::string> &log;
    };
    RecordingSongDevice dev;
    Notice notice(dev.log);
    AU_SongPlayer song(&dev);
    song.setBusyNotice(&notice);
    song.setActive(1);
    song.load("/music/a.mp3");
    song.setState(AU_STATE_FORWARD);
    song.update(1.0f, AU_UPDATE_PLAYING);
    song.update(1.04f, AU_UPDATE_PLAYING); // plays on: nothing to wait for
    EXPECT_EQ(dev.log, (std::vector<std::string>{"busy", "open /music/a.mp3", "idle", "busy",
                                                 "play 1000", "idle"}));
}

TEST(AU_SongPlayer, EdgesOfLoadingAndState)
{
    // A device that cannot tell milliseconds: length 0, no wrapping.
    RecordingSongDevice dev;
    dev.length = 0;
    AU_SongPlayer song(&dev);
    song.setActive(1);
    EXPECT_FLOAT_EQ(song.load("a.wav"), 0.0f);
    song.setState(AU_STATE_FORWARD);
    dev.log.clear();
    song.update(25.0f, AU_UPDATE_SET);
    EXPECT_EQ(dev.log, (std::vector<std::string>{"play 25000"}));

    // An empty path closes; a failed open leaves it closed.
    dev.log.clear();
    EXPECT_FLOAT_EQ(song.load(""), -1.0f);
    EXPECT_EQ(dev.log, (std::vector<std::string>{"close"}));
    EXPECT_EQ(song.isOpen(), 0);
    dev.opens = 0;
    testing::internal::CaptureStderr();
    EXPECT_FLOAT_EQ(song.load("b.wav"), -1.0f);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Internal Song Error"), std::string::npos);
    dev.log.clear();
    song.update(1.0f, AU_UPDATE_SET);
    EXPECT_TRUE(dev.log.empty());
    // The same path again is not reopened; after an empty load it is.
    dev.opens = 1;
    EXPECT_FLOAT_EQ(song.load("b.wav"), -1.0f);
    EXPECT_TRUE(dev.log.empty());
    song.load(nullptr);
    EXPECT_FLOAT_EQ(song.load("b.wav"), 0.0f);
    EXPECT_EQ(dev.log, (std::vector<std::string>{"open b.wav"}));

    // An inactive player ignores the state and the time; no device at all
    // opens nothing.
    AU_SongPlayer idle(&dev);
    dev.opens = 1;
    idle.load("c.wav");
    idle.setState(AU_STATE_FORWARD);
    EXPECT_EQ(idle.getState(), AU_STATE_STOPPED);
    AU_SongPlayer none;
    testing::internal::CaptureStderr();
    EXPECT_FLOAT_EQ(none.load("d.wav"), -1.0f);
    testing::internal::GetCapturedStderr();
}

// A failed device call is written as two lines: what was asked (the open
// command string or the operation's name), then the device's error code
// with its text, or the code alone when the device has no text for it.
TEST(AU_SongPlayer, FailuresReportTheRequestThenTheErrorCode)
{
    struct Case
    {
        const char *what;
        bool failOpen;
        int code;
        std::string text, want;
    } cases[] = {
        {"open with a text", true, 263, "The file is not a sound file.",
         "Internal Song Error (open \"x.wav\" alias song)\n"
         "Error 263: The file is not a sound file.\n"},
        {"open without a text", true, 7, "",
         "Internal Song Error (open \"x.wav\" alias song)\nError 7\n"},
        {"play from", false, 6, "No output.",
         "Internal Song Error (playFrom)\nError 6: No output.\n"},
        {"a text held to 1023 characters", true, 1, std::string(1500, 'e'),
         "Internal Song Error (open \"x.wav\" alias song)\nError 1: " +
             std::string(1023, 'e') + "\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingSongDevice dev;
        dev.errorCode = c.code;
        dev.errorText = c.text;
        dev.opens = c.failOpen ? 0 : 1;
        dev.plays = c.failOpen ? 1 : 0;
        AU_SongPlayer song(&dev);
        song.setExpandVariables(0);
        song.setActive(1);
        song.setState(AU_STATE_FORWARD);
        testing::internal::CaptureStderr();
        song.load("x.wav");
        song.update(1.0f, AU_UPDATE_SET);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
    }
}
