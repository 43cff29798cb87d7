// Parameter lists: lookups, events and the change step, saved forms (text
// and binary load to equal lists), command words, callbacks for commands
// and lists rebuilt for new templates.
#include "tests/prm/PrmTestFixture.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Args.h"
#include "prm/PRM_Animated.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"

namespace {

// The index and time of the callback runs, in call order. It is shared by the tests of this file,
// so SetUp empties it, and the command test empties it again before each case.
std::vector<std::pair<int, float>> theCalls;

int
recordCall(void *, int index, float time)
{
    theCalls.push_back({index, time});
    return 1;
}

PRM_Name theTogName("tog", "Toggle");
PRM_Name theTName("t", "Translate");
PRM_Name theFileName("file", "File");
PRM_Name theSilentName("sw", "Switch");
PRM_Name theFirstDup("dup", "First");
PRM_Name theSecondDup("dup", "Second");

// The order fixes the indexes that the tests and the recorded events use: tog 0, t 1, file 2, sw
// 3, and the two dup parameters 4 and 5. Those two share a token but differ in type, which lets
// lookups and rebuilds be told apart. A new entry belongs before the empty template that ends the
// table.
PRM_Template theTemplates[] = {
    PRM_Template(0x101, 1, &theTogName, nullptr, nullptr, nullptr, recordCall),
    PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &theTName),
    PRM_Template(PRM_TYPE_STRING, 1, &theFileName),
    PRM_Template(PRM_TYPE_ORDINAL | PRM_TYPE_SILENT, 1, &theSilentName),
    PRM_Template(PRM_TYPE_ORDINAL, 1, &theFirstDup),
    PRM_Template(PRM_TYPE_STRING, 1, &theSecondDup),
    PRM_Template()};

// The same parameters with the string and the switch left out.
PRM_Template theFewer[] = {
    PRM_Template(0x101, 1, &theTogName, nullptr, nullptr, nullptr, recordCall),
    PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &theTName),
    PRM_Template()};

// Holds nothing but the terminator, for a list with no parameters.
PRM_Template theNone[] = {PRM_Template()};

// One notification as the list sent it: the event code and the index of the parameter, or -1 where
// the whole list is meant, as after a load. The comparison lets the tests check complete
// sequences, so a missing, extra or reordered event fails.
struct Event {
    int event, index;
    bool operator==(const Event &o) const
    {
        return event == o.event && index == o.index;
    }
};
std::vector<Event> theEvents;

void
recordEvent(void *, int event, int index)
{
    theEvents.push_back({event, index});
}

class PRM_ParmListTest : public PrmTestFixture {
public:
    // The callback is attached after the list is built, so theEvents starts empty and holds just
    // what the test itself causes.
    void SetUp() override
    {
        PrmTestFixture::SetUp();
        theEvents.clear();
        theCalls.clear();
        myList = new PRM_ParmList(theTemplates, myCollection);
        myList->setEventCallback(recordEvent, nullptr);
    }
    // The list is built on the fixture's collection, so it is deleted before the base class tears
    // down. A test that has already deleted the list sets myList to null, which makes this delete
    // harmless.
    void TearDown() override
    {
        delete myList;
        myList = nullptr;
        PrmTestFixture::TearDown();
    }

    // Every component of every parameter as text.
    static std::vector<std::string> values(PRM_ParmList &list)
    {
        // Goes by index, not by token, so both dup parameters show up with their own values. A
        // vector gives one entry per component, such as "t=1.5" followed by "t=2".
        std::vector<std::string> out;
        for (int i = 0; i < list.getEntries(); ++i) {
            PRM_Parm *p = list.getParmPtr(i);
            for (int c = 0; c < p->getValue()->getVectorSize(); ++c) {
                UT_String s;
                p->getValue()->getExpression(0, s, c);
                out.push_back(std::string(p->getToken()) + "=" + str(s));
            }
        }
        return out;
    }

    PRM_ParmList *myList = nullptr;
};

// A token held by two parameters gives the later one, so "dup" is 5 and not 4. A component token
// such as "tz" gives the vector's index 1 and component 2.
TEST_F(PRM_ParmListTest, Lookups)
{
    EXPECT_EQ(6, myList->getEntries());
    EXPECT_EQ(5, myList->getParmIndex("dup"));
    EXPECT_EQ(1, myList->getParmIndex("t"));
    EXPECT_EQ(-1, myList->getParmIndex("nosuch"));
    int component = -1;
    EXPECT_EQ(1, myList->getParmIndexByComponent("tz", &component));
    EXPECT_EQ(2, component);
    // Starts at a value that is neither a valid result nor -1, so the check below shows that a
    // failed lookup overwrites the index.
    int index = 7;
    EXPECT_EQ(nullptr, myList->getParm("nosuch", index));
    EXPECT_EQ(-1, index);

    PRM_ParmList empty(theNone, myCollection);
    EXPECT_EQ(0, empty.getEntries());
    EXPECT_EQ(-1, empty.getParmIndex("t"));
    // The component pointer may be null when the caller wants only the index.
    EXPECT_EQ(-1, empty.getParmIndexByComponent("tx", nullptr));
}

TEST_F(PRM_ParmListTest, TextForms)
{
    // The rows show how far a bad text is read. An unknown name with its values in parentheses is
    // skipped and tog is still set, but after "nosuch 5" loading stops with error 9 before tog is
    // reached. In the row with the late version, tog was read before the error and keeps its
    // value. An unclosed brace is accepted, and a # hides the rest of its line.
    struct Case {
        const char *text;
        int code;     // "PRM" message expected, or 0 for none
        bool event;   // event 2 with index -1 sent
        const char *tog;
    } cases[] = {
        {"{ }", 0, true, "off"},
        {"{ version 0.9 }", 13, true, "off"},
        {"{ version 0.8 tog ( 1 ) }", 0, true, "on"},
        {"{ nosuch ( 1 2 3 ) tog ( 1 ) }", 0, true, "on"},
        {"{ nosuch [ 0 0 ] ( 1 ) tog ( 1 ) }", 0, true, "on"},
        {"{ nosuch 5 tog ( 1 ) }", 9, false, "off"},
        {"tog ( 1 )", 9, false, "off"},
        {"{ tog ( 1 ) version 2 }", 9, false, "on"},
        {"{ # a comment tog ( 1 )\ntog ( on ) }", 7, true, "off"},
        {"{ tog ( 1 )", 0, true, "on"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        clearErrors();
        theEvents.clear();
        // A new list for each case keeps tog at its default "off" until the text sets it.
        PRM_ParmList list(theTemplates, myCollection);
        list.setEventCallback(recordEvent, nullptr);
        std::istringstream in(c.text);
        list.load(in, 0, nullptr);
        // With a code, only the presence of that message is checked. With 0, only messages 9 and
        // 13 are ruled out, so a row may still produce others.
        if (c.code) {
            EXPECT_TRUE(hasMessage("PRM", c.code));
        } else {
            EXPECT_FALSE(hasMessage("PRM", 9));
            EXPECT_FALSE(hasMessage("PRM", 13));
        }
        // Only the last event counts here: a completed load ends with event 2 for the whole list,
        // while one that stops with error 9 does not.
        bool sent = !theEvents.empty() && theEvents.back() == Event{2, -1};
        EXPECT_EQ(c.event, sent);
        UT_String s;
        list.getParm("tog")->evalString(0, s, 0, 1);
        EXPECT_EQ(c.tog, str(s));
    }
}

// Loads the same values from a text and from hand-built packets, then compares both lists with one
// expected set. The binary form also carries a foreign packet and an unknown parameter, which must
// not disturb the parameters after them.
TEST_F(PRM_ParmListTest, TextAndBinaryFormsLoadEqualLists)
{
    // The third component of t is written as a channel name with a stored value, "[ other -3 ]",
    // while the first two are plain numbers.
    const char *text =
        "{\n"
        "    version 0.8\n"
        "    tog ( \"on\" )\n"
        "    t [ 0 4 0 ] ( 1.5 2 [ other -3 ] )\n"
        "    file ( \"a b.txt\" )\n"
        "    sw ( 4 )\n"
        "    dup ( word )\n"
        "}\n";
    // A type 1 packet opens the list with the version and a type 0 packet closes it. The type 2
    // packets hold one parameter each: its token, then the packets of its value. The value packets
    // of the known parameters end with a type 0 packet of their own.
    std::string binary =
        packet(PK_PARMLIST, 1, beFloat(0.8f)) +
        packet(PK_ORDINAL, 1, "") +  // foreign: skipped with a warning
        packet(PK_PARMLIST, 2,
               savedString("tog") + packet(PK_ORDINAL, 1, savedString("on")) +
                   packet(PK_ORDINAL, 0, "")) +
        packet(PK_PARMLIST, 2,
               savedString("t") +
                   packet(PK_ANIMATED, 3, be32(0) + be32(4) + beFloat(0)) +
                   packet(PK_ANIMATED, 2, beFloat(1.5f)) +
                   packet(PK_ANIMATED, 2, beFloat(2.0f)) +
                   packet(PK_ANIMATED, 1,
                          savedString("other") + beFloat(-3.0f)) +
                   packet(PK_ANIMATED, 0, "")) +
        packet(PK_PARMLIST, 2,
               savedString("file") +
                   packet(PK_STRING, 1, savedString("a b.txt")) +
                   packet(PK_STRING, 0, "")) +
        packet(PK_PARMLIST, 2,
               savedString("sw") + packet(PK_ORDINAL, 2, be32(4)) +
                   packet(PK_ORDINAL, 0, "")) +
        packet(PK_PARMLIST, 2,
               savedString("nosuch") + packet(PK_ORDINAL, 2, be32(4))) +
        packet(PK_PARMLIST, 2,
               savedString("dup") + packet(PK_STRING, 1, savedString("word")) +
                   packet(PK_STRING, 0, "")) +
        packet(PK_PARMLIST, 0, "");

    PRM_ParmList fromText(theTemplates, myCollection);
    PRM_ParmList fromBinary(theTemplates, myCollection);
    // A channel of the node that the saved forms attach to t's third
    // component.
    CH_Channel *other = myCollection->addChannel("other");
    std::istringstream in(text);
    // The second argument selects the form: 0 reads text and 1 reads packets. The text must load
    // without any message, while the packets below must produce a warning but nothing as severe as
    // 3.
    EXPECT_EQ(1, fromText.load(in, 0, "test"));
    EXPECT_EQ(0, severity());

    std::istringstream bin(binary);
    EXPECT_EQ(1, fromBinary.load(bin, 1, "test"));
    EXPECT_TRUE(hasMessage("Common", 7));
    EXPECT_LT(severity(), 3);

    // The third "t=" is empty because that component is attached to a channel and has no
    // expression text of its own. The word stored for dup goes to the later parameter, the string,
    // so the menu at index 4 stays at 0.
    std::vector<std::string> expected = {
        "tog=on", "t=1.5", "t=2", "t=", "file=a b.txt", "sw=4", "dup=0",
        "dup=word"};
    EXPECT_EQ(expected, values(fromText));
    EXPECT_EQ(expected, values(fromBinary));
    // Checks what the texts above cannot show: the channel itself, the number -3 kept beside it,
    // and the pending mask, where 4 is the bit of component 2 (1 << 2).
    for (PRM_ParmList *list : {&fromText, &fromBinary}) {
        auto *t = static_cast<PRM_Animated *>(list->getParm("t")->getValue());
        EXPECT_EQ(other, t->getChannel(2));
        EXPECT_EQ(nullptr, t->getChannel(0));
        EXPECT_EQ(-3.0f, t->getStoredValue(2));
        EXPECT_EQ(4u, t->getPendingMask());
    }
}

// Follows the events and flags through a plain change, a change of a silent parameter, and adding
// and removing a channel. The recorded events are emptied between the steps, so each comparison
// covers one step only.
TEST_F(PRM_ParmListTest, ChangeStepAndSilentParameters)
{
    PRM_Parm *tog = myList->getParm("tog");
    PRM_Parm *sw = myList->getParm("sw");
    // An ordinary parameter reports its change as event 3 with its index and leaves the list's
    // changed flag clear.
    tog->setInt(0, 1, 0, 0, 0);
    EXPECT_EQ((std::vector<Event>{{3, 0}}), theEvents);
    EXPECT_FALSE(myList->getFlags() & PRM_LIST_CHANGED);

    theEvents.clear();
    // Marked as referenced beforehand, so that the check below can see the change clear the mark.
    // Since the parameter is silent, no event is sent; the change shows only in the flags of the
    // value and of the list.
    sw->getValue()->setReferenced(1);
    sw->setInt(0, 2, 0, 0, 0);
    EXPECT_TRUE(theEvents.empty());
    EXPECT_TRUE(sw->getValue()->isChanged());
    EXPECT_FALSE(sw->getValue()->isReferenced());
    EXPECT_TRUE(myList->getFlags() & PRM_LIST_CHANGED);

    theEvents.clear();
    PRM_Parm *t = myList->getParm("t");
    // Adding a channel to component 0 creates "tx" in the collection and sends event 2 before
    // event 3.
    t->addChannel(0, "$T");
    ASSERT_NE(nullptr, myCollection->getChannel("tx"));
    EXPECT_EQ((std::vector<Event>{{2, 1}, {3, 1}}), theEvents);
    EXPECT_TRUE(myList->hasChannels());
    float v = 0;
    t->evalFloat(0.5f, v, 0);
    EXPECT_EQ(0.5f, v);
    // The evaluation found the channel's dependence on time.
    EXPECT_TRUE(myList->getFlags() & PRM_LIST_TIME_DEPENDENT);
    EXPECT_TRUE(myList->isTimeDependent());
    theEvents.clear();
    // Removal sends event 1 where adding sent event 2, again followed by event 3, and the channel
    // must also be gone from the collection.
    t->removeChannel(0);
    EXPECT_EQ((std::vector<Event>{{1, 1}, {3, 1}}), theEvents);
    EXPECT_EQ(nullptr, myCollection->getChannel("tx"));
}

TEST_F(PRM_ParmListTest, SettingFromWords)
{
    // A lone option word is consumed, as the result 1 shows, but changes nothing and sends no
    // event.
    const char *only[] = {"-v"};
    EXPECT_EQ(1, myList->setFromWords(1, only));
    EXPECT_TRUE(theEvents.empty());

    // The vector takes the three words after its token. The unknown word "nosuch" is passed over
    // and does not stop the rest, so tog is still set and all 7 words count as used.
    const char *words[] = {"t", "1", "2", "3", "nosuch", "tog", "on"};
    EXPECT_EQ(7, myList->setFromWords(7, words));
    float f[3];
    myList->getParm("t")->getValue()->evalFloats(nullptr, 0, f);
    EXPECT_EQ(1.0f, f[0]);
    EXPECT_EQ(3.0f, f[2]);
    int v = 0;
    myList->getParm("tog")->evalInt(0, v, 0);
    EXPECT_EQ(1, v);
    // For each parameter set from words, event 3 comes before event 2, the reverse of the order
    // when a channel is added. The unknown word leaves no event.
    EXPECT_EQ((std::vector<Event>{{3, 1}, {2, 1}, {3, 0}, {2, 0}}), theEvents);
}

TEST_F(PRM_ParmListTest, CallbacksForCommands)
{
    // Only a choice that the menu knows reaches the callback, which then gets the index of the
    // choice: "on" gives 1 and "off" gives 0. A missing or unknown choice, an unknown parameter,
    // and a parameter without a callback each produce an error text and no call.
    struct Case {
        std::vector<std::string> words;
        int calledWith;  // -1: not called
        const char *err;
    } cases[] = {
        {{"tog", "on"}, 1, ""},
        {{"tog", "off"}, 0, ""},
        {{"tog", "maybe"}, -1,
         "This parameter requires a value for the callback\n"
         "   Valid choices are:\n\toff\n\ton\n"},
        {{"tog"}, -1,
         "This parameter requires a value for the callback\n"
         "   Valid choices are:\n\toff\n\ton\n"},
        {{"nosuch"}, -1, "Cannot find parameter nosuch\n"},
        {{"t"}, -1, "Parameter t does not seem to be a callback parameter\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
        theCalls.clear();
        std::ostringstream out, err;
        CMD_Args args;
        args.initialize(&out, &err, nullptr);
        // The pointers refer to the strings held in the case table, which outlive the call, so no
        // text is copied.
        std::vector<const char *> argv;
        for (const std::string &w : c.words)
            argv.push_back(w.c_str());
        myList->runCallback(nullptr, 2.0f, (int)argv.size(), argv.data(), args);
        if (c.calledWith < 0) {
            EXPECT_TRUE(theCalls.empty());
        } else {
            // Stops the test if the callback did not run exactly once, because the next lines read
            // the first recorded call.
            ASSERT_EQ(1u, theCalls.size());
            EXPECT_EQ(c.calledWith, theCalls[0].first);
            EXPECT_EQ(2.0f, theCalls[0].second);
        }
        EXPECT_EQ(c.err, err.str());
    }
}

// Rebuilding hands the channels of the old list to the new one, so the old list can be deleted
// while the values and channels live on. The inner block ends the new list's life before the last
// check, which expects the channel to go with its new owner.
TEST_F(PRM_ParmListTest, RebuiltListKeepsValuesAndChannels)
{
    myList->getParm("tog")->setInt(0, 1, 0, 0, 0);
    myList->getParm("t")->setFloat(0, 4.0f, 0, 1, 0);
    myList->getParm("t")->addChannel(2, "7");
    CH_Channel *tz = myCollection->getChannel("tz");
    ASSERT_NE(nullptr, tz);
    {
        PRM_ParmList rebuilt(myList, theFewer);
        delete myList;  // must not delete tz: the new list took it over
        // Keeps TearDown from deleting the list a second time.
        myList = nullptr;
        EXPECT_EQ(tz, myCollection->getChannel("tz"));
        int v = 0;
        rebuilt.getParm("tog")->evalInt(0, v, 0);
        EXPECT_EQ(1, v);
        float f = 0;
        rebuilt.getParm("t")->evalFloat(0, f, 1);
        EXPECT_EQ(4.0f, f);
        rebuilt.getParm("t")->evalFloat(0, f, 2);
        EXPECT_EQ(7.0f, f);
        EXPECT_EQ(tz, rebuilt.getParm("t")->getValue()->getChannel(2));

        // Declared before the copy, so it is destroyed after the list that uses it. A copy made
        // for another collection keeps the constant 4 but has no channel on component 2.
        CH_Collection other(myManager);
        PRM_ParmList copy(rebuilt, &other);
        copy.getParm("t")->evalFloat(0, f, 1);
        EXPECT_EQ(4.0f, f);
        EXPECT_EQ(nullptr, copy.getParm("t")->getValue()->getChannel(2));
    }
    EXPECT_EQ(nullptr, myCollection->getChannel("tz"));
}

// A new parameter takes the value of the first old one with its token and
// its whole type word; a token of another type gives nothing.
TEST_F(PRM_ParmListTest, RebuiltListTakesValuesOfEqualTokenAndType)
{
    // Addressed by index, because a lookup of "dup" would return only the later of the two
    // parameters.
    myList->getParmPtr(4)->setInt(0, 3, 0, 0, 0);           // dup, a menu
    myList->getParmPtr(5)->setString(0, "word", 0, 0, 0);   // dup, a string
    myList->getParm("t")->setFloat(0, 5.0f, 0, 0, 0);       // t, a vector
    // The two dup templates are in swapped order, so matching by position or by token alone would
    // give wrong values. The plain float t does not match the old vector, whose type word also has
    // the vector bits, and so starts at 0 and not at 5.
    static PRM_Template newTemplates[] = {
        PRM_Template(PRM_TYPE_STRING, 1, &theSecondDup),
        PRM_Template(PRM_TYPE_ORDINAL, 1, &theFirstDup),
        PRM_Template(PRM_TYPE_FLOAT, 1, &theTName),
        PRM_Template()};
    PRM_ParmList rebuilt(myList, newTemplates);
    UT_String s;
    rebuilt.getParmPtr(0)->evalString(0, s, 0, 1);
    EXPECT_EQ("word", str(s));
    int v = 0;
    rebuilt.getParmPtr(1)->evalInt(0, v, 0);
    EXPECT_EQ(3, v);
    // The start value differs from the expected 0, which shows that the evaluation really wrote
    // its result.
    float f = -1;
    rebuilt.getParmPtr(2)->evalFloat(0, f, 0);
    EXPECT_EQ(0.0f, f);
}

// A copy of no parameter says so with the "PRM" error 12 and holds no
// value.
TEST_F(PRM_ParmListTest, ParameterCopiedFromNothingReportsError12)
{
    clearErrors();
    // The cast gives the null the type of an old parameter, which selects the copying constructor.
    PRM_Parm p(static_cast<const PRM_Parm *>(nullptr), myCollection, myList);
    EXPECT_TRUE(hasMessage("PRM", 12));
    EXPECT_EQ(nullptr, p.getValue());
    // Setting a parameter that has no value must do nothing and send no event.
    p.setInt(0, 1, 0, 0, 0);
    EXPECT_TRUE(theEvents.empty());
}

// Two "__" names compare by their own canonical tokens: the shared text
// one of them answers from must not make every such pair equal.
TEST_F(PRM_ParmListTest, RebuiltListMatchesListedTokensByTheirOwnWords)
{
    // The new name shares "beta" with the second old name but no complete text with either. If
    // every "__" name were taken as equal, the new parameter would get 1 from the first old one;
    // the right match gives 2.
    static PRM_Name oldA("__ alpha a1");
    static PRM_Name oldB("__ beta b1");
    static PRM_Name newB("__ beta b2");
    static PRM_Template oldTemplates[] = {
        PRM_Template(PRM_TYPE_FLOAT, 1, &oldA),
        PRM_Template(PRM_TYPE_FLOAT, 1, &oldB), PRM_Template()};
    static PRM_Template newTemplates[] = {
        PRM_Template(PRM_TYPE_FLOAT, 1, &newB), PRM_Template()};
    PRM_ParmList old(oldTemplates, myCollection);
    old.getParm("alpha")->setFloat(0, 1.0f, 0, 0, 0);
    old.getParm("beta")->setFloat(0, 2.0f, 0, 0, 0);
    PRM_ParmList rebuilt(&old, newTemplates);
    float f = 0;
    rebuilt.getParm("beta")->evalFloat(0, f, 0);
    EXPECT_EQ(2.0f, f);
}

// A stored list of many parameters: each name read used to search the
// list from its end. Names are found as that search found them: the last
// of two equal names, any listed word of a "__" name, no more than 15
// listed words.
TEST_F(PRM_ParmListTest, ALongListFindsEveryNameAsTheSearchFromTheEndDid)
{
    const int n = 30000;
    // Templates keep pointers to the names. Holding each name through its own pointer keeps its
    // address fixed while the vector grows, and declaring both vectors before the lists lets them
    // outlive the lists.
    std::vector<std::unique_ptr<PRM_Name>> names;
    std::vector<PRM_Template> templates;
    auto add = [&](const std::string &token) {
        names.push_back(std::make_unique<PRM_Name>(token.c_str(), ""));
        // The string given to add may be a temporary that ends with the call, so makeOwned runs
        // before add returns.
        names.back()->makeOwned();
        templates.emplace_back(PRM_TYPE_FLOAT, 1, names.back().get());
    };
    for (int i = 0; i < n; ++i)
        add("p" + std::to_string(i));
    // The names added from here on give the edge cases at known indexes: 30000, 30001 and 30002,
    // followed by the vector at 30003. The empty template at the end is not counted, hence n + 4
    // entries.
    add("p7");                      // n: the later "p7"
    add("__ alpha a1 p8");          // n + 1: a listed word over "p8"
    add("__ w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15");
    templates.emplace_back(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &theTName);  // n + 3
    templates.emplace_back();
    PRM_ParmList list(templates.data(), myCollection);
    ASSERT_EQ(n + 4, list.getEntries());
    // Components: the last parameter with the token, its first component.
    const struct {
        // A vector is found by its component tokens only, so "tz" gives component 2 while plain
        // "t" fails. On failure the component must stay as it was, which the start value -7 shows.
        const char *name;
        int index, component;
    } components[] = {{"tz", n + 3, 2}, {"tx", n + 3, 0}, {"p123", 123, 0},
                      {"p7", n, 0},     {"t", -1, -7},    {"p30000", -1, -7}};
    for (const auto &c : components) {
        SCOPED_TRACE(c.name);
        int component = -7;
        EXPECT_EQ(c.index, list.getParmIndexByComponent(c.name, &component));
        EXPECT_EQ(c.component, component);
    }
    EXPECT_EQ(-1, list.getParmIndexByComponent(nullptr, nullptr));
    // Every parameter's channel, as a node's channels are bound to them
    // (a "__" name's components are made from its first listed word).
    for (int i = 0; i < n; ++i) {
        const std::string token = "p" + std::to_string(i);
        // An assertion that ends the test at the first mismatch, so one broken lookup does not
        // print thousands of failures. Only "p7" differs from its own index, since the later
        // parameter of that name is found.
        ASSERT_EQ(i == 7 ? n : i,
                  list.getParmIndexByComponent(token.c_str(), nullptr))
            << token;
    }
    // "p8" is found at n + 1 because the listed word there lies behind the plain name at index 8.
    // "w1" is not found, as its name lists sixteen words. Neither the "__" mark itself nor an
    // empty text is a name.
    const struct {
        const char *name;
        int index;
    } cases[] = {{"p0", 0},      {"p29999", n - 1}, {"p7", n},
                 {"alpha", n + 1}, {"a1", n + 1},   {"p8", n + 1},
                 {"__", -1},     {"w1", -1},        {"p30000", -1},
                 {"", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.index, list.getParmIndex(c.name));
    }
    // The stored form names every parameter, from the last to the first.
    std::string text = "{\n";
    // Because names resolve to the last match, the stored 7 goes to the parameter at n, and the
    // stored 8 goes to alpha at n + 1. The line for alpha comes last and replaces that 8 with -1.
    for (int i = n - 1; i >= 0; --i)
        text += "p" + std::to_string(i) + " ( " + std::to_string(i) + " )\n";
    text += "alpha ( -1 )\n}\n";
    std::istringstream in(text);
    clearErrors();
    ASSERT_EQ(1, list.load(in, 0, nullptr));
    // Steps of 997 sample 31 parameters, from 0 to 29910, instead of checking all of them.
    for (int i = 0; i < n; i += 997) {
        SCOPED_TRACE(i);
        float f = -5;
        list.getParmPtr(i)->evalFloat(0, f, 0);
        EXPECT_EQ(i == 7 || i == 8 ? 0.0f : (float)i, f);
    }
    float f = 0;
    list.getParmPtr(n)->evalFloat(0, f, 0);
    EXPECT_EQ(7.0f, f);
    list.getParmPtr(n + 1)->evalFloat(0, f, 0);
    EXPECT_EQ(-1.0f, f);
    // A copy of the list finds the same names.
    PRM_ParmList copy(list, myCollection);
    // Both a listed word and a plain name are looked up, so the copy must answer for the two kinds
    // of names.
    EXPECT_EQ(n + 1, copy.getParmIndex("a1"));
    EXPECT_EQ(n - 1, copy.getParmIndex("p29999"));
    // A list rebuilt for the same templates takes each value from the
    // first old parameter of its token and type: both "p7" take the first.
    PRM_ParmList rebuilt(&list, templates.data());
    // The load left the first "p7" at 0 and put the 7 into the later one. As both new parameters
    // take the first old match, index n falls back to 0. The other rows keep the values that were
    // loaded.
    const struct {
        int index;
        float value;
    } kept[] = {{0, 0.0f}, {7, 0.0f}, {n, 0.0f}, {n - 1, n - 1.0f},
                {n + 1, -1.0f}, {1234, 1234.0f}};
    for (const auto &k : kept) {
        SCOPED_TRACE(k.index);
        float v = -5;
        rebuilt.getParmPtr(k.index)->evalFloat(0, v, 0);
        EXPECT_EQ(k.value, v);
    }
}

} // namespace

// The list's next and previous key: the nearest key of its animated
// values the other way than time; the time itself when there is none.
TEST_F(PRM_ParmListTest, NextAndPreviousKey)
{
    myManager->setRange(0.0f, 2.0f);
    // No value has a key yet, so both searches return the time they were given.
    EXPECT_EQ(0.7f, myList->findNextKey(0.7f));
    EXPECT_EQ(0.7f, myList->findPrevKey(0.7f));
    auto *t = static_cast<PRM_Animated *>(myList->getParm("t")->getValue());
    t->addChannel(0, nullptr);
    t->addChannel(2, nullptr);
    // The keys lie on two components, so the right answer needs a search across channels: from 0.7
    // the next key is 1.0 on component 2, not 1.5 on component 0. From 1.2 the previous key is
    // again 1.0.
    const struct {
        float time;
        int component;
    } keys[] = {{0.5f, 0}, {1.5f, 0}, {1.0f, 2}};
    for (const auto &k : keys) {
        t->setFloat(k.time, 1.0f + k.time, 0, k.component, 0);
        t->setKey(k.time, 0, k.component, nullptr, nullptr);
    }
    EXPECT_FLOAT_EQ(1.0f, myList->findNextKey(0.7f));
    EXPECT_FLOAT_EQ(0.5f, myList->findPrevKey(0.7f));
    EXPECT_FLOAT_EQ(1.5f, myList->findNextKey(1.2f));
    EXPECT_FLOAT_EQ(1.0f, myList->findPrevKey(1.2f));
}
