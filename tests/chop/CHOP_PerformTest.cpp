// The Perform operator: frames per second from the steps of the play state
// under an injected time of day, per node, and its one-sample channel.
#include <sys/time.h>

#include <cmath>
#include <string>
#include <vector>

#include "chop/CHOP_Perform.h"
#include "chop/CHOP_TimeSource.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

// The time of day the play-state steps read, in microseconds.
long long thePerformMicros = 0;

int performTimeOfDay(struct timeval *tv)
{
    tv->tv_sec = thePerformMicros / 1000000;
    tv->tv_usec = thePerformMicros % 1000000;
    return 0;
}

class CHOP_PerformTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        mySource = CHOPgetTimeSource();
        mySource.timeOfDay = performTimeOfDay;
        CHOPuseTimeSource(&mySource);
        thePerformMicros = 100 * 1000000LL;
    }
    void TearDown() override
    {
        CHOPuseTimeSource(nullptr);
        ChopOpFixture::TearDown();
    }
    // One play-state step after micros more microseconds.
    void step(long long micros)
    {
        thePerformMicros += micros;
        UTgetPlayState()->notify();
    }
    // The channel cooked at the next frame's time (the node cooks again
    // as time moves).
    float measured(const char *name)
    {
        myTime += 1.0f / 30;
        const CL_Clip *out = cook(name, myTime);
        EXPECT_NE(out, nullptr) << errors(name);
        return out && out->getNumTracks() ? (*out->getTrack(0))(0) : -1.0f;
    }
    CHOP_TimeSource mySource{};
    float myTime = 0;
};

TEST_F(CHOP_PerformTest, Layout)
{
    const char *extend = "hold;slope;cycle;mirror;default";
    kvtest::expectChopLayout("perform", {1, 4},
                             {{"fps", PRM_WORD_STRING, 1, "fps", ""},
                              {"rate", PRM_WORD_FLOAT, 1, "60", ""},
                              {"left", PRM_WORD_MENU, 1, "0", extend},
                              {"right", PRM_WORD_MENU, 1, "0", extend},
                              {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_PerformTest, StepsReadTheirRate)
{
    run("opadd perform p");
    // Nothing measured before the first step.
    EXPECT_EQ(measured("p"), 0.0f);
    // The first step measures from the steady clock's origin.
    step(0);
    EXPECT_NEAR(measured("p"), 0.01f, 1e-6f);
    // Steps every 1/30 s read 30; each node measures its own interval.
    // A previous-step time shared by the nodes would give the second one
    // the interval since the first node's step, next to nothing.
    run("opadd perform q");
    step(33333);
    for (int i = 0; i < 5; i++) {
        step(33333);
        EXPECT_NEAR(measured("p"), 30.0f, 0.01f);
        EXPECT_NEAR(measured("q"), 30.0f, 0.01f);
    }
    step(1000000 / 60);
    EXPECT_NEAR(measured("p"), 60.0f, 0.01f);
    // A step without time passing keeps the last rate.
    step(0);
    EXPECT_NEAR(measured("p"), 60.0f, 0.01f);
    // A deleted node's step is gone with it.
    const int callbacks = UTgetPlayState()->getCallbackCount();
    run("oprm q");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), callbacks - 1);
    step(50000);
    EXPECT_NEAR(measured("p"), 20.0f, 0.01f);
}

TEST_F(CHOP_PerformTest, ChannelAndRate)
{
    run("opadd perform p; opparm p right default defval 5 rate 30");
    const CL_Clip *out = cook("p");
    ASSERT_NE(out, nullptr) << errors("p");
    EXPECT_EQ(names(out), (std::vector<std::string>{"fps"}));
    EXPECT_EQ(out->getRate(), 30.0f);
    EXPECT_EQ(out->getTrack(0)->evaluateSingle(3), 5.0f);
    EXPECT_TRUE(node("p")->flags().timeDependent);
    run("opparm p fps ''");
    out = cook("p");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getNumTracks(), 0);
    EXPECT_EQ(out->getTrackLength(), 1);
    // Within 0.00001 of zero the rate is refused; a rate that is not a
    // number is refused the same way (it would leave the clip a rate no
    // time maps through), while 0.00002 is a rate.
    const struct {
        float rate;
        bool refused;
    } rates[] = {{0, true}, {0.00001f, true}, {0.00002f, false}, {NAN, true}};
    for (const auto &r : rates) {
        SCOPED_TRACE(r.rate);
        node("p")->setFloat("rate", r.rate, 0, 0);
        const CL_Clip *got = cook("p");
        EXPECT_EQ(errors("p").find("Sample rate is zero.") != std::string::npos, r.refused)
            << errors("p");
        if (!r.refused) {
            ASSERT_NE(got, nullptr);
            EXPECT_FLOAT_EQ(got->getRate(), r.rate);
        }
    }
}

} // namespace
