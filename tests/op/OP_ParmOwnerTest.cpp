/*
 * Checks how a node's parameters are read, set and linked, by index, by name and through a
 * caller's index cache. Bad requests are judged by the exact line on stderr and by the output
 * being left alone. Later tests add channels: they are created on demand, announced to listeners,
 * searched for keys, and used by referenceParms to make one node follow another. The "const" nodes
 * have three parameters, in the order "value", "t" and "label", and the numeric indices in the
 * tests rely on that order.
 */
#include "tests/op/OpTestFamily.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Segment.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Error.h"

using namespace optest;

// Adds nothing to OpFixture; the separate name groups these tests.
class OP_ParmOwnerTest : public OpFixture {};

TEST_F(OP_ParmOwnerTest, BadIndicesAndNamesPrintOneLineAndYieldZero)
{
    TestNode *n = make("const", "geo1");
    // Pairs a call with the complete text it must print; an empty line means that it must print
    // nothing.
    struct Case {
        std::function<void()> call;
        const char *line;
    } cases[] = {
        {[&] { EXPECT_EQ(n->evalInt(99, 0, 0.0f), 0); },
         "geo1 evalInt: Invalid parameter index 99\n"},
        {[&] { EXPECT_EQ(n->evalInt("nope", 0, 0.0f), 0); },
         "geo1 evalInt: Invalid parameter name nope\n"},
        {[&] {
             // Filled with 5 beforehand, so a failed read that wrote zeros would be noticed.
             float v[3] = {5, 5, 5};
             n->evalFloats(42, v, 0.0f);
             EXPECT_EQ(v[0], 5.0f);
         },
         "geo1 evalFloat: Invalid parameter index 42\n"},
        {[&] {
             float v[3];
             n->evalFloats("nope", v, 0.0f);
         },
         "geo1 evalFloats: Invalid parameter name nope\n"},
        {[&] { n->setInt(-1, 3, 0, 0.0f); },
         "geo1 setInt: Invalid parameter index -1\n"},
        {[&] {
             // The setters with a cache report the failed index -1 and not the name, unlike
             // evalInt with a cache below.
             int cache = -1;
             n->setFloat("nope", &cache, 1.0f, 0, 0.0f);
         },
         "geo1 setFloat: Invalid parameter index -1\n"},
        {[&] {
             // An unknown name with an empty cache is silent here and leaves the string as it was,
             // whereas a bad index already in the cache does print, as a later case shows.
             int cache = -1;
             UT_String s("keep", 1);
             n->evalString(s, "nope", &cache, 0, 0.0f);
             EXPECT_STREQ(s.buffer(), "keep");
         },
         ""},
        // A cache filled by a failed lookup names the name; a cache that
        // holds a bad index names the index.
        {[&] {
             int cache = -1;
             EXPECT_EQ(n->evalInt("nope", &cache, 0, 0.0f), 0);
             EXPECT_EQ(cache, -1);
         },
         "geo1 evalInt: Invalid parameter name nope\n"},
        {[&] {
             // A cache other than -1 is used as it stands, without looking up the name: "value"
             // exists, yet the stored 99 is what fails.
             int cache = 99;
             EXPECT_EQ(n->evalFloat("value", &cache, 0, 0.0f), 0.0f);
         },
         "geo1 evalFloat: Invalid parameter index 99\n"},
        {[&] {
             int cache = 99;
             float v[3] = {5, 5, 5};
             n->evalFloats("t", &cache, v, 0.0f);
             EXPECT_EQ(v[0], 5.0f);
         },
         "geo1 evalFloats: Invalid parameter index 99\n"},
        {[&] {
             int cache = 99;
             UT_String s("keep", 1);
             n->evalString(s, "label", &cache, 0, 0.0f);
             EXPECT_STREQ(s.buffer(), "keep");
         },
         "geo1 evalString: Invalid parameter index 99\n"},
        {[&] { n->setString(UT_String("x", 1), "nope", 0, 0.0f); },
         "geo1 setString: Invalid parameter name nope\n"},
        {[&] {
             int cache = -1;
             n->setInt("nope", &cache, 1, 0, 0.0f);
         },
         "geo1 setInt: Invalid parameter index -1\n"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(i);
        // Capture starts and ends within one pass, so a line is compared with the case that
        // printed it.
        testing::internal::CaptureStderr();
        cases[i].call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), cases[i].line);
    }
}

TEST_F(OP_ParmOwnerTest, EvaluatesAndSetsByIndexNameAndCache)
{
    TestNode *n = make("const");
    EXPECT_FLOAT_EQ(n->evalFloat("value", 0, 0.0f), 1.0f);  // default
    // Cleared first, so the flag read below can come from the setFloat alone.
    n->clearParmsChanged();
    n->setFloat("value", 2.5f, 0, 0.0f);
    EXPECT_EQ(n->getParmsChanged(), 1);
    // -1 means not looked up yet. The first read finds "value" and stores its index 0, which later
    // calls can use directly.
    int cache = -1;
    EXPECT_FLOAT_EQ(n->evalFloat("value", &cache, 0, 0.0f), 2.5f);
    EXPECT_EQ(cache, 0);
    // Parameter 1 is "t" and 2 is its component, so the value must turn up in v[2] when read by
    // name.
    n->setFloat(1, 4.0f, 2, 0.0f);
    float v[3];
    n->evalFloats("t", v, 0.0f);
    EXPECT_FLOAT_EQ(v[2], 4.0f);
    n->setString(UT_String("hello", 1), "label", 0, 0.0f);
    UT_String s;
    n->evalString(s, 2, 0, 0.0f);
    EXPECT_STREQ(s.buffer(), "hello");

    // A cache left at -1 by a failed lookup looks the name up again.
    int bad = -1;
    testing::internal::CaptureStderr();
    // Asked twice on purpose: if the failure were cached as an index, the second call would
    // complain about an index instead of the name.
    n->evalFloat("missing", &bad, 0, 0.0f);
    n->evalFloat("missing", &bad, 0, 0.0f);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad, -1);
    EXPECT_EQ(printed.find("index"), std::string::npos);

    // The array comes from new[] with its entries set to -1, and the caller has to free it with
    // delete[].
    int *caches = OP_ParmOwner::allocIndexCache(4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(caches[i], -1);
    delete[] caches;
}

TEST_F(OP_ParmOwnerTest, SetNameAcceptsOnlyWordsWithANonDigit)
{
    TestNode *n = make("const", "geo1");
    struct Case {
        const char *name;
        // A name may hold letters, digits and underscores and needs at least one character that is
        // no digit: "2d" and "3_" pass, "007" does not. The second "geo2" comes when the node
        // already has that name and must still succeed.
        int ok;
    } cases[] = {{"_1", 1}, {"geo2", 1}, {"12", 0}, {"a-b", 0}, {"", 0},
                 {"geo2", 1}, {"x y", 0}, {"2d", 1}, {"007", 0},
                 {"3_", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied into a string of its own, since setName may change the buffer; a refused name
        // must leave the old one in place.
        std::string before = n->getName().buffer();
        EXPECT_EQ(n->setName(c.name), c.ok);
        EXPECT_STREQ(n->getName().buffer(), c.ok ? c.name : before.c_str());
    }
}

TEST_F(OP_ParmOwnerTest, ExpressionErrorBecomesAnOpRecordWithThePath)
{
    TestNode *n = make("const", "geo1");
    // An error code left by the value's evaluation is reported with the
    // node's path and the parameter's first channel token, then reset.
    EXPRerrorNumber = 3;
    n->evalFloat(0, 0, 0.0f);
    // ASSERT, because the index found here is used to fetch the record just below.
    ASSERT_GE(UTfindError("OP", 0), 0);
    UT_Error *e = UTgetErrorManager()->getError(UTfindError("OP", 0));
    EXPECT_STREQ(e->getArgument(),
                 "Unknown function in expression (/obj/geo1/value)");
    EXPECT_EQ(EXPRerrorNumber, 0);
    // Stealing moves the records: the returned count equals the number that was global, the global
    // list ends empty and the node's own list holds that same number.
    int global = UTgetErrorManager()->getNumErrors();
    EXPECT_EQ(n->stealGlobalErrors(), global);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    EXPECT_EQ(n->getErrorManager().getNumErrors(), global);
}

TEST_F(OP_ParmOwnerTest, ChannelsAreCreatedDestroyedAndAnnounced)
{
    TestNode *n = make("const");
    EventLog log;
    n->getInterests().addInterest(&log, EventLog::callback);
    CH_Channel *c = n->getOrCreateChannel("value");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(n->getOrCreateChannel("value"), c);
    // No parameter is called "spare", yet a channel is still made for it and carries the 0x08
    // flag.
    CH_Channel *free = n->getOrCreateChannel("spare");
    ASSERT_NE(free, nullptr);
    EXPECT_TRUE(free->getFlags() & 0x08);
    EXPECT_EQ(n->destroyChannel("spare"), 1);
    // A second destroy finds nothing and returns 0 instead of failing.
    EXPECT_EQ(n->destroyChannel("spare"), 0);
    EXPECT_EQ(n->getChannel("spare"), nullptr);
    // Counts the channel announcements. The test asks for at least two, so further events do not
    // break it.
    int fifteen = 0;
    for (int e : log.numbers())
        fifteen += e == OP_PARM_CHANNELS;
    EXPECT_GE(fifteen, 2);
    // The log is a local while the node lives until the fixture ends, so the callback has to be
    // removed before log goes away.
    n->getInterests().removeInterest(&log, EventLog::callback);
}

TEST_F(OP_ParmOwnerTest, ReferenceParmsLinksSameNamedParameters)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    a->setFloat("value", 7.0f, 0, 0.0f);
    a->setString(UT_String("src", 1), "label", 0, 0.0f);
    // A null source links nothing and returns 0.
    EXPECT_EQ(b->referenceParms(nullptr), 0);
    EXPECT_EQ(b->referenceParms(a), 1);
    ASSERT_NE(b->getChannel("value"), nullptr);
    UT_String s;
    // Reads the stored expression rather than its value, so the link itself can be seen: chs() on
    // the source's full path, inside back quotes.
    b->getParmList()->getParmPtr(2)->getValue()->getExpression(0.0f, s, 0);
    EXPECT_STREQ(s.buffer(), "`chs('/obj/a/label')`");
}

// Strings whose menu holds the only valid choices stay as they are when
// linked; free strings and non-exclusive menus get the reference.
TEST_F(OP_ParmOwnerTest, ReferenceParmsLeavesExclusiveMenusAlone)
{
    // Names, menus, templates and type are static because the nodes using them are deleted by the
    // fixture after this function has returned.
    static PRM_Name names[] = {{"free", "Free"},
                               {"pick", "Pick"},
                               {"loose", "Loose"},
                               {"tog", "Toggle"}};
    static PRM_Name items[] = {{"a", "A"}, {"b", "B"}, {nullptr, nullptr}};
    // The two menus share their items and differ in kind alone: the single-choice one blocks the
    // link and the toggle one lets it through.
    static PRM_ChoiceList exclusive(PRM_CHOICELIST_SINGLE, items);
    static PRM_ChoiceList open(PRM_CHOICELIST_TOGGLE, items);
    static PRM_Template tmpl[] = {
        PRM_Template(PRM_TYPE_STRING, 1, &names[0]),
        PRM_Template(PRM_TYPE_STRING, 1, &names[1], nullptr, &exclusive),
        PRM_Template(PRM_TYPE_STRING, 1, &names[2], nullptr, &open),
        // A toggle-typed string is tested against the shared toggle menu.
        PRM_Template(PRM_TYPE_STRING | PRM_TYPE_TOGGLE, 1, &names[3]),
        PRM_Template()};
    static OP_OperatorType type("menus", "Menus", makeTestNode, tmpl, 0, 0);
    OP_Node *a = new TestNode(net, "ma", &type);
    net->addNode(a);
    OP_Node *b = new TestNode(net, "mb", &type);
    net->addNode(b);
    // Gives the four strings the same start value, so one that was left alone still reads "a"
    // afterwards.
    for (int i = 0; i < 4; i++)
        b->setString(UT_String("a", 1), i, 0, 0.0f);
    ASSERT_EQ(b->referenceParms(a), 1);
    const char *expected[] = {"`chs('/obj/ma/free')`", "a",
                              "`chs('/obj/ma/loose')`", "a"};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        UT_String s;
        b->getParmList()->getParmPtr(i)->getValue()->getExpression(0.0f, s, 0);
        EXPECT_STREQ(s.buffer(), expected[i]);
    }
}

TEST_F(OP_ParmOwnerTest, SnapTimeFindsTheNearestKeyOnTheAskedSide)
{
    TestNode *n = make("const");
    // Without channels the time stays as it is.
    EXPECT_FLOAT_EQ(n->snapTime(1.5f, 1), 1.5f);
    CH_Channel *c = n->getOrCreateChannel("value");
    ASSERT_NE(c, nullptr);
    // Both questions have a key on the other side too: 1 lies behind 1.5 and 3 lies ahead of 2.5.
    // Looking in the wrong direction would therefore give a different answer.
    c->insertKey(1.0f);
    c->insertKey(2.0f);
    c->insertKey(3.0f);
    EXPECT_FLOAT_EQ(n->snapTime(1.5f, 1), 2.0f);
    EXPECT_FLOAT_EQ(n->snapTime(2.5f, -1), 2.0f);
}

TEST_F(OP_ParmOwnerTest, ExpandStringRunsBackQuotesThroughTheChannelManager)
{
    TestNode *n = make("const", "geo1");
    UT_String out;
    // The part between the back quotes is evaluated, 1+2 giving 3, and the text around it is kept.
    n->expandString("a`1+2`b", out, 0.0f);
    EXPECT_STREQ(out.buffer(), "a3b");
    // The same out is used again; text without back quotes replaces the earlier "a3b" and is not
    // appended to it.
    n->expandString("plain", out, 0.0f);
    EXPECT_STREQ(out.buffer(), "plain");
}

// Every component of a linkable number gets a channel whose every segment
// reads the source's same component, replacing a channel it had; the
// linked node then follows the source.
TEST_F(OP_ParmOwnerTest, ReferenceParmsGivesEachComponentAFollowingChannel)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    a->setFloat("value", 7.0f, 0, 0.0f);
    a->setFloat("t", 2.0f, 1, 0.0f);
    // An animated channel of b's own is replaced by the link.
    CH_Channel *own = b->getOrCreateChannel("value");
    ASSERT_NE(own, nullptr);
    // Two keys make the old channel an animated one, so a link that changed just part of it would
    // leave a segment with the wrong text.
    own->insertKey(1.0f);
    own->insertKey(2.0f);
    ASSERT_EQ(b->referenceParms(a), 1);
    // A parameter with one component uses its own name as the channel token; the three of "t" add
    // x, y and z.
    const char *tokens[] = {"value", "tx", "ty", "tz"};
    for (const char *token : tokens) {
        SCOPED_TRACE(token);
        CH_Channel *c = b->getChannel(token);
        ASSERT_NE(c, nullptr);
        // Without at least one segment the loop below would pass without checking anything.
        ASSERT_GE(c->getNSegments(), 1u);
        const std::string want = std::string("ch('/obj/a/") + token + "')";
        for (unsigned s = 0; s < c->getNSegments(); s++)
            EXPECT_STREQ(c->getSegment(s)->getExpressionText(), want.c_str());
    }
    EXPECT_FLOAT_EQ(b->evalFloat("value", 0, 0.0f), 7.0f);
    float t[3];
    b->evalFloats("t", t, 0.0f);
    EXPECT_FLOAT_EQ(t[1], 2.0f);
    // Changed after the linking: reading 9 through b shows that the channel evaluates the source
    // anew and did not copy the 7.
    a->setFloat("value", 9.0f, 0, 0.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("value", 0, 0.0f), 9.0f);
}
