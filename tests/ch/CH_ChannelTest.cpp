// Tests of CH_Channel: segment list, evaluation with the extend types, keys,
// whole-channel edits, queries and the text and binary loaders.
#include "ch/CH_Channel.h"
#include "ch/CH_Manager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "tests/ch/ChTestFixture.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "tests/support/KvAllocCounter.h"

// Allocation counting: a window is counted while theCounting is set.
namespace {
// These are references, not copies, so setting the flag here switches the counter that the
// allocation hooks read. Both are volatile, which keeps each read and write in its place around
// the counted calls.
volatile bool &theCounting = kvtest::allocationCounting;
volatile long &theAllocations = kvtest::allocationCount;
} // namespace

namespace {

// ---------------------------------------------------------------------
// Binary packet writing for the loader tests.
std::string
be32(uint32_t v)
{
    // The bytes are taken by shifts, most significant first, so the result does not depend on the
    // byte order of the machine: 0x01020304 gives 01 02 03 04.
    std::string s(4, '\0');
    s[0] = char(v >> 24);
    s[1] = char(v >> 16);
    s[2] = char(v >> 8);
    s[3] = char(v);
    return s;
}

// Callers cast sizes and codes down to 16 bits before they get here, so a text longer than 65535
// bytes would get a wrapped length.
std::string
be16(uint16_t v)
{
    std::string s(2, '\0');
    s[0] = char(v >> 8);
    s[1] = char(v);
    return s;
}

std::string
f32(float f)
{
    uint32_t u;
    // Copying the bits keeps the exact float pattern without breaking the aliasing rules; 1.0f
    // becomes 3F 80 00 00.
    std::memcpy(&u, &f, 4);
    return be32(u);
}

std::string
i32(int v)
{
    // The conversion to unsigned is modulo 2^32, so a negative value is written in two's
    // complement: -1 gives FF FF FF FF.
    return be32(uint32_t(v));
}

// The size field counts the whole packet: four bytes of size, two of class and two of code, then
// the body. A packet holding one float is therefore 12 bytes long, and an end packet with an empty
// body is 8.
std::string
packet(int cls, int code, const std::string &body)
{
    return be32(uint32_t(8 + body.size())) + be16(uint16_t(cls)) +
           be16(uint16_t(code)) + body;
}

// Packet classes, the first 16-bit field after the size. Code 0 with an empty body closes a level
// in each of the three classes.
const int SEG = 6, CHN = 7, EXPR = 5;

// Packets nest here: the expression text with its 16-bit length goes into an EXPR packet, an EXPR
// end packet follows, and both become the body of one SEG packet. For "linear()" the text takes 2
// + 8 bytes, its packet 18, the end packet 8, and the SEG packet around them 34.
std::string
binarySegment(float length, float in, float out, const char *expr)
{
    std::string text(expr);
    std::string e = packet(EXPR, 1, be16(uint16_t(text.size())) + text) +
                    packet(EXPR, 0, "");
    return packet(SEG, 17, f32(length)) + packet(SEG, 11, f32(in) + f32(out)) +
           packet(SEG, 14, e) + packet(SEG, 0, "");
}

// ---------------------------------------------------------------------

class CH_ChannelTest : public ChTestFixture {
protected:
    // The base fixture goes first because the collection is built on its manager. A failed ASSERT
    // here keeps the test body from running, so the tests can use myChannel without checking it.
    void SetUp() override
    {
        ChTestFixture::SetUp();
        myCollection = new CH_Collection(manager());
        myChannel = myCollection->addChannel("tx");
        ASSERT_NE(myChannel, nullptr);
    }

    // This is the reverse of the set-up: the collection goes while the fixture it was built on is
    // still up.
    void TearDown() override
    {
        delete myCollection;
        myCollection = nullptr;
        ChTestFixture::TearDown();
    }

    // A raw segment of n samples over length seconds, sample i = a + b i.
    CH_Segment *addRaw(int n, float length, float a = 0.0f, float b = 1.0f)
    {
        // The samples are filled before the append, so the channel takes over a finished segment.
        // The channel holds it from then on and the tests do not delete it. With n = 11 over one
        // second the samples lie 0.1 s apart, so a = 0 and b = 1 give the curve 10 t.
        CH_Segment *s = new CH_Segment(n, myChannel, length);
        for (int i = 0; i < n; i++)
            s->getSamples()[i] = a + b * (float)i;
        myChannel->appendSegment(s);
        return s;
    }

    // The end values are set while the segment is still outside the list, so no neighbour is
    // involved yet. Once appended, its values can be tied to those of the segments beside it.
    CH_Segment *addExpr(const char *text, float length, float in, float out)
    {
        CH_Segment *s = new CH_Segment(text, myChannel, length);
        s->setInValue(in, 0);
        s->setOutValue(out, 0);
        myChannel->appendSegment(s);
        return s;
    }

    // This evaluates by way of the collection, the route that sets up the channel's context. The
    // allocation test calls the channel directly instead.
    float eval(float t) { return myCollection->evalChannel(myChannel, t); }

    // A zero for binary chooses the text reader, anything else the packet reader. The result is 1
    // for a completed load and 0 for a failed one. Each call makes a fresh stream, so reading
    // begins at the first byte of data.
    int load(const std::string &data, int binary)
    {
        std::istringstream is(data);
        return myChannel->load(is, binary);
    }

    CH_Collection *myCollection = nullptr;
    CH_Channel *myChannel = nullptr;
};

TEST(ChannelNamesTest, ExtendTypeNamesAndDefaultExpression)
{
    const char *names[] = {"Default", "Hold", "Cycle", "Extend", "Slope"};
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(CHgetExtendTypeName(i), names[i]);
    // 5 and -1 are the indices just past either end of the name table, and both must give a name
    // rather than a null pointer.
    EXPECT_STREQ(CHgetExtendTypeName(5), "Unknown");
    EXPECT_STREQ(CHgetExtendTypeName(-1), "Unknown");

    EXPECT_STREQ(CHgetDefaultSegmentExpression(), "cubic()");
    CHsetDefaultSegmentExpression(nullptr);
    EXPECT_STREQ(CHgetDefaultSegmentExpression(), "cubic()");
    CHsetDefaultSegmentExpression("linear()");
    EXPECT_STREQ(CHgetDefaultSegmentExpression(), "linear()");
    {
        // Making a channel manager keeps the chosen expression.
        CH_Manager manager(0);
        EXPECT_STREQ(CHgetDefaultSegmentExpression(), "linear()");
    }
    // The default expression is shared by the whole process, so it has to be put back:
    // InsertKeyInEmptyChannelWithStart expects new segments to be cubic(), and this test itself
    // begins by expecting it.
    CHsetDefaultSegmentExpression("cubic()");
}

TEST_F(CH_ChannelTest, NewChannelAndEmptyChannel)
{
    EXPECT_EQ(myChannel->getLeftType(), CH_EXTEND_EXTEND);
    EXPECT_EQ(myChannel->getRightType(), CH_EXTEND_EXTEND);
    EXPECT_EQ(myChannel->getScopeMask(), 1u);
    EXPECT_EQ(myChannel->getFlags(), 0);
    myChannel->setDefaultValue(4.5f);
    // Both sides are of type Extend, but with no end segment to continue the default value is the
    // answer before, at and after time 0.
    for (float t : {-3.0f, 0.0f, 2.0f})
        EXPECT_EQ(eval(t), 4.5f);

    // Removing the last segment resets start and length.
    addRaw(11, 1.0f);
    // The start is moved off 0 so that its return to 0 after the removal can be seen.
    myChannel->setStart(2.0f, 1);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 1.0f);
    myChannel->destroySegmentIndex(0);
    EXPECT_EQ(myChannel->getNSegments(), 0u);
    EXPECT_EQ(myChannel->getStart(), 0.0f);
    EXPECT_EQ(myChannel->getLength(), 0.0f);
    EXPECT_EQ(eval(1.0f), 4.5f);
}

TEST_F(CH_ChannelTest, SegmentListTimesAndLinks)
{
    // The lengths 1, 0.5 and 2 put the segments at 0, 1 and 1.5, so the channel ends at 3.5.
    CH_Segment *a = addRaw(2, 1.0f);
    CH_Segment *b = addRaw(2, 0.5f);
    CH_Segment *c = addRaw(2, 2.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 3.5f);
    EXPECT_FLOAT_EQ(b->getStart(), 1.0f);
    EXPECT_FLOAT_EQ(b->getEnd(), 1.5f);
    EXPECT_FLOAT_EQ(c->getEnd(), 3.5f);
    EXPECT_EQ(a->getPrev(), nullptr);
    EXPECT_EQ(c->getNext(), nullptr);
    EXPECT_EQ(myChannel->nextSegment(2), nullptr);
    EXPECT_EQ(myChannel->segmentAfter(c), nullptr);

    // Each side has its own link: cycling on the left gives the first segment a predecessor,
    // cycling on the right gives the last one a successor.
    myChannel->setLeftType(CH_EXTEND_CYCLE);
    myChannel->setRightType(CH_EXTEND_CYCLE);
    EXPECT_EQ(a->getPrev(), c);
    EXPECT_EQ(c->getNext(), a);
    EXPECT_EQ(myChannel->nextSegment(2), a);
    EXPECT_EQ(myChannel->previousSegment(0), c);
    // segmentBefore goes by plain list position and does not wrap, while getPrev and
    // previousSegment follow the cycle. Code that walks the list to its end must not use the
    // wrapping ones, or it would go round without stopping.
    EXPECT_EQ(myChannel->segmentBefore(a), nullptr);
    // Leaving Cycle has to take the wrap link away again, not only stop making new ones.
    myChannel->setRightType(CH_EXTEND_HOLD);
    EXPECT_EQ(c->getNext(), nullptr);

    // Insertion by time lands before the segment holding the new start.
    CH_Segment *d = new CH_Segment(2, myChannel, 0.25f);
    // Time 1.0 is where b begins, so d takes index 1 and pushes b and c back by 0.25: the length
    // goes from 3.5 to 3.75.
    d->setStart(1.0f);
    myChannel->insertSegment(d);
    EXPECT_EQ(myChannel->getSegment(1), d);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 3.75f);

    // Removal keeps the list contiguous and does not delete.
    myChannel->removeSegment(d, 1);
    EXPECT_EQ(myChannel->getSegmentIndex(d), -1);
    EXPECT_FLOAT_EQ(b->getStart(), 1.0f);
    // After removeSegment the caller owns the segment and has to free it. destroySegment and
    // destroySegmentIndex need no such delete.
    delete d;

    // Growing b from 0.5 to 1 moves the start of c from 1.5 to 2, and the total becomes 1 + 1 + 2
    // = 4.
    myChannel->changeSegmentLength(b, 1.0f, 2, 1);
    EXPECT_FLOAT_EQ(c->getStart(), 2.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 4.0f);
    EXPECT_TRUE(myChannel->isChanged());
}

TEST_F(CH_ChannelTest, TiesAcrossWrapAndRemoval)
{
    // The out value of c, 5, differs from the in value of a, 1, so the carry across the wrap
    // changes a number that can be checked.
    CH_Segment *a = addExpr("constant()", 1.0f, 1.0f, 1.0f);
    CH_Segment *b = addExpr("constant()", 1.0f, 2.0f, 2.0f);
    CH_Segment *c = addExpr("constant()", 1.0f, 3.0f, 5.0f);
    // Making the left side cycle carries the first in value across the
    // wrapped key.
    myChannel->setLeftType(CH_EXTEND_CYCLE);
    EXPECT_EQ(c->getOutValue(), 1.0f);

    // Removing the middle segment joins its neighbours' values.
    myChannel->destroySegment(b);
    ASSERT_EQ(myChannel->getNSegments(), 2u);
    EXPECT_EQ(a->getNext(), c);
    // The later segment wins here: a takes the in value 3 of c as its out value, and c keeps its
    // own.
    EXPECT_EQ(a->getOutValue(), 3.0f);
    EXPECT_FLOAT_EQ(c->getStart(), 1.0f);

    // applyTies pulls tied in sides from the previous out sides.
    c->setInValue(9.0f, 0);
    myChannel->applyTies();
    EXPECT_EQ(c->getInValue(), 3.0f);
}

// Records the change events the channels announce.
class RecordingCollection : public CH_Collection {
public:
    // The tests using this class make it as a local object, so it is gone before TearDown takes
    // down the manager it was built on.
    explicit RecordingCollection(CH_Manager *m) : CH_Collection(m) {}
    void channelChanged(int event, CH_Channel *channel) override
    {
        events.push_back(event);
        // The event is noted first and then handed on, so the collection still does its normal
        // work and the test sees ordinary behaviour.
        CH_Collection::channelChanged(event, channel);
    }
    bool saw(int event) const
    {
        for (int e : events)
            if (e == event)
                return true;
        return false;
    }
    // Events in the order of their arrival. Nothing empties the list by itself, so a test clears
    // it before each step it wants to look at alone.
    std::vector<int> events;
};

TEST_F(CH_ChannelTest, ChangeEvents)
{
    RecordingCollection rec(manager());
    CH_Channel *ch = rec.addChannel("tz");
    ch->appendSegment(new CH_Segment("constant()", ch, 1.0f));
    // saw() only asks whether an event is among those recorded, since one edit may announce
    // several. Where the whole vector is compared, as for setStart, exactly one event is allowed.
    EXPECT_TRUE(rec.saw(3));
    EXPECT_TRUE(ch->isChanged());

    rec.events.clear();
    ch->insertKey(0.5f);
    EXPECT_TRUE(rec.saw(2));
    rec.events.clear();
    ch->deleteKey(0.5f);
    EXPECT_TRUE(rec.saw(4));
    rec.events.clear();
    // The second argument decides whether the change is announced: with 0 the start moves
    // silently, with 1 an event goes out.
    ch->setStart(1.0f, 0);
    EXPECT_TRUE(rec.events.empty());
    ch->setStart(2.0f, 1);
    EXPECT_EQ(rec.events, std::vector<int>{4});
    rec.events.clear();
    ch->setLeftType(CH_EXTEND_EXTEND); // unchanged: nothing
    EXPECT_TRUE(rec.events.empty());
    // A first argument of 0 only clears the flag. With 1 the flag is set and the second argument
    // goes out unchanged as the event, which the arbitrary 7 shows.
    ch->setChanged(0, 0);
    EXPECT_FALSE(ch->isChanged());
    ch->setChanged(1, 7);
    EXPECT_EQ(rec.events, std::vector<int>{7});
}

TEST_F(CH_ChannelTest, FindSegmentAtKeysAndOutside)
{
    addRaw(2, 1.0f);
    CH_Segment *b = addRaw(2, 1.0f);
    CH_Segment *c = addRaw(2, 1.0f);
    CH_Segment *d = addRaw(2, 1.0f);
    float tol = manager()->getTimeTolerance();
    // A time on a key belongs to the segment that starts there, not to the one that ends there.
    EXPECT_EQ(myChannel->findSegment(1.0f), b);
    // Half a tolerance before the key still counts as on the key, so rounding in a computed time
    // does not pick the earlier segment.
    EXPECT_EQ(myChannel->findSegment(1.0f - tol * 0.5f), b);
    EXPECT_EQ(myChannel->findSegment(2.0f), c);
    EXPECT_EQ(myChannel->findSegment(3.0f), d);
    EXPECT_EQ(myChannel->findSegment(2.5f), c);
    // There is no null result outside the keys: earlier times give the first segment and later
    // times the last one.
    EXPECT_EQ(myChannel->findSegment(-5.0f), myChannel->getSegment(0));
    EXPECT_EQ(myChannel->findSegment(50.0f), d);
}

// Raw samples 0..10 over one second: the curve is 10 t inside the channel.
TEST_F(CH_ChannelTest, ExtendTypes)
{
    addRaw(11, 1.0f);
    // The curve takes the value -7 at none of the times tested, so a case that wrongly falls back
    // to the default shows up.
    myChannel->setDefaultValue(-7.0f);
    // Cycle wraps by the channel length of 1: -0.25 is read at 0.75, giving 7.5, and 2.5 at 0.5,
    // giving 5. Slope goes on in a straight line from the end value: one second past the end that
    // is 10 + 1 * 10 = 20. The last case lies inside the keys, where the types play no part.
    struct Case {
        int left, right;
        float time, expect;
    } cases[] = {
        {CH_EXTEND_DEFAULT, CH_EXTEND_DEFAULT, -0.5f, -7.0f},
        {CH_EXTEND_DEFAULT, CH_EXTEND_DEFAULT, 1.5f, -7.0f},
        {CH_EXTEND_HOLD, CH_EXTEND_HOLD, -0.5f, 0.0f},
        {CH_EXTEND_HOLD, CH_EXTEND_HOLD, 1.5f, 10.0f},
        {CH_EXTEND_CYCLE, CH_EXTEND_CYCLE, -0.25f, 7.5f},
        {CH_EXTEND_CYCLE, CH_EXTEND_CYCLE, 2.5f, 5.0f},
        {CH_EXTEND_EXTEND, CH_EXTEND_EXTEND, -0.5f, -5.0f},
        {CH_EXTEND_EXTEND, CH_EXTEND_EXTEND, 1.5f, 15.0f},
        {CH_EXTEND_SLOPE, CH_EXTEND_SLOPE, -1.0f, -10.0f},
        {CH_EXTEND_SLOPE, CH_EXTEND_SLOPE, 2.0f, 20.0f},
        {7, 9, -0.5f, -5.0f}, // unknown types: the end segment continued
        {CH_EXTEND_HOLD, CH_EXTEND_HOLD, 0.5f, 5.0f},
    };
    for (const Case &c : cases)
    {
        myChannel->setLeftType(c.left);
        myChannel->setRightType(c.right);
        // The margin has room for Slope, where a difference over a very short step is scaled up
        // together with its rounding error.
        EXPECT_NEAR(eval(c.time), c.expect, 2e-3)
            << "types " << c.left << "/" << c.right << " at " << c.time;
    }
    // The channel start shifts every time.
    myChannel->setStart(10.0f, 0);
    myChannel->setLeftType(CH_EXTEND_CYCLE);
    EXPECT_NEAR(eval(9.75f), 7.5f, 1e-4);
}

// Outside its keys a channel moves the time its segments evaluate at (Hold
// to the nearest end, Cycle into the keys, Slope to the ends and 0.001 s
// inside): an expression segment reading the global time sees the time of
// the channel's clock there, while Extend continues the end segment at the
// time asked for. The segment is $T squared over the keys 3 to 4.
TEST_F(CH_ChannelTest, ExtendTypesMoveTheTimeExpressionsRead)
{
    addExpr("$T * $T", 1.0f, 0.0f, 0.0f);
    myChannel->setStart(3.0f, 0);
    // Both are float values widened to double, so the expected results carry the rounding of the
    // float step. The factor is close to one over the step and turns a difference over 0.001 s
    // into a slope per second.
    const double step = (double)0.001f, factor = (double)999.99994f;
    // For Slope at 2.0, 3.001 squared less 9 is about 0.006; times 1000 and one second backwards
    // that takes off 6.001 and leaves about 2.999. At 5.5 the slope is about 7.999 per second, and
    // 1.5 seconds of it on top of 16 give about 27.9985. Extend at the same times gives the plain
    // squares 4 and 30.25.
    struct Case {
        int type;
        float time;
        double expect;
    } cases[] = {
        {CH_EXTEND_HOLD, 2.0f, 9.0},       // held at 3
        {CH_EXTEND_HOLD, 5.5f, 16.0},      // held at 4
        {CH_EXTEND_CYCLE, 2.75f, 3.75 * 3.75},
        {CH_EXTEND_CYCLE, 5.25f, 3.25 * 3.25},
        {CH_EXTEND_EXTEND, 2.0f, 4.0},
        {CH_EXTEND_EXTEND, 5.5f, 30.25},
        // The end value plus the slope over the 0.001 s inside the keys.
        {CH_EXTEND_SLOPE, 2.0f,
         9.0 + ((3.0 + step) * (3.0 + step) - 9.0) * -1.0 * factor},
        {CH_EXTEND_SLOPE, 5.5f,
         16.0 + 1.5 * (16.0 - (4.0 - step) * (4.0 - step)) * factor},
        {CH_EXTEND_HOLD, 3.5f, 12.25},     // inside the keys
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(CHgetExtendTypeName(c.type)) + " at " +
                     std::to_string(c.time));
        // Both sides get the type under test, so one loop serves times before and after the keys.
        myChannel->setLeftType(c.type);
        myChannel->setRightType(c.type);
        // The slopes are differences over 0.001 s of float values near 9
        // and 16: a few thousandths.
        EXPECT_NEAR(eval(c.time), c.expect,
                    c.type == CH_EXTEND_SLOPE ? 2e-2 : 1e-4);
    }
}

TEST_F(CH_ChannelTest, CycleOfZeroLengthChannelIsFinite)
{
    // One sample of value 3 over no time at all: there is no range to wrap a time into, and a
    // remainder by zero would be NaN. NaN equals nothing, so the exact comparisons below would
    // fail on it.
    addRaw(1, 0.0f, 3.0f);
    myChannel->setLeftType(CH_EXTEND_CYCLE);
    myChannel->setRightType(CH_EXTEND_CYCLE);
    EXPECT_EQ(eval(-1.0f), 3.0f);
    EXPECT_EQ(eval(2.0f), 3.0f);
}

TEST_F(CH_ChannelTest, SlopeExtensionOfLinearSegment)
{
    // The slope is 1 per second, so one second past the end value 1 the result is 2, the same line
    // carried on.
    addExpr("linear()", 1.0f, 0.0f, 1.0f);
    myChannel->setRightType(CH_EXTEND_SLOPE);
    EXPECT_NEAR(eval(0.5f), 0.5f, 1e-5);
    EXPECT_NEAR(eval(2.0f), 2.0f, 1e-3);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

TEST_F(CH_ChannelTest, EvaluationContextIsRestored)
{
    CH_Segment *s = addRaw(11, 1.0f);
    CH_Segment *other = addRaw(2, 1.0f);
    // A segment other than the evaluated one is made current, so a missing restore would leave s
    // behind and be noticed.
    myChannel->setCurrentSegment(other);
    EXPECT_FLOAT_EQ(myChannel->evaluateSegment(s, 0.3f, 0), 3.0f);
    EXPECT_EQ(myChannel->getCurrentSegment(), other);
    EXPECT_EQ(myCollection->getCurrentChannel(), myChannel);
    EXPECT_EQ(manager()->getEvalCollection(), myCollection);
    // A null segment evaluates to 0 instead of being an error.
    EXPECT_EQ(myChannel->evaluateSegment(nullptr, 0.3f, 0), 0.0f);

    // The local time is the channel's own: the manager's time stays, and
    // the channel's context runs at its start plus the local time. An
    // evaluation reads its time from the context handed down, never from
    // the manager's global time, so setting the local time does not move
    // the manager's clock (nested evaluations need not save and restore
    // it).
    myChannel->setStart(2.0f, 0);
    const float managerTime = manager()->getEvaluateTime();
    myChannel->setLocalTime(0.5f);
    EXPECT_EQ(manager()->getEvaluateTime(), managerTime);
    EXPECT_FLOAT_EQ(myChannel->evalContext().time, 2.5f);
    myChannel->setCurrentSegment(other);
    // These times include the channel start: s covers 2 to 3 and the current segment 3 to 4. As
    // nothing follows the current segment, the end of the next one is given as 0.
    EXPECT_FLOAT_EQ(myChannel->getCurrentSegmentStart(), 3.0f);
    EXPECT_FLOAT_EQ(myChannel->getCurrentSegmentEnd(), 4.0f);
    EXPECT_FLOAT_EQ(myChannel->getPreviousSegmentStart(), 2.0f);
    EXPECT_EQ(myChannel->getNextSegmentEnd(), 0.0f);
}

// ---------------------------------------------------------------------
// Keys

TEST_F(CH_ChannelTest, InsertKeyInTheMiddleKeepsTheCurve)
{
    // The line rises 2 per second, so it passes 0.5 at time 0.25, 1 at the new key and 3 at 1.5.
    addExpr("linear()", 2.0f, 0.0f, 4.0f);
    float before = eval(0.5f);
    CH_Segment *added = myChannel->insertKey(0.5f);
    ASSERT_EQ(myChannel->getNSegments(), 2u);
    // The returned segment is the part after the key. The existing segment keeps its place and is
    // shortened to 0.5, and the new one gets the remaining 1.5.
    EXPECT_EQ(myChannel->getSegment(1), added);
    EXPECT_NEAR(eval(0.5f), before, 1e-4);
    EXPECT_NEAR(eval(0.25f), 0.5f, 1e-3);
    EXPECT_NEAR(eval(1.5f), 3.0f, 1e-3);
    EXPECT_FLOAT_EQ(myChannel->getSegment(0)->getLength() + added->getLength(),
                    2.0f);
    EXPECT_FLOAT_EQ(added->getStart(), 0.5f);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

TEST_F(CH_ChannelTest, InsertKeyOnRawSegmentSplitsSamples)
{
    CH_Segment *raw = addRaw(11, 1.0f, 0.0f, 2.0f); // 0, 2, ..., 20
    CH_Segment *added = myChannel->insertKey(0.3f);
    ASSERT_EQ(myChannel->getNSegments(), 2u);
    EXPECT_TRUE(added->isRaw());
    EXPECT_NEAR(raw->getLength(), 0.3f, 1e-6);
    EXPECT_NEAR(added->getLength(), 0.7f, 1e-6);
    // The samples lie 0.1 s apart, so the key at 0.3 falls on sample 3. The new segment gets
    // samples 3 to 10, which are eight values from 6 to 20.
    ASSERT_EQ(added->getNumSamples(), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(added->getSamples()[i], 2.0f * (float)(i + 3));
    // The samples of the first part are untouched.
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(raw->getSamples()[i], 2.0f * (float)i);
    EXPECT_EQ(manager()->getResampleRaw(), 1);
    // The first segment still holds eleven samples although it is now only 0.3 long. The value 2
    // at time 0.1 shows that they keep their old spacing; spread over the new length they would
    // give about 6.67 there.
    for (float t : {0.1f, 0.3f, 0.55f, 0.9f})
        EXPECT_NEAR(eval(t), 20.0f * t, 1e-3) << t;
}

TEST_F(CH_ChannelTest, InsertKeyBeforeAndAfter)
{
    addExpr("constant()", 1.0f, 2.0f, 2.0f);
    myChannel->setStart(1.0f, 0);
    // With Hold the value outside the keys is 2 on both sides, so the curve must stay at 2 when
    // the new segments take over those stretches.
    myChannel->setLeftType(CH_EXTEND_HOLD);
    myChannel->setRightType(CH_EXTEND_HOLD);

    // A key before the start puts a new segment in front: it fills 0.25 to 1, the start moves back
    // to the key, and the length grows to 1.75.
    CH_Segment *first = myChannel->insertKey(0.25f);
    EXPECT_EQ(myChannel->getSegment(0), first);
    EXPECT_FLOAT_EQ(myChannel->getStart(), 0.25f);
    EXPECT_FLOAT_EQ(first->getLength(), 0.75f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 1.75f);

    // A key after the end appends a segment from the old end at 2 to the key at 3. The start
    // stays, and the length becomes 2.75.
    CH_Segment *last = myChannel->insertKey(3.0f);
    EXPECT_EQ(myChannel->getSegment(2), last);
    EXPECT_FLOAT_EQ(last->getLength(), 1.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 2.75f);
    EXPECT_FLOAT_EQ(myChannel->getStart() + myChannel->getLength(), 3.0f);
    for (float t : {0.25f, 0.5f, 1.5f, 2.5f, 3.0f})
        EXPECT_NEAR(eval(t), 2.0f, 1e-4) << t;
}

TEST_F(CH_ChannelTest, InsertKeyInEmptyChannelWithStart)
{
    myChannel->setDefaultValue(3.0f);
    myChannel->setStart(2.0f, 0);
    // In an empty channel the first key makes one segment between the channel start and the key,
    // here 2 to 2.5, with the default value at both ends.
    CH_Segment *s = myChannel->insertKey(2.5f);
    ASSERT_EQ(myChannel->getNSegments(), 1u);
    EXPECT_STREQ(s->getExpressionText(), "cubic()");
    EXPECT_FLOAT_EQ(myChannel->getStart(), 2.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 0.5f);
    EXPECT_FLOAT_EQ(s->getInValue(), 3.0f);
    EXPECT_FLOAT_EQ(s->getOutValue(), 3.0f);

    CH_Collection other(manager());
    CH_Channel *ch = other.addChannel("ty");
    ch->setStart(2.0f, 0);
    // A key before the start of an empty channel turns the span round: the start moves to 1.25 and
    // the old start at 2 becomes the end, so the length is 0.75.
    ch->insertKey(1.25f);
    EXPECT_FLOAT_EQ(ch->getStart(), 1.25f);
    EXPECT_FLOAT_EQ(ch->getLength(), 0.75f);
}

TEST_F(CH_ChannelTest, GetKeyReusesNearbyKey)
{
    addRaw(2, 1.0f);
    float tol = manager()->getTimeTolerance();
    // The time is within tolerance of the key at the end of the channel, so no sliver of a segment
    // is made and the segment ending there is returned. Time 0.5 has no key near it and does split
    // the segment.
    CH_Segment *s = myChannel->getKey(1.0f - tol * 0.5f, 0);
    EXPECT_EQ(myChannel->getNSegments(), 1u);
    EXPECT_EQ(s, myChannel->getSegment(0));
    myChannel->getKey(0.5f, 0);
    EXPECT_EQ(myChannel->getNSegments(), 2u);
}

TEST_F(CH_ChannelTest, DeleteKey)
{
    for (int i = 0; i < 3; i++)
        addExpr("constant()", 1.0f, (float)i, (float)i);
    // Three segments of one second starting at 1 give keys at 1, 2, 3 and 4.
    myChannel->setStart(1.0f, 0);

    myChannel->deleteKey(2.5f); // no key there
    EXPECT_EQ(myChannel->getNSegments(), 3u);

    // Inner key at 3: the previous segment takes the removed length.
    CH_Segment *second = myChannel->getSegment(1);
    // The third segment keeps its place and the one before it grows from 1 to 2 seconds, so the
    // channel length stays 3? No key but this one moves.
    myChannel->deleteKey(3.0f);
    ASSERT_EQ(myChannel->getNSegments(), 2u);
    EXPECT_EQ(myChannel->getSegment(1), second);
    EXPECT_FLOAT_EQ(second->getLength(), 2.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 3.0f);
    EXPECT_FLOAT_EQ(myChannel->getStart(), 1.0f);

    // First key: the start moves to the second key.
    myChannel->deleteKey(1.0f);
    ASSERT_EQ(myChannel->getNSegments(), 1u);
    EXPECT_EQ(myChannel->getSegment(0), second);
    EXPECT_FLOAT_EQ(myChannel->getStart(), 2.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 2.0f);

    // Last key.
    myChannel->deleteKey(4.0f);
    EXPECT_EQ(myChannel->getNSegments(), 0u);
}

TEST_F(CH_ChannelTest, SetValue)
{
    // A channel without segments has no key to edit, so the value becomes the default and the time
    // plays no part.
    myChannel->setValue(6.0f, 1.0f);
    EXPECT_EQ(myChannel->getDefaultValue(), 6.0f);

    CH_Segment *a = addExpr("linear()", 1.0f, 0.0f, 1.0f);
    CH_Segment *b = addExpr("constant()", 1.0f, 1.0f, 1.0f);
    float tol = manager()->getTimeTolerance();
    // The result is 0 when a value was stored and -1 when it was refused. Inside a linear segment
    // the curve follows from its two ends, so there is no single value to set and both ends must
    // stay as they were.
    EXPECT_EQ(myChannel->setValue(9.0f, 0.5f), -1); // inside a linear
    EXPECT_EQ(a->getInValue(), 0.0f);
    EXPECT_EQ(a->getOutValue(), 1.0f);
    // Two tolerances past either end are outside the channel and refused; half a tolerance,
    // further down, still counts as on the key.
    EXPECT_EQ(myChannel->setValue(9.0f, 2.0f + 2 * tol), -1);
    EXPECT_EQ(myChannel->setValue(9.0f, -2 * tol), -1);

    // A constant segment shows its in value over its whole length, so an edit anywhere inside goes
    // there.
    EXPECT_EQ(myChannel->setValue(5.0f, 1.5f), 0); // constant: in value
    EXPECT_EQ(b->getInValue(), 5.0f);
    EXPECT_EQ(a->getOutValue(), 5.0f); // tied across the key
    EXPECT_EQ(myChannel->setValue(2.0f, -tol * 0.5f), 0);
    EXPECT_EQ(a->getInValue(), 2.0f);
}

TEST_F(CH_ChannelTest, KeyQueries)
{
    // With the start at 1 the linear segment covers 1 to 2, the constant one 2 to 3 and the raw
    // one 3 to 4, so the keys are at 1, 2, 3 and 4.
    addExpr("linear()", 1.0f, 0.0f, 1.0f);
    addExpr("constant()", 1.0f, 1.0f, 1.0f);
    addRaw(11, 1.0f);
    myChannel->setStart(1.0f, 0);
    float tol = manager()->getTimeTolerance();

    EXPECT_EQ(myChannel->isKeyAt(2.0f), 1);
    EXPECT_EQ(myChannel->isKeyAt(1.5f), 0);
    EXPECT_EQ(myChannel->isKeyAt(4.0f + tol * 0.5f), 1);
    EXPECT_EQ(myChannel->isKeyAt(4.0f + tol * 2), 0);

    EXPECT_EQ(myChannel->isValueEditableAt(1.5f), 0);  // linear inside
    EXPECT_EQ(myChannel->isValueEditableAt(1.0f), 1);  // key
    EXPECT_EQ(myChannel->isValueEditableAt(2.5f), 1);  // constant
    EXPECT_EQ(myChannel->isValueEditableAt(3.5f), 1);  // raw
    EXPECT_EQ(myChannel->isValueEditableAt(0.5f), 0);  // outside

    // -1 looks for the nearest earlier key and 1 for the nearest later one. A key at the given
    // time itself is passed over, so 2 gives 1 or 3. When no key lies in that direction the time
    // comes back unchanged, as 9 forwards and 0 or 1 backwards show.
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(2.5f, -1), 2.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(2.5f, 1), 3.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(2.0f, -1), 1.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(2.0f, 1), 3.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(9.0f, -1), 4.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(9.0f, 1), 9.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(0.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(0.0f, -1), 0.0f);
    EXPECT_FLOAT_EQ(myChannel->findNearestKey(1.0f, -1), 1.0f);
}

// ---------------------------------------------------------------------
// Whole-channel edits

TEST_F(CH_ChannelTest, StretchScaleAndReverse)
{
    CH_Segment *a = addRaw(11, 1.0f);         // 0 .. 10
    CH_Segment *b = addRaw(11, 3.0f, 10.0f);  // 10 .. 20
    myChannel->setStart(1.0f, 0);
    // The arguments are the new start and end. The old length 4 becomes 2, so each segment is
    // halved, and time 1.25 is now the middle of the first one, where the curve is 5.
    myChannel->stretch(1.0f, 3.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 2.0f);
    EXPECT_FLOAT_EQ(a->getLength(), 0.5f);
    EXPECT_FLOAT_EQ(b->getLength(), 1.5f);
    EXPECT_FLOAT_EQ(myChannel->getStart(), 1.0f);
    EXPECT_NEAR(eval(1.25f), 5.0f, 1e-4);

    // The lengths are divided by the scale, which is why 0 and negative scales have to be turned
    // away below.
    myChannel->scaleTime(0.5f); // lengths doubled
    EXPECT_FLOAT_EQ(myChannel->getLength(), 4.0f);
    myChannel->scaleTime(0.0f); // ignored
    myChannel->scaleTime(-1.0f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 4.0f);

    // Both the order of the segments and the samples inside them turn round. The curve, which ran
    // from 0 up to 20 over times 1 to 5, now runs from 20 down to 0.
    myChannel->reverse(0, 0, 1);
    EXPECT_EQ(myChannel->getSegment(0), b);
    EXPECT_EQ(myChannel->getSegment(1), a);
    EXPECT_NEAR(eval(1.0f), 20.0f, 1e-4);
    EXPECT_NEAR(eval(5.0f), 0.0f, 1e-4);

    CH_Collection other(manager());
    CH_Channel *empty = other.addChannel("e");
    // With no segments there is nothing to scale, so only the start is taken over, and the channel
    // still counts as changed.
    empty->stretch(4.0f, 5.0f);
    EXPECT_FLOAT_EQ(empty->getStart(), 4.0f);
    EXPECT_TRUE(empty->isChanged());
}

TEST_F(CH_ChannelTest, ArrayModeSizesCaches)
{
    CH_Segment *s = addExpr("linear()", 0.5f, 0.0f, 1.0f);
    myChannel->setArrayMode(1);
    EXPECT_TRUE(myChannel->isArrayMode());
    EXPECT_EQ(s->getCacheCount(), 31); // 60 fps x 0.5 s + 1
    float values[5];
    // Both ends of the range are included: five values over 0.5 s are 0.125 s apart, and on this
    // line each step adds 0.25.
    myChannel->evaluateArray(0.0f, 0.5f, values, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(values[i], 0.25f * (float)i, 1e-4);
    EXPECT_FALSE(myChannel->isEvaluatingArray());
    // Leaving array mode has to give the caches up again.
    myChannel->setArrayMode(0);
    EXPECT_EQ(s->getCacheCount(), 0);
}

TEST_F(CH_ChannelTest, SetRawValues)
{
    CH_Segment *raw = addRaw(11, 1.0f);
    addExpr("constant()", 1.0f, 0.0f, 0.0f);
    // Appending marked the channel as changed, so the flag is cleared here to make the later check
    // speak for setRawValues alone.
    myChannel->setChanged(0, 0);
    float v[3] = {7.0f, 8.0f, 9.0f};
    // Times 0, 0.25 and 0.5: samples 0, 3 (x = 2.5, halves up) and 5.
    EXPECT_EQ(myChannel->setRawValues(0.0f, 0.5f, v, 3), 3);
    EXPECT_EQ(raw->getSamples()[0], 7.0f);
    EXPECT_EQ(raw->getSamples()[3], 8.0f);
    EXPECT_EQ(raw->getSamples()[5], 9.0f);
    EXPECT_TRUE(myChannel->isChanged());
    // Times on the constant segment or outside the channel set nothing.
    EXPECT_EQ(myChannel->setRawValues(1.5f, 3.5f, v, 3), 0);
    EXPECT_EQ(myChannel->setRawValues(-1.0f, -1.0f, v, 1), 0);
    EXPECT_EQ(myChannel->setRawValues(0.0f, 1.0f, nullptr, 3), 0);
}

TEST_F(CH_ChannelTest, TimeDependence)
{
    addExpr("constant()", 1.0f, 2.0f, 2.0f);
    EXPECT_EQ(myChannel->isTimeDependent(), 0);
    addExpr("constant()", 1.0f, 2.0f, 2.0f);
    EXPECT_EQ(myChannel->isTimeDependent(), 0);
    // Each segment is constant by itself, but the step from 2 to 3 between them makes the channel
    // depend on time.
    addExpr("constant()", 1.0f, 3.0f, 3.0f);
    EXPECT_EQ(myChannel->isTimeDependent(), 1);

    CH_Collection other(manager());
    CH_Channel *ch = other.addChannel("ty");
    CH_Segment *s = new CH_Segment("linear()", ch, 1.0f);
    s->setInValue(1.0f, 0);
    s->setOutValue(1.0f, 0);
    ch->appendSegment(s);
    // A linear segment with equal ends is flat, so the expression alone does not decide. The
    // answer is worked out from the present values: it changes as soon as one end does.
    EXPECT_EQ(ch->isTimeDependent(), 0);
    s->setOutValue(2.0f, 0);
    EXPECT_EQ(ch->isTimeDependent(), 1);
}

TEST_F(CH_ChannelTest, NodeDependenceAndReferences)
{
    // An empty channel answers 1, so callers must not take this result as proof that there is a
    // segment.
    EXPECT_EQ(myChannel->isNodeDependentAt(0.0f), 1); // no segments
    addExpr("geo1 + 1", 1.0f, 0.0f, 0.0f);
    addRaw(2, 1.0f);
    EXPECT_EQ(myChannel->isNodeDependentAt(5.0f), 0);
    EXPECT_EQ(myChannel->isNodeDependentAt(1.5f), 0);
    EXPECT_EQ(myChannel->refersTo("geo1"), 1);
    // Names are compared whole: geo is only the beginning of geo1 and does not count as a
    // reference.
    EXPECT_EQ(myChannel->refersTo("geo"), 0);

    // New segments may already be dirty, so both flags are cleared to show which one the rename
    // sets.
    myChannel->getSegment(0)->setDirty(0);
    myChannel->getSegment(1)->setDirty(0);
    CH_RenameReport report;
    EXPECT_EQ(myChannel->renameReferences("geo1", "geo2", report), 1);
    EXPECT_STREQ(myChannel->getSegment(0)->getExpressionText(), "geo2 + 1");
    // The changed segment must be cooked again; the untouched one not.
    EXPECT_EQ(myChannel->getSegment(0)->isDirty(), 1);
    EXPECT_EQ(myChannel->getSegment(1)->isDirty(), 0);
    EXPECT_STREQ(report.getItem().buffer(), "tx   ( segment 2 )");
    // Each channel is handled once per report.
    EXPECT_EQ(myChannel->renameReferences("geo2", "geo3", report), 0);
}

TEST_F(CH_ChannelTest, MatchesPath)
{
    myCollection->setName("geo1");
    EXPECT_EQ(myChannel->matchesPath("tx"), 1);
    EXPECT_EQ(myChannel->matchesPath("t*"), 1);
    // The pattern can be a list, and one matching entry is enough: ty fails here and t? matches.
    EXPECT_EQ(myChannel->matchesPath("ty, t?"), 1);
    EXPECT_EQ(myChannel->matchesPath("TX"), 0);
    // The part before the slash is matched against the name of the collection, and wildcards work
    // in both parts.
    EXPECT_EQ(myChannel->matchesPath("geo1/tx"), 1);
    EXPECT_EQ(myChannel->matchesPath("geo*/t*"), 1);
    EXPECT_EQ(myChannel->matchesPath("geo2/tx"), 0);
    EXPECT_EQ(myChannel->matchesPath("obj/geo1/tx"), 0); // no parent
}

TEST_F(CH_ChannelTest, CopyAndAppend)
{
    addRaw(11, 1.0f);
    addExpr("constant()", 0.5f, 4.0f, 4.0f);
    myChannel->setStart(2.0f, 0);
    myChannel->setLeftType(CH_EXTEND_CYCLE);
    myChannel->setDefaultValue(1.5f);

    CH_Collection other(manager());
    // The copy is built for the other collection first and then handed over by pointer.
    CH_Channel *copy = other.addChannel(new CH_Channel(&other, *myChannel));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getName().buffer(), "tx");
    EXPECT_EQ(copy->getNSegments(), 2u);
    EXPECT_NE(copy->getSegment(0), myChannel->getSegment(0));
    // The copied segments must point at the new channel; a pointer back to the source would
    // evaluate them in the wrong context.
    EXPECT_EQ(copy->getSegment(0)->getChannel(), copy);
    EXPECT_FLOAT_EQ(copy->getStart(), 2.0f);
    EXPECT_EQ(copy->getLeftType(), CH_EXTEND_CYCLE);
    EXPECT_EQ(copy->getDefaultValue(), 1.5f);
    // The channel covers 2 to 3.5, so 1.0 lies before the start and tests the copied Cycle type,
    // while 2.5 and 3.2 fall in the raw and the constant segment.
    for (float t : {1.0f, 2.5f, 3.2f})
        EXPECT_FLOAT_EQ(other.evalChannel(copy, t), eval(t)) << t;

    copy->appendChannel(*myChannel);
    EXPECT_EQ(copy->getNSegments(), 4u);
    EXPECT_FLOAT_EQ(copy->getLength(), 3.0f);
    // The first copy covers 2 to 3.5 and the appended segments begin at 3.5. Half a second into
    // the appended raw segment the curve is 5 again.
    EXPECT_NEAR(other.evalChannel(copy, 2.0f + 1.5f + 0.5f), 5.0f, 1e-4);
}

// Copying and appending lay the copies out in one pass: every copy gets
// its times and neighbours, and the channel announces one change per copy
// or append, not one per segment.
TEST_F(CH_ChannelTest, CopiesAreLaidOutOnceAndAnnounceOnce)
{
    RecordingCollection rec(manager());
    CH_Channel *src = rec.addChannel("tsrc");
    const float lengths[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (float len : lengths)
        src->appendSegment(new CH_Segment("constant()", src, len));
    CH_Channel *dst = rec.addChannel("tdst");
    CH_Channel *empty = rec.addChannel("tempty");
    // The lambda holds rec by reference, so every call counts the events recorded since the last
    // clear.
    auto changes = [&] {
        int n = 0;
        for (int e : rec.events)
            n += e == CH_EVENT_CHANGED;
        return n;
    };
    struct Step {
        const char *what;
        bool append;
        const CH_Channel *from;
        unsigned segments;
        int changes;
    };
    // The order matters because every step works on what the one before left in dst: the copy
    // gives 5 segments, the append makes them 10, and appending an empty channel keeps 10 and
    // announces nothing.
    const Step steps[] = {
        {"copy", false, src, 5, 1},
        {"append", true, src, 10, 1},
        {"append nothing", true, empty, 10, 0},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        rec.events.clear();
        if (st.append)
            dst->appendChannel(*st.from);
        else
            dst->copyFrom(*st.from);
        EXPECT_EQ(changes(), st.changes);
        ASSERT_EQ(dst->getNSegments(), st.segments);
        // The expected start is summed up from the source lengths. The index modulo 5 repeats them
        // for the appended half, so the total is 15 after the copy and 30 after the append.
        float start = 0.0f;
        for (unsigned i = 0; i < st.segments; i++) {
            CH_Segment *s = dst->getSegment(i);
            EXPECT_EQ(s->getChannel(), dst);
            EXPECT_FLOAT_EQ(s->getStart(), start) << i;
            start += lengths[i % 5];
            EXPECT_FLOAT_EQ(s->getEnd(), start) << i;
            // Neither side cycles, so the outermost links must be null.
            EXPECT_EQ(s->getPrev(), i ? dst->getSegment(i - 1) : nullptr) << i;
            EXPECT_EQ(s->getNext(), i + 1 < st.segments ? dst->getSegment(i + 1) : nullptr) << i;
        }
        EXPECT_FLOAT_EQ(dst->getLength(), start);
    }
}

// ---------------------------------------------------------------------
// Array evaluation and interruption

int theInterruptAtPoll = 0;
// The callback is a plain function with no data of its own, so the poll count and the poll to stop
// at are kept in these globals and reset by InterruptScope.
int thePolls = 0;

void
interruptCallback(UT_Interrupt *me, int code, const char *)
{
    // The count goes up for polls only, since the first test cuts the expression short for other
    // codes. Comparing for equality calls interrupt() once, at the chosen poll and not at later
    // ones.
    if (code == UT_INTERRUPT_POLL && ++thePolls == theInterruptAtPoll)
        me->interrupt(0);
}

// The callback and the enabled state last as long as the object, so they are undone when the block
// is left, even by a failing ASSERT.
class InterruptScope {
public:
    explicit InterruptScope(int atPoll)
    {
        // The globals are set before the callback is installed, so its first call already counts
        // from 0.
        theInterruptAtPoll = atPoll;
        thePolls = 0;
        UTgetInterrupt()->setEnabled(1, 0);
        UTgetInterrupt()->setCallback(interruptCallback);
    }
    ~InterruptScope()
    {
        UTgetInterrupt()->setCallback(nullptr);
        UTgetInterrupt()->setEnabled(0, 0);
    }
};

TEST_F(CH_ChannelTest, EvaluateArrayMatchesEvaluate)
{
    addRaw(11, 1.0f);
    myChannel->setRightType(CH_EXTEND_HOLD);
    // The -1 filling is not a value of the curve, so an element that was never written is noticed.
    std::vector<float> values(21, -1.0f);
    // 21 values over 0 to 2 are 0.1 apart. The channel ends at 1, so the later ones run into Hold
    // and have to match single evaluations there as well.
    myCollection->evalChannelArray(myChannel, 0.0f, 2.0f, values.data(), 21);
    for (int i = 0; i < 21; i++)
        EXPECT_NEAR(values[i], eval(0.1f * i), 1e-4) << i;
    float one = -1.0f;
    // A single value is taken at the start of the range, whatever its end; with one value there is
    // no spacing to work out.
    myChannel->evaluateArray(0.3f, 5.0f, &one, 1);
    EXPECT_NEAR(one, 3.0f, 1e-5);
    myChannel->evaluateArray(0.0f, 1.0f, nullptr, 5); // nothing happens
}

TEST_F(CH_ChannelTest, InterruptedArrayEvaluationFillsZeros)
{
    addRaw(11, 1.0f, 1.0f); // 1 .. 11, never 0
    std::vector<float> values(1000, -1.0f);
    {
        // Polls: before the first value, then after values 0, 256, 512.
        InterruptScope scope(3);
        myChannel->evaluateArray(0.0f, 1.0f, values.data(), 1000);
    }
    // Values finished before the interrupt are kept and the rest are set to 0, so the caller never
    // reads leftovers of the old contents. This holds once evaluation has begun.
    for (int i = 0; i <= 256; i++)
        ASSERT_GT(values[i], 0.5f) << i;
    for (int i = 257; i < 1000; i++)
        ASSERT_EQ(values[i], 0.0f) << i;
    EXPECT_FALSE(myChannel->isEvaluatingArray());

    std::vector<float> untouched(10, -1.0f);
    {
        // An interrupt at the very first poll comes before any value is made, and then the array
        // is not even zeroed.
        InterruptScope scope(1);
        myChannel->evaluateArray(0.0f, 1.0f, untouched.data(), 10);
    }
    for (float v : untouched)
        EXPECT_EQ(v, -1.0f);
}

TEST_F(CH_ChannelTest, EvaluationAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "allocations are not counted under the sanitizers";
#endif
    // The counter sees allocations at all.
    theAllocations = 0;
    theCounting = true;
    // The string object is one allocation, and 100 characters do not fit inside it and need
    // another. Without this probe a counter that does not work would let the check for 0 below
    // pass.
    std::string *probe = new std::string(100, 'x');
    theCounting = false;
    delete probe;
    ASSERT_GT(theAllocations, 0);

    CH_Segment *s = addExpr("linear()", 1.0f, 0.0f, 1.0f);
    addExpr("cubic()", 1.0f, 1.0f, 3.0f);
    CH_Segment *bz = addExpr("bezier()", 1.0f, 3.0f, 0.0f);
    addExpr("constant()", 1.0f, 0.0f, 0.0f);
    addRaw(11, 1.0f);
    (void)s;
    (void)bz;
    // The channel covers 0 to 5 and the times run from -1 to almost 7, so the Slope and Cycle
    // paths are counted along with every kind of segment inside.
    myChannel->setLeftType(CH_EXTEND_SLOPE);
    myChannel->setRightType(CH_EXTEND_CYCLE);
    // Warm up: first evaluations compile the expressions.
    for (int i = 0; i < 100; i++)
        eval(-1.0f + 0.08f * (float)i);
    ASSERT_EQ(EXPRerrorNumber, 0);

    // The warm-up was not counted, but the probe was, so the count has to go back to 0.
    theAllocations = 0;
    theCounting = true;
    float sum = 0.0f;
    // Inside the window the results are only summed; the checks come after counting has stopped,
    // so their own allocations cannot be mistaken for those of the evaluation.
    for (int i = 0; i < 1000; i++)
        sum += myChannel->evaluate(-1.0f + 0.008f * (float)i);
    theCounting = false;
    EXPECT_EQ(theAllocations, 0);
    EXPECT_TRUE(std::isfinite(sum));
}

// ---------------------------------------------------------------------
// Loading

const char *const theTextChannel =
    "{\n"
    "    lefttype = hold  righttype = cycle\n"
    "    default = 0.5  start = 0.5\n"
    "    segment { length = 1  value = 0 5  expr = linear() }\n"
    "    segment { length = 0.5  value = 5 5  expr = constant() }\n"
    "}\n";

std::string
binaryChannel(float scale)
{
    // The segments packet begins with the number of segments. The values are those of
    // theTextChannel, so both loaders can be held against each other.
    std::string segs = i32(2) + binarySegment(1.0f, 0.0f, 5.0f, "linear()") +
                       binarySegment(0.5f, 5.0f, 5.0f, "constant()");
    std::string out = packet(CHN, 5, i32(CH_EXTEND_HOLD) + i32(CH_EXTEND_CYCLE)) +
                      packet(CHN, 4, f32(0.5f)) + packet(CHN, 3, f32(0.5f));
    // The scale packet goes in front of the segments, and is left out for 1 so that the plain case
    // has no scale at all.
    if (scale != 1.0f)
        out += packet(CHN, 2, f32(scale));
    return out + packet(CHN, 1, segs) + packet(CHN, 0, "");
}

TEST_F(CH_ChannelTest, TextAndBinaryLoadAgree)
{
    ASSERT_EQ(load(theTextChannel, 0), 1);
    // This is stricter than the limit of 3 used where a warning is expected: a plain load must be
    // quiet.
    EXPECT_LT(UTgetErrorSeverity(), 2);
    CH_Collection other(manager());
    CH_Channel *bin = other.addChannel("tx");
    std::istringstream is(binaryChannel(1.0f));
    ASSERT_EQ(bin->load(is, 1), 1);
    EXPECT_LT(UTgetErrorSeverity(), 2);

    for (CH_Channel *ch : {myChannel, bin})
    {
        EXPECT_EQ(ch->getLeftType(), CH_EXTEND_HOLD);
        EXPECT_EQ(ch->getRightType(), CH_EXTEND_CYCLE);
        EXPECT_EQ(ch->getDefaultValue(), 0.5f);
        EXPECT_EQ(ch->getStart(), 0.5f);
        ASSERT_EQ(ch->getNSegments(), 2u);
        EXPECT_FLOAT_EQ(ch->getLength(), 1.5f);
        // The cycle wrap link follows the loaded type.
        EXPECT_EQ(ch->getSegment(1)->getNext(), ch->getSegment(0));
    }
    // The times run from -0.5 to 3.5 around a channel that covers 0.5 to 2, so the hold, the curve
    // and the cycle are all compared. They must be exactly equal, as both loaders read the same
    // numbers.
    for (int i = 0; i <= 40; i++)
    {
        float t = -0.5f + 0.1f * (float)i;
        EXPECT_EQ(eval(t), other.evalChannel(bin, t)) << t;
    }
    // Time 1.0 is the middle of the line from 0 to 5, 1.75 lies in the constant segment, and 0.0
    // is held at the first value.
    EXPECT_NEAR(eval(1.0f), 2.5f, 1e-4);
    EXPECT_NEAR(eval(1.75f), 5.0f, 1e-4);
    EXPECT_NEAR(eval(0.0f), 0.0f, 1e-4);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

// A text channel of n segments of varied lengths and shapes.
std::string
longTextChannel(int n, const char *left, const char *right)
{
    std::string out = std::string("{\n lefttype = ") + left +
                      " righttype = " + right + "\n";
    const char *shapes[] = {"linear()", "constant()", "cubic()", "ease()"};
    char line[160];
    // Lengths repeat after 5 segments, values after 7 and shapes after 4, so neighbours differ.
    // Segment 0 is linear() from 0 to 3 over 0.25 s and segment 1 constant() from 1 to 4 over
    // 0.375 s.
    for (int i = 0; i < n; i++)
    {
        snprintf(line, sizeof(line),
                 " segment { length = %g value = %d %d expr = %s }\n",
                 0.25 + 0.125 * (i % 5), i % 7, (i + 3) % 7, shapes[i % 4]);
        out += line;
    }
    return out + "}\n";
}

// The segments join the list as one change: loading a long channel
// announces it once instead of once per segment (which also walked the
// whole list every time).
TEST_F(CH_ChannelTest, LoadSettlesTheSegmentListOnce)
{
    RecordingCollection rec(manager());
    CH_Channel *ch = rec.addChannel("tz");
    std::istringstream is(longTextChannel(500, "hold", "hold"));
    ASSERT_EQ(ch->load(is, 0), 1);
    ASSERT_EQ(ch->getNSegments(), 500u);
    int changes = 0;
    for (int e : rec.events)
        changes += e == CH_EVENT_CHANGED;
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(ch->isChanged());
}

// Segments of plain curve functions cost the heap nothing each: the
// segments come from blocks, their short expression texts live in them
// (the language object is made at the first evaluation) and the words are
// read in place. Evaluated afterwards, they give the curves' values.
TEST_F(CH_ChannelTest, LoadOfPlainSegmentsAllocatesNothingPerSegment)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "allocations are not counted under the sanitizers";
#endif
    const int n = 2000;
    // The text and the stream are made before counting starts, so only what load() itself
    // allocates is counted.
    std::istringstream is(longTextChannel(n, "hold", "cycle"));
    theAllocations = 0;
    theCounting = true;
    int ok = myChannel->load(is, 0);
    theCounting = false;
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(myChannel->getNSegments(), (unsigned)n);
    // At most 200 allocations for 2000 segments: blocks and growing lists fit in that, but even
    // one allocation for each segment would be ten times too many.
    EXPECT_LE(theAllocations, n / 10);
    // The first segment, linear() from 0 to 3 over 0.25 s, and the second,
    // constant() at 1, read through their expressions.
    const CH_Segment *first = myChannel->getSegment(0);
    ASSERT_STREQ(first->getExpressionText(), "linear()");
    EXPECT_NEAR(eval(first->getStart() + 0.125f), 1.5f, 1e-5f);
    ASSERT_STREQ(myChannel->getSegment(1)->getExpressionText(), "constant()");
    EXPECT_NEAR(eval(myChannel->getSegment(1)->getStart() + 0.1f), 1.0f, 1e-5f);
}

// The channel a load makes is the one the same segments make when
// appended one by one: times, links (with cycling ends) and values.
TEST_F(CH_ChannelTest, LoadMatchesSegmentBySegmentAppends)
{
    const char *types[][2] = {{"hold", "hold"}, {"cycle", "cycle"}, {"slope", "cycle"},
                              {"cycle", "extend"}};
    for (auto &t : types)
    {
        SCOPED_TRACE(std::string(t[0]) + " " + t[1]);
        std::istringstream is(longTextChannel(40, t[0], t[1]));
        // The same channel is loaded again for every pair of types; each load replaces the
        // segments of the one before.
        ASSERT_EQ(myChannel->load(is, 0), 1);

        CH_Collection other(manager());
        CH_Channel *ref = other.addChannel("tx");
        // The types are set before the appends, so the wrap links have to be kept right while the
        // list grows.
        ref->setLeftType(myChannel->getLeftType());
        ref->setRightType(myChannel->getRightType());
        for (unsigned i = 0; i < myChannel->getNSegments(); i++)
            ref->appendSegment(new CH_Segment(*myChannel->getSegment(i)));

        ASSERT_EQ(ref->getNSegments(), myChannel->getNSegments());
        EXPECT_EQ(ref->getLength(), myChannel->getLength());
        unsigned n = ref->getNSegments();
        for (unsigned i = 0; i < n; i++)
        {
            CH_Segment *a = myChannel->getSegment(i), *b = ref->getSegment(i);
            EXPECT_EQ(a->getStart(), b->getStart()) << i;
            EXPECT_EQ(a->getEnd(), b->getEnd()) << i;
            // Pointers from two channels cannot be compared, so links are compared by position,
            // with -1 for a missing neighbour.
            auto index = [](CH_Channel *c, CH_Segment *s) {
                return s ? c->getSegmentIndex(s) : -1;
            };
            EXPECT_EQ(index(myChannel, a->getPrev()), index(ref, b->getPrev())) << i;
            EXPECT_EQ(index(myChannel, a->getNext()), index(ref, b->getNext())) << i;
        }
        // The 40 segments add up to 20 seconds, and the times run from -2 to 32, so both
        // extensions are compared as well as the inside.
        for (int i = 0; i <= 200; i++)
        {
            float time = -2.0f + 0.17f * (float)i;
            EXPECT_EQ(eval(time), other.evalChannel(ref, time)) << time;
        }
    }
}

// Emptying a channel (a new load, or the channel going away) takes the
// segments from the last one, as removing them one by one does.
TEST_F(CH_ChannelTest, EmptyingAChannelAnnouncesEveryRemoval)
{
    RecordingCollection rec(manager());
    CH_Channel *ch = rec.addChannel("tz");
    std::istringstream is(longTextChannel(30, "cycle", "cycle"));
    ASSERT_EQ(ch->load(is, 0), 1);
    // The events of the first load are dropped, so the count below covers only the emptying.
    rec.events.clear();
    std::istringstream again("{ }");
    ASSERT_EQ(ch->load(again, 0), 1);
    EXPECT_EQ(ch->getNSegments(), 0u);
    EXPECT_EQ(ch->getLength(), 0.0f);
    int removed = 0;
    for (int e : rec.events)
        removed += e == CH_EVENT_SEGMENT_REMOVED;
    // Unlike the single change announced when segments are loaded, each of the 30 segments taken
    // out gives an event of its own.
    EXPECT_EQ(removed, 30);
}

TEST_F(CH_ChannelTest, BinaryScaleHalvesLengths)
{
    ASSERT_EQ(load(binaryChannel(2.0f), 1), 1);
    ASSERT_EQ(myChannel->getNSegments(), 2u);
    // Lengths are divided by the scale: 1 and 0.5 become 0.5 and 0.25.
    EXPECT_FLOAT_EQ(myChannel->getSegment(0)->getLength(), 0.5f);
    EXPECT_FLOAT_EQ(myChannel->getSegment(1)->getLength(), 0.25f);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 0.75f);
}

// A scale of 0, below 0 or not finite would divide every length into an
// infinite, negative or NaN one: such a scale from a file is ignored with
// the invalid-token warning, and the lengths stay as read.
TEST_F(CH_ChannelTest, BadScaleIsIgnored)
{
    const float bad[] = {0.0f, -2.0f, NAN, INFINITY};
    for (float scale : bad)
    {
        // Old messages have to go before each load: a pending error would stop the load, and the
        // warning from the round before would satisfy the search below.
        UTgetErrorManager()->clearErrors();
        ASSERT_EQ(load(binaryChannel(scale), 1), 1);
        EXPECT_FLOAT_EQ(myChannel->getLength(), 1.5f) << scale;
        EXPECT_GE(UTfindError("Common", 10), 0) << scale;
        EXPECT_LT(UTgetErrorSeverity(), 3);
    }
    UTgetErrorManager()->clearErrors();
    std::string text = theTextChannel;
    // Position 2 is just after the opening brace and its newline, so the scale is read before the
    // segments it would apply to.
    text.insert(2, " scale = 0 ");
    ASSERT_EQ(load(text, 0), 1);
    EXPECT_FLOAT_EQ(myChannel->getLength(), 1.5f);
}

TEST_F(CH_ChannelTest, BinarySegmentCountIsBoundedByPacket)
{
    // Claims two billion segments but holds one.
    std::string segs = i32(0x7fffffff) + binarySegment(1.0f, 0.0f, 1.0f, "2");
    // The default value follows the segments packet. It is read correctly only if the reader stops
    // at the end of that packet and does not go on looking for the claimed segments.
    std::string data = packet(CHN, 1, segs) + packet(CHN, 4, f32(9.0f)) +
                       packet(CHN, 0, "");
    ASSERT_EQ(load(data, 1), 1);
    EXPECT_EQ(myChannel->getNSegments(), 1u);
    EXPECT_EQ(myChannel->getDefaultValue(), 9.0f); // reading went on
    EXPECT_LT(UTgetErrorSeverity(), 3);
}

TEST_F(CH_ChannelTest, BinaryUnknownPacketsWarnAndContinue)
{
    // One packet has an unknown code in the right class, the other a class that does not belong at
    // this level. The size field lets a reader step over both, 11 and 8 bytes, to reach the
    // default value.
    std::string data = packet(CHN, 9, "xyz") + packet(SEG, 3, "") +
                       packet(CHN, 4, f32(2.0f)) + packet(CHN, 0, "");
    ASSERT_EQ(load(data, 1), 1);
    EXPECT_GE(UTfindError("Common", 8), 0);
    EXPECT_GE(UTfindError("Common", 7), 0);
    EXPECT_EQ(myChannel->getDefaultValue(), 2.0f);
}

TEST_F(CH_ChannelTest, TruncatedBinaryChannelFailsCleanly)
{
    std::string full = binaryChannel(1.0f);
    // The cuts fall in the first size field, in the body of the first packet, in the expression of
    // the first segment (byte 101 of 202) and in the closing packet, so even a channel that lacks
    // only its end is refused.
    for (size_t cut : {size_t(3), size_t(10), full.size() / 2, full.size() - 4})
    {
        // Without this the error from the cut before would make the next load fail by itself, and
        // the result would say nothing about the new cut.
        UTgetErrorManager()->clearErrors();
        EXPECT_EQ(load(full.substr(0, cut), 1), 0) << cut;
        EXPECT_GE(UTgetErrorSeverity(), 3) << cut;
    }
}

TEST_F(CH_ChannelTest, TextLoadErrorsAndWarnings)
{
    myChannel->setLeftType(CH_EXTEND_HOLD);
    // Type names are case sensitive. An unknown one gives a warning and leaves the type as it was,
    // which the Hold set beforehand shows, and reading goes on with righttype.
    ASSERT_EQ(load("{ lefttype = Cycle righttype = slope }", 0), 1);
    EXPECT_EQ(myChannel->getLeftType(), CH_EXTEND_HOLD);
    EXPECT_EQ(myChannel->getRightType(), CH_EXTEND_SLOPE);
    EXPECT_GE(UTfindError("CH", 1), 0);
    EXPECT_LT(UTgetErrorSeverity(), 3);

    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(load("{ colour = red }", 0), 0); // "red" is then a keyword
    EXPECT_GE(UTfindError("Common", 10), 0);
    EXPECT_GE(UTfindError("Common", 11), 0);

    UTgetErrorManager()->clearErrors();
    // The opening brace is required, and the word found in its place ends the load.
    EXPECT_EQ(load("segment { }", 0), 0);
    EXPECT_GE(UTfindError("Common", 11), 0);

    UTgetErrorManager()->clearErrors();
    // The equals sign between a keyword and its value is required as well.
    EXPECT_EQ(load("{ default 3 }", 0), 0);
    EXPECT_GE(UTfindError("Common", 11), 0);

    // Missing closing brace: end of file is a failure.
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(load("{ default = 3", 0), 0);
    EXPECT_GE(UTgetErrorSeverity(), 3);

    // A failing segment ends the load; earlier segments stay.
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(load("{ segment { length = 1 expr = 2 } segment { bogus = 1 } "
                   "}",
                   0),
              0);
    EXPECT_EQ(myChannel->getNSegments(), 1u);

    // Nothing is read while an error is pending.
    UTaddCommonError(11, "x");
    EXPECT_EQ(load(theTextChannel, 0), 0);
    // The segment left by the load before is gone: the channel is emptied even when nothing is
    // read, so callers cannot count on a failed load keeping the old curve.
    EXPECT_EQ(myChannel->getNSegments(), 0u);
}

TEST_F(CH_ChannelTest, LoadedSegmentsStartWithDefaultAsExpression)
{
    // The segment names neither values nor an expression, so the channel default 2.5 has to come
    // through as its curve.
    ASSERT_EQ(load("{ default = 2.5 segment { length = 1 } }", 0), 1);
    ASSERT_EQ(myChannel->getNSegments(), 1u);
    EXPECT_NEAR(eval(0.5f), 2.5f, 1e-6);
}

} // namespace
