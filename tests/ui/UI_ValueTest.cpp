/*
 * Pins down how UI_Value reads, stores, prints, expands, adds and announces its contents, so a
 * change to a conversion or notification rule shows up here. The fixture makes its own queue the
 * global one, which values then use to post their changes. Notification tests follow one order:
 * register recorders, call changed(), run processEvents(0), and only then look at what arrived.
 * The expander and the environment are process-wide too, but the fixture does not reset them, so a
 * test that alters them must put them back.
 */
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Keeps the two delivery routes apart: a dependent or parent is reached through handleEvent, an
// interest through the method it registered. Events are stored as copies so that they can be
// examined after delivery has ended.
class Recorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override { seen.push_back(*e); }
    void other(UI_Event *e) { viaInterest.push_back(*e); }
    std::vector<UI_Event> seen;
    std::vector<UI_Event> viaInterest;
};

class UI_ValueTest : public ::testing::Test
{
protected:
    // GoogleTest destroys the locals of a test body before TearDown runs, so values still have a
    // queue when they go. TearDown then clears the global pointer before the queue member itself
    // is destroyed.
    void SetUp() override { UI_Object::setGlobals(nullptr, &queue, nullptr); }
    void TearDown() override { UI_Object::setGlobals(nullptr, nullptr, nullptr); }
    UI_Queue queue{256};
};

// getValue hands over a heap string that the caller must free. A null result becomes a visible
// "(null)", since building a std::string from a null pointer is undefined.
std::string text(const UI_Value &v)
{
    char *t = nullptr;
    v.getValue(&t);
    std::string s = t ? t : "(null)";
    free(t);
    return s;
}

TEST_F(UI_ValueTest, ConversionsToInt)
{
    // A single float rounds with halves going up, so 2.5 gives 3 and -2.5 gives -2, not -3. A
    // float array read as an int drops the fraction instead: 2.7 gives 2.
    float fa[1] = {2.7f};
    float negHalf = -2.5f;
    struct Case
    {
        const char *what;
        UI_Value *v;
        int want;
    } cases[] = {{"2.5 rounds up", new UI_Value(2.5f), 3},
                 {"-2.5 rounds up", new UI_Value(negHalf), -2},
                 {"float array truncates", new UI_Value(fa, 1), 2},
                 {"string", new UI_Value("42x"), 42},
                 {"null string", new UI_Value(static_cast<const char *>(nullptr)), 0},
                 {"pointer", new UI_Value(static_cast<void *>(&fa)), 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.v->getInt(), c.want);
        // Comparison with an int goes by the converted reading, so the value 2.5 equals 3.
        EXPECT_EQ(c.v->equals(c.want), 1);
        delete c.v;
    }
}

TEST_F(UI_ValueTest, EmptyArraysReadAsZeroAndPrintEmpty)
{
    // The cast selects the float overload; a bare nullptr would fit several constructors.
    UI_Value f(static_cast<const float *>(nullptr), 0);
    UI_Value i(static_cast<const int *>(nullptr), 0);
    EXPECT_EQ(f.getType(), UI_Value::FLOAT_ARRAY);
    EXPECT_EQ(f.getCount(), 0);
    EXPECT_EQ(f.getFloat(), 0.0f);
    EXPECT_EQ(i.getInt(), 0);
    // Starting from "junk" shows that formatting an empty array still writes the terminator.
    char buf[16] = "junk";
    i.formatValue(buf, sizeof(buf), nullptr);
    EXPECT_STREQ(buf, "");
    // The two text routes differ for an empty array: getValue yields "0" where formatValue yields
    // nothing.
    EXPECT_EQ(text(i), "0");
}

TEST_F(UI_ValueTest, ArrayWritesReuseOrReplaceTheBlock)
{
    float five[5] = {1, 2, 3, 4, 5};
    UI_Value v(five, 5);
    float two[2] = {9, 8};
    // Writing fewer elements than the array holds overwrites only the front: the count stays 5 and
    // elements from index 2 on keep their old contents.
    v.setValues(two, 2);
    EXPECT_EQ(v.getCount(), 5);
    float out[5];
    v.getValues(out, 5);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 3);
    float six[6] = {0, 0, 0, 0, 0, 7};
    v.setValues(six, 6);
    EXPECT_EQ(v.getCount(), 6);

    int three[3] = {0, 0, 0};
    UI_Value iv(three, 3);
    float halves[2] = {1.5f, 2.4f};
    // The destination keeps its int type, and floats written into it are rounded, not truncated:
    // 1.5 becomes 2 and 2.4 becomes 2. The unwritten third element stays 0.
    iv.setValues(halves, 2);
    EXPECT_EQ(iv.getType(), UI_Value::INT_ARRAY);
    int got[3];
    iv.getValues(got, 3);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(got[2], 0);
}

TEST_F(UI_ValueTest, FormatValue)
{
    int ints[3] = {1, 2, 3};
    UI_Value arr(ints, 3);
    char buf[64];
    arr.formatValue(buf, sizeof(buf), nullptr);
    EXPECT_STREQ(buf, "1 2 3");
    // The size includes the terminator, so 4 bytes leave room for three characters.
    arr.formatValue(buf, 4, nullptr);
    EXPECT_STREQ(buf, "1 2");
    UI_Value seven(7);
    // A floating-point conversion is accepted for an int value, which is converted to suit it.
    seven.formatValue(buf, sizeof(buf), "%g");
    EXPECT_STREQ(buf, "7");
    seven.formatValue(buf, sizeof(buf), nullptr);
    EXPECT_STREQ(buf, "7");
    UI_Value f(1.25f);
    f.formatValue(buf, sizeof(buf), "%.1f");
    // 1.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 2.
    EXPECT_STREQ(buf, "1.2");
    UI_Value s("abc");
    s.formatValue(buf, sizeof(buf), "[%s]");
    EXPECT_STREQ(buf, "[abc]");
    s.formatValue(buf, 3, nullptr);
    EXPECT_STREQ(buf, "ab");
    // A format that does not fit the value's type is not applied.
    s.formatValue(buf, sizeof(buf), "%d %n");
    EXPECT_STREQ(buf, "abc");
    f.formatValue(buf, sizeof(buf), "%s");
    EXPECT_STREQ(buf, "1.25");
    // A format without a conversion prints as it stands, whatever the
    // value holds.
    for (const UI_Value *v : {&s, &f, &seven, &arr})
    {
        SCOPED_TRACE(int(v->getType()));
        v->formatValue(buf, sizeof(buf), "Non-selected");
        // The format is applied once per array element and the results are joined with spaces, so
        // three elements repeat the text three times.
        EXPECT_STREQ(buf, v == &arr ? "Non-selected Non-selected Non-selected"
                                    : "Non-selected");
        v->formatValue(buf, sizeof(buf), "100%%");
        EXPECT_STREQ(buf, v == &arr ? "100% 100% 100%" : "100%");
    }
    UI_Value p(static_cast<void *>(buf));
    p.formatValue(buf, sizeof(buf), nullptr);
    EXPECT_STREQ(buf, "");
}

TEST_F(UI_ValueTest, ArrayRefsConvertAndGrow)
{
    UI_Value v("5");
    *v.intArrayRef(2) += 0;
    EXPECT_EQ(v.getType(), UI_Value::INT_ARRAY);
    int got[3];
    v.getValues(got, 3);
    // Converting a scalar creates index + 1 elements, each a copy of the old reading: index 2 on
    // "5" gives 5 5 5.
    EXPECT_EQ(got[0], 5);
    EXPECT_EQ(got[1], 5);
    EXPECT_EQ(got[2], 5);
    *v.intArrayRef(4) = 9;
    EXPECT_EQ(v.getCount(), 5);
    int all[5];
    v.getValues(all, 5);
    // Growing an existing array differs from converting a scalar: new elements start at 0. Going
    // from 3 to 5 elements leaves index 3 at 0, and index 4 holds the 9 just assigned.
    EXPECT_EQ(all[3], 0);
    EXPECT_EQ(all[4], 9);
    *v.intArrayRef(-3) = 1;
    // A negative index refers to element 0, which is also the element getInt reads from an array.
    EXPECT_EQ(v.getInt(), 1);

    // A float array is made of copies of the value read as a float (2.5,
    // not the 3 it reads as an int); the index is truncated toward zero.
    UI_Value f(2.5f);
    *f.floatArrayRef(1.9f) += 0;
    EXPECT_EQ(f.getType(), UI_Value::FLOAT_ARRAY);
    ASSERT_EQ(f.getCount(), 2);
    float fs[2];
    f.getValues(fs, 2);
    EXPECT_FLOAT_EQ(fs[0], 2.5f);
    EXPECT_FLOAT_EQ(fs[1], 2.5f);
    *f.floatArrayRef(3) = 7;
    float grown[4];
    f.getValues(grown, 4);
    EXPECT_FLOAT_EQ(grown[2], 0);
    EXPECT_FLOAT_EQ(grown[3], 7);
}

namespace {

// Counts the adjustment hook: a subclass clamps or snaps there.
class Adjusted : public UI_Value
{
public:
    void adjustValue() override { adjusted++; }
    int adjusted = 0;
};

} // namespace

TEST_F(UI_ValueTest, AdjustValueFollowsTheSettersThatStoreNumbersOrArrays)
{
    // These are static so that the lambdas below can use them without capturing; a capturing
    // lambda would not convert to the plain function pointer in Case.
    static const float fl[2] = {1, 2};
    static const int in[2] = {1, 2};
    static const char *tx[2] = {"a", "b"};
    struct Case
    {
        const char *name;
        void (*set)(Adjusted &);
        int adjusts;
    };
    const Case cases[] = {
        {"float", [](Adjusted &v) { v.setValue(1.5f); }, 1},
        {"int", [](Adjusted &v) { v.setValue(3); }, 1},
        {"text", [](Adjusted &v) { v.setValue("x"); }, 0},
        {"pointer", [](Adjusted &v) { v.setPointer(&v); }, 0},
        {"own text pointer",
         [](Adjusted &v) { v.setStringPointer(strdup("y")); }, 0},
        {"floats", [](Adjusted &v) { v.setValues(fl, 2); }, 1},
        {"ints", [](Adjusted &v) { v.setValues(in, 2); }, 1},
        {"texts", [](Adjusted &v) { v.setValues(tx, 2); }, 1},
        {"fill float", [](Adjusted &v) { v.fillValues(1.0f, 2); }, 1},
        {"fill int", [](Adjusted &v) { v.fillValues(1, 2); }, 1},
        {"fill text", [](Adjusted &v) { v.fillValues("z", 2); }, 1},
        {"copy of an int", [](Adjusted &v) { v.setValue(UI_Value(4)); }, 1},
        {"copy of a text", [](Adjusted &v) { v.setValue(UI_Value("t")); }, 0},
        {"copy of a pointer",
         [](Adjusted &v) { v.setValue(UI_Value(static_cast<void *>(&v))); },
         0},
        {"add to an int",
         [](Adjusted &v) {
             v.setValue(1);
             // The preparing setValue has already run the hook once, so the count is cleared to
             // leave only what add causes.
             v.adjusted = 0;
             v.add(UI_Value(2));
         },
         1},
        {"add to a text",
         [](Adjusted &v) {
             // No reset is needed here, because storing text does not run the hook.
             v.setValue("a");
             v.add(UI_Value("b"));
         },
         0},
        {"add to a text array",
         [](Adjusted &v) {
             v.setValues(tx, 2);
             v.adjusted = 0;
             v.add(UI_Value("!"));
         },
         1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Adjusted v;
        c.set(v);
        EXPECT_EQ(v.adjusted, c.adjusts);
    }
}

TEST_F(UI_ValueTest, CopyAndCompare)
{
    const char *none[1] = {nullptr};
    // With a count of 0 the null entry is not part of the value. Copying such an empty string
    // array leaves the destination's type and text as they were.
    UI_Value emptyStrings(none, 0);
    UI_Value dst("keep");
    dst.setValue(emptyStrings);
    EXPECT_EQ(dst.getType(), UI_Value::STRING);
    EXPECT_STREQ(dst.getString(), "keep");

    const char *words[2] = {"a", nullptr};
    UI_Value sa(words, 2);
    UI_Value copy(sa);
    EXPECT_EQ(copy.equals(sa), 1);
    EXPECT_EQ(text(copy), "a");
    // A null entry in a string array compares equal to an empty string.
    const char *cmp[2] = {"a", ""};
    EXPECT_EQ(copy.equals(cmp), 1);

    UI_Value num(3);
    EXPECT_EQ(num.equals("3"), 1);
    UI_Value base;
    float lo, hi;
    base.getRange(&lo, &hi);
    // The default lower bound is a tiny positive number, so a fresh value's range excludes zero
    // and negatives.
    EXPECT_GT(lo, 0.0f);
    EXPECT_FLOAT_EQ(lo, 1.17549435e-38f);

    UI_Value c;
    c.setColor(UT_Color(UT_Color::RGB, 0.25f, 0.5f, 1.0f));
    float rgb[3];
    c.getValues(rgb, 3);
    EXPECT_EQ(rgb[1], 0.5f);
}

// A synth's text carries its trust into every later expansion: the
// installed expander is told, a copy of the value keeps the mark, and
// without an expander the environment is left out of it.
TEST_F(UI_ValueTest, SynthTextExpandsAsSynthContent)
{
    // The expander is shared by all values, so the previous one is saved here and restored at the
    // end.
    const UI_Value::Expander old = UI_Value::getExpander();
    // Static storage lets the lambda reach the list without a capture; clearing it keeps a
    // repeated run from seeing old entries.
    static std::vector<bool> told;
    told.clear();
    UI_Value::setExpander([](const char *in, UT_String &out, bool synth) -> int {
        told.push_back(synth);
        out = in;
        return 1;
    });
    UI_Value user("$X");
    user.expandVariables();
    UI_Value synth("$X");
    synth.setSynthContent(true);
    synth.expandVariables();
    UI_Value copy(synth);
    copy.expandVariables();
    UI_Value assigned("$X");
    // Assignment carries the mark as copy construction does: this value began unmarked, yet its
    // expansion is reported as synth content, the fourth entry in the list.
    assigned.setValue(copy);
    assigned.expandVariables();
    EXPECT_EQ(told, (std::vector<bool>{false, true, true, true}));

    UI_Value::setExpander(nullptr);
    UTsetEnv("KV_UI_TOKEN", "t0ken");
    // With no expander installed, ordinary text takes the variable's contents, while synth text
    // gets nothing in its place and keeps a leading ~ unexpanded.
    const struct {
        bool synth;
        const char *text, *expanded;
    } cases[] = {
        {false, "[$KV_UI_TOKEN]", "[t0ken]"},
        {true, "[$KV_UI_TOKEN]", "[]"},
        {true, "~/x", "~/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        UI_Value v(c.text);
        v.setSynthContent(c.synth);
        v.expandVariables();
        EXPECT_STREQ(v.getString(), c.expanded);
    }
    UTunsetEnv("KV_UI_TOKEN");
    UI_Value::setExpander(old);
}

TEST_F(UI_ValueTest, AddByType)
{
    UI_Value i(2);
    i.add(UI_Value(2.6f));
    // 2 plus 2.6 gives 5; dropping the fraction would give 4.
    EXPECT_EQ(i.getInt(), 5);
    UI_Value s("ab");
    s.add(UI_Value("cd"));
    EXPECT_STREQ(s.getString(), "abcd");
    int a[2] = {1, 2};
    UI_Value arr(a, 2);
    // A single number is added to each element of the array: 1 and 2 become 11 and 12.
    arr.add(UI_Value(10));
    int got[2];
    arr.getValues(got, 2);
    EXPECT_EQ(got[0], 11);
    EXPECT_EQ(got[1], 12);
}

TEST_F(UI_ValueTest, ChangedNotifiesDependentsParentAndInterests)
{
    // Declared before the value, the recorders outlive it, so its pointers to them stay valid
    // until it is destroyed.
    Recorder parent, dep, src, watcher;
    UI_Value v(1);
    v.setParent(&parent);
    v.addDependent(&dep);
    v.addDependent(&src);
    v.addInterest(&watcher, static_cast<UI_EventMethod>(&Recorder::other));
    // src is registered on both routes to show that the source of a change is skipped as a
    // dependent and as an interest.
    v.addInterest(&src, static_cast<UI_EventMethod>(&Recorder::other));
    UI_DeviceState st(3);
    st.window = 77;
    v.changed(&src, 2, &st);
    queue.processEvents(0);
    ASSERT_EQ(dep.seen.size(), 1u);
    EXPECT_EQ(dep.seen[0].value, &v);
    EXPECT_EQ(dep.seen[0].data, 2);
    // The delivered device state keeps the key but has its window cleared, so a receiver cannot
    // learn the originating window from it.
    EXPECT_EQ(dep.seen[0].state.window, 0u);
    EXPECT_EQ(dep.seen[0].state.key, 3);
    EXPECT_TRUE(src.seen.empty());
    EXPECT_TRUE(src.viaInterest.empty());
    EXPECT_EQ(parent.seen.size(), 1u);
    ASSERT_EQ(watcher.viaInterest.size(), 1u);
    EXPECT_TRUE(watcher.seen.empty());

    // The parent is skipped as well when it is the source, so its count stays at 1.
    v.changed(&parent, 0, nullptr);
    queue.processEvents(0);
    EXPECT_EQ(parent.seen.size(), 1u);

    // Interests called at once, without the queue.
    v.notifyInterests(&dep, 4, nullptr);
    // One call came from each of the two changed() rounds and one from the direct notification,
    // which needs no processEvents.
    EXPECT_EQ(watcher.viaInterest.size(), 3u);
    EXPECT_EQ(watcher.viaInterest.back().data, 4);
    v.removeInterest(&watcher);
    EXPECT_EQ(v.getInterestCount(), 1);
}

TEST_F(UI_ValueTest, FollowsAnotherValueThroughEvents)
{
    Recorder late;
    UI_Value follower(0);
    UI_Value leader(5);
    leader.addDependent(&follower);
    follower.addDependent(&late);
    leader.setValue(8);
    leader.changed(&leader, 1, nullptr);
    // One call carries the whole chain: the follower copies 8 from the leader, then announces
    // itself to its own dependent. That second event names the follower as value but still the
    // leader as source.
    queue.processEvents(0);
    EXPECT_EQ(follower.getInt(), 8);
    ASSERT_EQ(late.seen.size(), 1u);
    EXPECT_EQ(late.seen[0].value, &follower);
    EXPECT_EQ(late.seen[0].source, &leader);
}

// A value destroyed while announcements of its change still wait in the
// queue: delivering them would hand its dependents and interest handlers a
// value that no longer exists (a follower would copy freed memory), so they
// are dropped with it. Records about other values are delivered as usual.
TEST_F(UI_ValueTest, ChangesOfADestroyedValueAreNotDelivered)
{
    Recorder dep, watcher;
    UI_Value kept(2);
    UI_Value *gone = new UI_Value(1);
    // The address is taken while the object lives and is later only compared, never dereferenced.
    const UI_Object *goneAddress = gone;
    gone->addDependent(&dep);
    gone->addInterest(&watcher, static_cast<UI_EventMethod>(&Recorder::other));
    kept.addDependent(&dep);
    gone->changed(nullptr, 5, nullptr);
    kept.changed(nullptr, 6, nullptr);
    // Both announcements are already queued at this point, so the deletion has to remove one and
    // leave the other.
    delete gone;
    queue.processEvents(0);
    for (const UI_Event &e : dep.seen)
        EXPECT_NE(e.value, goneAddress);
    EXPECT_TRUE(watcher.viaInterest.empty());
    ASSERT_EQ(dep.seen.size(), 1u);
    EXPECT_EQ(dep.seen[0].value, &kept);
    EXPECT_EQ(dep.seen[0].data, 6);
}

TEST_F(UI_ValueTest, InterestsOfDestroyedTargetsAreDropped)
{
    UI_Value v(1);
    Recorder *r = new Recorder();
    v.addInterest(r, static_cast<UI_EventMethod>(&Recorder::other));
    v.addDependent(r);
    // The value holds a bare pointer to its interest's target, so it must be told while the target
    // still exists; the recorder is deleted only after its entry is gone.
    v.objectDeleted(r);
    EXPECT_EQ(v.getInterestCount(), 0);
    delete r;
}

} // namespace
