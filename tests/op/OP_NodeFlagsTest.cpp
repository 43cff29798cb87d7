/*
 * Pins down a node's flag state: what the setters return, send and mark, and how OP_NodeFlags is
 * loaded from text and binary records. The setter tests attach an EventLog to a node, change a
 * flag and compare the event numbers in the order sent. The loader tests give a stream to load(),
 * whose second argument is 0 for text and 1 for binary, then look at the fields and at the global
 * error manager. That manager outlives each loaded object, so the table loops clear it before
 * every load.
 */
#include "tests/op/OpTestFamily.h"

#include <sstream>
#include <stdexcept>

#include "ch/CH_Collection.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

using namespace optest;

class OP_NodeFlagsTest : public OpFixture {};

TEST_F(OP_NodeFlagsTest, SetFlagByLetter)
{
    // Added without notification: the network does not make it its
    // display, render or current child.
    OP_Node *n = net->createNode("const", nullptr, 0);
    struct Case {
        char letter;
        // Doubles as the value getFlag must give after a 1 was written: 1 if the letter took it, 0
        // if the write was ignored.
        int settable;
    } cases[] = {{'C', 1}, {'b', 1}, {'c', 0}, {'d', 1}, {'e', 1}, {'l', 0},
                 {'m', 0}, {'p', 1}, {'r', 1}, {'s', 1}, {'t', 1}, {'u', 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.letter);
        if (k.letter == 'e')
            continue;  // exposed starts on
        // setFlag answers the earlier value, which is 0 for ignored letters as well, so only the
        // getFlag check tells the two groups apart.
        EXPECT_EQ(n->setFlag(k.letter, 1), 0);
        EXPECT_EQ(n->getFlag(k.letter), k.settable);
    }
    // Even with unload turned on through its own setter, the letter u reads 0.
    n->setUnload(1);
    EXPECT_EQ(n->getFlag('u'), 0);
    // The loop wrote 1 through the letter l, and that must not have locked the node.
    EXPECT_EQ(n->getLock(), 0);
    // The loop left display at 1. Since 7 counts as 1, nothing changes and the answer is the 1
    // already held.
    EXPECT_EQ(n->setFlag('d', 7), 1);  // normalised; unchanged value
}

// Each setter's event and whether it marks the flags changed, from the
// setter table; setting the value it already has sends nothing and
// answers that value.
TEST_F(OP_NodeFlagsTest, SettersSendTheirEventAndMarkFlags)
{
    struct Case {
        const char *name;
        // A pointer to the setter lets one loop body drive every row.
        int (OP_Node::*set)(int);
        std::vector<int> events;
        // Whether OP_MARK_FLAGS must be set afterwards. The modified state is separate and is
        // expected for every row, including those with false here.
        bool marks;
    } cases[] = {
        {"current", &OP_Node::setCurrent, {OP_UI_CHANGED}, false},
        {"picked", &OP_Node::setPicked, {OP_UI_CHANGED}, true},
        {"bypass", &OP_Node::setBypass, {OP_FLAG_CHANGED, OP_PARM_CHANGED}, true},
        {"display", &OP_Node::setDisplay, {OP_FLAG_CHANGED}, false},
        {"render", &OP_Node::setRender, {OP_FLAG_CHANGED}, false},
        {"template", &OP_Node::setTemplate, {OP_FLAG_CHANGED}, true},
        {"savedata", &OP_Node::setSaveData, {OP_FLAG_CHANGED}, true},
        {"unload", &OP_Node::setUnload, {OP_FLAG_CHANGED}, true},
        {"compress", &OP_Node::setCompress, {OP_UI_CHANGED}, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Added without notification: not made the current child.
        OP_Node *n = net->createNode("const", nullptr, 0);
        ASSERT_EQ(n->getCurrent(), 0);
        // Clears what creating the node may have left, so that any mark or modified state seen
        // later was set by the setter under test.
        n->clearChangeFlags();
        n->setModified(0);
        EventLog log;
        n->getInterests().addInterest(&log, EventLog::callback);
        // 5 must be stored as 1: the later call with 1 then finds no difference, answers 1 and
        // sends nothing.
        EXPECT_EQ((n->*k.set)(5), 0);
        EXPECT_EQ(log.numbers(), k.events);
        EXPECT_EQ((n->flags().word & OP_MARK_FLAGS) != 0, k.marks);
        EXPECT_EQ(n->isModified(), 1);
        log.events.clear();
        EXPECT_EQ((n->*k.set)(1), 1);
        EXPECT_TRUE(log.events.empty());
        n->getInterests().removeInterest(&log, EventLog::callback);
    }
}

TEST_F(OP_NodeFlagsTest, HidingPickedCurrentNodeSendsEventsInOrder)
{
    TestNode *n = make("const");
    n->setPicked(1);
    n->setCurrent(1);
    // Attached after picking and making current, so those events stay out of both logs.
    EventLog mine, parent;
    n->getInterests().addInterest(&mine, EventLog::callback);
    net->getInterests().addInterest(&parent, EventLog::callback);
    // Hiding first takes away the picked and current states, one OP_UI_CHANGED for each, and
    // announces the exposure change last.
    n->setExposed(0);
    EXPECT_EQ(mine.numbers(),
              (std::vector<int>{OP_UI_CHANGED, OP_UI_CHANGED,
                                OP_EXPOSE_CHANGED}));
    ASSERT_FALSE(parent.events.empty());
    // Only the parent's last event is fixed; others may come before it. Its data is the hidden
    // child's pointer.
    EXPECT_EQ(parent.events.back().first, OP_CHILD_HIDDEN);
    EXPECT_EQ(parent.events.back().second, (intptr_t)n);
    EXPECT_FALSE(n->getPicked());
    EXPECT_FALSE(n->getCurrent());
    parent.events.clear();
    n->setExposed(1);
    EXPECT_EQ(parent.numbers(), std::vector<int>{OP_CHILD_EXPOSED});
}

TEST_F(OP_NodeFlagsTest, BypassSendsFlagThenDataChange)
{
    TestNode *n = make("const");
    TestNode *out = make("add");
    out->setInput(0, n);
    EventLog log;
    n->getInterests().addInterest(&log, EventLog::callback);
    // Read after the connection is made, so wiring the input does not count towards the
    // difference.
    unsigned v = out->getChangeVersion();
    EXPECT_EQ(n->setBypass(1), 0);
    EXPECT_EQ(log.numbers(),
              (std::vector<int>{OP_FLAG_CHANGED, OP_PARM_CHANGED}));
    // The bypass sends two events on n but raises the version of the node downstream by exactly
    // one.
    EXPECT_EQ(out->getChangeVersion(), v + 1);
    log.events.clear();
    n->setBypass(1);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(OP_NodeFlagsTest, LockStates)
{
    TestNode *n = make("const");
    TestNode *src = make("const");
    n->flags().timeDependent = 1;
    n->getChannels()->setRegistered();
    // What a hard lock clears: the node's and the global errors, the
    // parameter list's dependence bits (0x1, 0x2), every extra input, the
    // pending bits 3 and 4; the list's other bits stay.
    n->getErrorManager().addError("OP", 19, "x");
    UTaddError("OP", 19, "y");
    n->getParmList()->addFlags(0x1 | 0x2 | 0x8);
    n->addExtraInput(src, OP_DEP_NAME); // a name reference: made outside a cook
    ASSERT_EQ(n->nExtraInputs(), 1);
    n->setPending(0x8 | 0x10 | 0x1);
    EventLog log;
    n->getInterests().addInterest(&log, EventLog::callback);
    EXPECT_EQ(n->setLock(1, 9), 0);
    // After the hard lock the node holds a model and its cook count is one.
    EXPECT_TRUE(n->getModel());
    EXPECT_FALSE(n->getChannels()->isRegistered());
    EXPECT_EQ(n->getLock(), OP_HARD_LOCK);
    EXPECT_EQ(n->flags().timeDependent, 0);
    EXPECT_EQ(n->getCookCount(), 1);
    EXPECT_EQ(n->getErrorManager().getNumErrors(), 0);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    // 0x1, 0x2 and 0x8 were set, 0xB together; taking away the dependence bits 0x1 and 0x2 leaves
    // 0x8.
    EXPECT_EQ(n->getParmList()->getFlags() & 0xBu, 0x8u);
    EXPECT_EQ(n->nExtraInputs(), 0);
    // The same pattern for the pending bits: 0x19 was set, 0x8 and 0x10 go, and 0x1 stays.
    EXPECT_EQ(n->getPending() & 0x19u, 0x1u);
    EXPECT_EQ(n->getActiveRefCount(), 0);
    EXPECT_EQ(log.numbers(), (std::vector<int>{OP_UI_CHANGED,
                                               OP_LOCK_CHANGED}));
    log.events.clear();
    // setLockState answers the state it replaces. This release, with 1 as second argument, sends a
    // parameter change ahead of the UI event; the soft lock below, with 0, sends the UI event
    // alone.
    EXPECT_EQ(n->setLockState(0, 1), OP_HARD_LOCK);
    EXPECT_EQ(log.numbers(), (std::vector<int>{OP_PARM_CHANGED,
                                               OP_UI_CHANGED}));
    log.events.clear();
    EXPECT_EQ(n->setLockState(2, 0), 0);
    EXPECT_EQ(log.numbers(), std::vector<int>{OP_UI_CHANGED});
    EXPECT_EQ(n->setLockState(2, 0), 2);
}

TEST_F(OP_NodeFlagsTest, CommentColourPositionAndCopyRule)
{
    TestNode *n = make("const");
    EventLog log;
    n->getInterests().addInterest(&log, EventLog::callback);
    n->setComment("hi");
    n->setComment("hi");  // always sends
    n->setColor(UT_Color(UT_Color::RGB, 0.7f, 0.7f, 0.7f));  // unchanged
    n->setColor(UT_Color(UT_Color::RGB, 1, 0, 0));
    n->setPosition(0, 0);  // unchanged
    n->setPosition(1, 2);
    // Six calls, four events: one for each comment, one for the red colour and one move for
    // position 1, 2. The colour and position calls that repeat the present value add none.
    EXPECT_EQ(log.numbers(), (std::vector<int>{OP_UI_CHANGED, OP_UI_CHANGED,
                                               OP_UI_CHANGED, OP_UI_MOVED}));
    EXPECT_TRUE(n->flags().word & OP_MARK_COLOR);
    EXPECT_TRUE(n->flags().word & OP_MARK_POSITION);
    n->clearChangeFlags();
    EXPECT_FALSE(n->flags().word & OP_MARKS_ALL);

    OP_NodeFlags a, b;
    a.modified = 1;
    a.display = 1;
    a.word |= OP_FLAG_CURRENT | OP_FLAG_PICKED | OP_MARK_FLAGS;
    // Assignment carries over settings such as display and picked, but not the modified state, the
    // current flag or the change mark. b starts fresh, so a zero there means the value was not
    // copied.
    b = a;
    EXPECT_EQ(b.modified, 0);
    EXPECT_EQ(b.display, 1);
    EXPECT_TRUE(b.word & OP_FLAG_PICKED);
    EXPECT_FALSE(b.word & (OP_FLAG_CURRENT | OP_MARK_FLAGS));
}

TEST_F(OP_NodeFlagsTest, OperatorFlagsByLetter)
{
    static const char *const names[] = {"alpha", "omega"};
    OP_NodeFlags f;
    // Letters and names pair up by position, and the position is also the bit in opBits: a is
    // alpha at bit 0, o is omega at bit 1. Setting both gives 1 + 2 = 3.
    f.setOpFlagLetters("ao", names);
    f.setOpFlag('o', 1);
    EXPECT_EQ(f.getOpFlag('o'), 1);
    EXPECT_EQ(f.getOpFlag('a'), 0);
    EXPECT_EQ(f.getOpFlag('z'), 0);
    f.setOpFlag('a', 1);
    EXPECT_EQ(f.opBits, 3u);
    std::istringstream in("flags = alpha off omega off gamma on\n");
    f.load(in, 0);
    EXPECT_EQ(f.opBits, 0u);
    // The unknown name gamma raises error 18, yet the known names on the same line still take
    // effect. UTfindError answers an index, negative when the error is absent.
    EXPECT_GE(UTfindError("OP", 18), 0);
    // The word before the equals sign may be left out. omega on sets bit 1, hence 2.
    std::istringstream named("= omega on\n");
    f.load(named, 0);
    EXPECT_EQ(f.opBits, 2u);
    // Binary: an operator letter is on for the value 1 only.
    std::istringstream bin(std::string("a\x01" "o\x02" "E", 5));
    // opBits is 2 on entry. The pair for a turns bit 0 on, the value 2 for o leaves bit 1 off, and
    // E closes the record, which gives 1.
    f.load(bin, 1);
    EXPECT_EQ(f.opBits, 1u);
}

TEST_F(OP_NodeFlagsTest, TextForm)
{
    struct Case {
        const char *line;
        // A lock of 1 is hard and 2 is soft. error19 tells whether the line must raise OP error
        // 19.
        int lock, display, render, error19;
        // The argument that error carries. Without the equals sign it is the word found in its
        // place and nothing is loaded; with a name lacking its value it is "flag count", and the
        // pairs before it stay applied.
        const char *arg;
    } cases[] = {
        {"flags = lock soft display on\n", 2, 1, 0, 0, nullptr},
        {"= lock hard render on\n", 1, 0, 1, 0, nullptr},
        {"flags = display on render off\n", 0, 1, 0, 0, nullptr},
        {"flags display on\n", 0, 0, 0, 1, "display"},
        {"flags = display on render\n", 0, 1, 0, 1, "flag count"},
        {"flags = \"display\" \"on\"\n", 0, 1, 0, 0, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        UTgetErrorManager()->clearErrors();
        OP_NodeFlags f;
        // Set before loading so the last check can see that a hard lock clears it while a soft
        // lock or none leaves it alone.
        f.timeDependent = 1;
        std::istringstream in(k.line);
        f.load(in, 0);
        EXPECT_EQ(f.lock, k.lock);
        EXPECT_EQ(f.display, k.display);
        EXPECT_EQ(f.render, k.render);
        int at = UTfindError("OP", 19);
        EXPECT_EQ(at >= 0, k.error19 == 1);
        if (at >= 0) {
            EXPECT_STREQ(UTgetErrorManager()->getError(at)->getArgument(),
                         k.arg);
        }
        EXPECT_EQ(f.timeDependent, k.lock == 1 ? 0 : 1);
    }
}

TEST_F(OP_NodeFlagsTest, BinaryForm)
{
    struct Case {
        // Letter and value pairs closed by E. The literals are split before E because a hex escape
        // takes in all hex digits after it, so E would otherwise become part of the value. The
        // explicit length fixes the exact bytes.
        std::string bytes;
        int lock, display, warn17, truncated;
    } cases[] = {
        {std::string("l\x01" "E", 3), 1, 0, 0, 0},
        {std::string("l\x02" "d\x01" "E", 5), 2, 1, 0, 0},
        {std::string("Z\x01" "E", 3), 0, 0, 1, 0},
        {std::string("d\x01", 2), 0, 1, 0, 1},
        {std::string("d", 1), 0, 0, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.bytes);
        UTgetErrorManager()->clearErrors();
        OP_NodeFlags f;
        f.timeDependentData = 1;
        std::istringstream in(k.bytes);
        f.load(in, 1);
        EXPECT_EQ(f.lock, k.lock);
        EXPECT_EQ(f.display, k.display);
        EXPECT_EQ(UTfindError("OP", 17) >= 0, k.warn17 == 1);
        // An unknown letter gives only warning 17, below error severity, and reading goes on to E.
        // A record without its E must reach error severity, though a complete pair such as d with
        // 1 is still applied.
        EXPECT_EQ(UTgetErrorSeverity() >= UT_SEVERITY_ERROR, k.truncated == 1);
        if (k.lock == 1) {
            EXPECT_EQ(f.timeDependentData, 0);
        }
    }
}

// A binary flag record that stops short: the end of the data is error 6 of
// the common family, a read that fails before the end is error 5 (the load
// failed), each with the label "OP Flag Read"; the pairs read before stay.
TEST_F(OP_NodeFlagsTest, BinaryFormReportsEndAndFailedReadApart)
{
    // Hands out its bytes, then ends or fails (an I/O error mid-file).
    struct Source : std::streambuf {
        std::string bytes;
        size_t at = 0;
        bool fails = false;
        int underflow() override
        {
            if (at < bytes.size()) {
                // Exposes a single byte at a time, so every further read comes back here and the
                // end or failure strikes exactly after the last byte.
                setg(&bytes[at], &bytes[at], &bytes[at] + 1);
                at++;
                // The cast keeps a byte with its high bit set from turning negative and being
                // mistaken for the end-of-file value.
                return (unsigned char)*gptr();
            }
            if (fails)
                throw std::runtime_error("read error");
            return traits_type::eof();
        }
    };
    struct Case {
        const char *what;
        std::string bytes;
        bool fails;
        int code;
    } cases[] = {
        {"ends after a pair", std::string("d\x01", 2), false, UT_ERR_END_OF_STREAM},
        {"ends inside a pair", std::string("d\x01r", 3), false, UT_ERR_END_OF_STREAM},
        {"fails after a pair", std::string("d\x01", 2), true, UT_ERR_LOAD_FAILED},
        {"fails inside a pair", std::string("d\x01r", 3), true, UT_ERR_LOAD_FAILED},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        UTgetErrorManager()->clearErrors();
        Source src;
        src.bytes = k.bytes;
        src.fails = k.fails;
        std::istream in(&src);
        OP_NodeFlags f;
        f.load(in, 1);
        EXPECT_EQ(f.display, 1);
        // The letter r arrived without its value, so render must keep its default.
        EXPECT_EQ(f.render, 0);
        // The code for the opposite outcome, which must be absent; the count at the end also rules
        // out a second report of any kind.
        const int other = k.code == UT_ERR_END_OF_STREAM ? UT_ERR_LOAD_FAILED
                                                         : UT_ERR_END_OF_STREAM;
        EXPECT_LT(UTfindError("Common", other), 0);
        const int at = UTfindError("Common", k.code);
        EXPECT_GE(at, 0);
        if (at >= 0) {
            EXPECT_STREQ(UTgetErrorManager()->getError(at)->getArgument(),
                         "OP Flag Read");
        }
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1);
    }
}

// A flag line is read as one line: characters past the first 1024 are
// dropped with it, and the next entry is read from the following line.
TEST_F(OP_NodeFlagsTest, OverlongTextLineIsConsumedWhole)
{
    struct Case {
        const char *name;
        // The text around the padding is 28 characters, so 1024 - 40 = 984 gives a line of 1012,
        // within the bound, and 3000 gives 3028, beyond it.
        size_t padding;
        int display;
    } cases[] = {
        {"short line", 10, 1},
        {"just under the bound", 1024 - 40, 1},
        {"past the bound", 3000, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        UTgetErrorManager()->clearErrors();
        // Quoted padding is one word; the pairs around it are read as flags.
        const std::string line = "= display on \"" + std::string(k.padding, 'x') +
                                 "\" on render on\nnext\n";
        OP_NodeFlags f;
        std::istringstream in(line);
        f.load(in, 0);
        // The display pair stands at the front of the line, inside the part that is kept, so it is
        // on in every row.
        EXPECT_EQ(f.display, k.display);
        std::string rest;
        std::getline(in, rest);
        // If the tail of a long line had been left in the stream, this would read leftover padding
        // instead of the next entry.
        EXPECT_EQ(rest, "next");
    }
}
