#include "input/UT_MidiBeatState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UT_MidiBeatStateTest, StartsAt120BeatsPerMinute)
{
    UT_MidiBeatState *s = UTgetMidiBeatState();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(s, UTgetMidiBeatState());
    UT_MidiBeatState fresh;
    EXPECT_EQ(120.0f, fresh.getBeatsPerMinute());
    EXPECT_DOUBLE_EQ(2.0, fresh.getBarLength());
    fresh.setBeatsPerMinute(90.0f);
    EXPECT_DOUBLE_EQ(240.0 / 90.0, fresh.getBarLength());
    ASSERT_NE(nullptr, fresh.getMapperDeviceName()->buffer());
    EXPECT_STREQ("", fresh.getMapperDeviceName()->buffer());
}

TEST(UT_MidiBeatStateTest, TablesKeepChangedFlags)
{
    typedef void (UT_MidiBeatState::*Setter)(int, float);
    typedef int (UT_MidiBeatState::*Getter)(int, float *) const;
    struct Table {
        const char *name;
        Setter set;
        Getter get;
        bool flags; // the getter returns a changed flag; else always 1
    } tables[] = {
        {"mapped", &UT_MidiBeatState::setMappedValue, &UT_MidiBeatState::getMappedValue, true},
        {"output", &UT_MidiBeatState::setOutputValue, &UT_MidiBeatState::getOutputValue, true},
        {"button", &UT_MidiBeatState::setButtonValue, &UT_MidiBeatState::getButtonValue, true},
    };
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        UT_MidiBeatState s;
        float v = -7.0f;
        EXPECT_EQ(t.flags ? 0 : 1, (s.*t.get)(5, &v));
        EXPECT_EQ(0.0f, v);
        (s.*t.set)(5, 0.25f);
        (s.*t.set)(5, 0.5f);
        for (int reads = 0; reads < 2; ++reads) {
            EXPECT_EQ(1, (s.*t.get)(5, &v));
            EXPECT_EQ(0.5f, v);
        }
        (s.*t.set)(95, 3.0f);
        EXPECT_EQ(1, (s.*t.get)(95, &v));
        EXPECT_EQ(3.0f, v);
        // Outside 0-95: ignored, and *v is left alone.
        (s.*t.set)(96, 9.0f);
        (s.*t.set)(-1, 9.0f);
        v = -7.0f;
        EXPECT_EQ(0, (s.*t.get)(96, &v));
        EXPECT_EQ(0, (s.*t.get)(-1, &v));
        EXPECT_EQ(-7.0f, v);
    }
}

TEST(UT_MidiBeatStateTest, MapperDeviceNameIsCopied)
{
    UT_MidiBeatState s;
    char name[] = "Port A";
    s.setMapperDeviceName(UT_String(name));
    name[5] = 'B';
    EXPECT_STREQ("Port A", s.getMapperDeviceName()->buffer());
    s.setBeat(4.5f, 120.0f);
    EXPECT_EQ(4.5f, s.getBeatPosition());
    EXPECT_EQ(120.0f, s.getBeatFrame());
}

namespace {

std::vector<std::string> theCalls;

void
fnA(void *listener, const void *event)
{
    theCalls.push_back(std::string(static_cast<const char *>(listener)) + "A" +
                       static_cast<const char *>(event));
}

void
fnB(void *listener, const void *event)
{
    theCalls.push_back(std::string(static_cast<const char *>(listener)) + "B" +
                       static_cast<const char *>(event));
}

} // namespace

TEST(UT_MidiBeatStateTest, ListenersAreNotifiedExceptTheWriter)
{
    UT_MidiBeatState s;
    char one[] = "1", two[] = "2";
    s.addListener(one, fnA);
    s.addListener(two, fnA);
    s.addListener(one, fnB);
    s.addListener(one, fnA); // duplicates are kept

    theCalls.clear();
    s.notifyListeners("!", nullptr);
    EXPECT_EQ((std::vector<std::string>{"1A!", "2A!", "1B!", "1A!"}), theCalls);

    theCalls.clear();
    s.notifyListeners("?", one);
    EXPECT_EQ(std::vector<std::string>{"2A?"}, theCalls);

    s.removeListener(one, fnA);  // the first such pair only
    s.removeListener(two, fnB);  // no such pair
    theCalls.clear();
    s.notifyListeners(".", nullptr);
    EXPECT_EQ((std::vector<std::string>{"2A.", "1B.", "1A."}), theCalls);
    EXPECT_EQ(3, s.getListenerCount());
}
