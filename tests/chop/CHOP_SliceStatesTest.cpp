// The channel states of the time-sliced Lag, Limit, Hold, Count and Filter
// operators load from binary entries written by Python's struct
// (tests/chop/slice_states.py); another state version is named on the
// error stream and fails the entry.
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "chop/CHOP_Count.h"
#include "chop/CHOP_Filter.h"
#include "chop/CHOP_Hold.h"
#include "chop/CHOP_Lag.h"
#include "chop/CHOP_Limit.h"
#include "clip/CL_Convolver.h"
#include "clip/CL_Despike.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

// One test drives five operator types through the same steps. A Python script first writes the
// entry files into the scratch directory. For each table row a node is made and wired, loads its
// entry, and hands its one state to the row's check. The same node is then given the "9" entry,
// which must return at least error severity. The type string builds the node name, the entry name,
// both file names and the expected message, so a new row needs both files from the script.
class CHOP_SliceStatesTest : public kvtest::ChopOpFixture {};

// A file that cannot be opened gives an empty string, not an error, so the caller has to test for
// emptiness.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CHOP_SliceStatesTest, StructFixturesLoad)
{
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/slice_states.py' '" + dir.path() + "'"),
              0);
    source("in", {"a"}, {{1, 2}});
    struct Case {
        const char *type;
        // Returns void because ASSERT macros need it. A failed ASSERT leaves only the check, so
        // the loop still goes on to the version 9 entry.
        std::function<void(CHOP_State *)> check;
    } cases[] = {
        {"lag", [](CHOP_State *s) {
             auto *l = dynamic_cast<CHOP_LagState *>(s);
             ASSERT_NE(l, nullptr);
             // Exact comparison works here: 0.5 and 0.25, like the fractions in the other rows,
             // have exact binary forms.
             EXPECT_EQ(l->myValue, 0.5f);
             EXPECT_EQ(l->myVelocity, 0.25f);
         }},
        {"limit", [](CHOP_State *s) {
             auto *l = dynamic_cast<CHOP_LimitState *>(s);
             ASSERT_NE(l, nullptr);
             EXPECT_EQ(l->myHeld, 7.5f);
             EXPECT_EQ(l->myCountdown, 2);
         }},
        {"hold", [](CHOP_State *s) {
             auto *h = dynamic_cast<CHOP_HoldState *>(s);
             ASSERT_NE(h, nullptr);
             EXPECT_EQ(h->myPrevious, 1);
             EXPECT_EQ(h->myHeld, 4.5f);
         }},
        {"count", [](CHOP_State *s) {
             auto *c = dynamic_cast<CHOP_CountState *>(s);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->myPrev, 0.5f);
             EXPECT_EQ(c->myCount, 7.0f);
             EXPECT_EQ(c->myState, 1);
             EXPECT_EQ(c->mySince, 4);
         }},
        {"filter", [](CHOP_State *s) {
             auto *f = dynamic_cast<CHOP_FilterChannelState *>(s);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->myConvolver->getSize(), 4);
             EXPECT_EQ(f->myConvolver->getBuffer()[3], 4.0f);
             EXPECT_EQ(f->myDespike->getFill(), 2);
             EXPECT_EQ(f->myDespike->getSlope(), 0.5f);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = std::string("n_") + c.type;
        run(std::string("opadd ") + c.type + " " + name + "; opwire in -0 " + name);
        auto *node = dynamic_cast<CHOP_TimeSlice *>(this->node(name));
        ASSERT_NE(node, nullptr);
        const std::string entry = std::string("bts") + c.type;
        const std::string body = readFile(dir.file(std::string(c.type) + ".bts"));
        ASSERT_FALSE(body.empty());
        std::istringstream is(body);
        node->loadEntry(is, 1, entry.c_str(), (long long)body.size(), "");
        ASSERT_EQ(node->getNumStates(), 1);
        EXPECT_EQ(node->getState(0)->getName(), "a");
        c.check(node->getState(0));

        const std::string other = readFile(dir.file(std::string(c.type) + "9.bts"));
        node->getErrorManager().clearErrors();
        // Capture starts just before the load and must end in the same pass, since googletest
        // allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        std::istringstream is9(other);
        EXPECT_GE(node->loadEntry(is9, 1, entry.c_str(), (long long)other.size(), ""),
                  UT_SEVERITY_ERROR);
        // The class name in the message has a capital where the type has none: "lag" becomes
        // "Lag", giving "CHOP_Lag: Unknown version 9". This needs a lower-case ASCII first letter.
        std::string word = c.type;
        word[0] = char(word[0] - 'a' + 'A');
        EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_" + word +
                                                              ": Unknown version 9"),
                  std::string::npos);
    }
}

} // namespace
