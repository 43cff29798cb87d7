// Channel collections: channel management, paths and patterns, variables,
// evaluation entries, scope bits and the channel file readers.
#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "ch/CH_TimeGroup.h"
#include "tests/ch/ChTestFixture.h"
#include "expr/EXPR.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------
// A collection that forms a tree of named collections.

class TreeCollection : public CH_Collection {
public:
    // Adds the new node to the parent's child list, and from then on the parent owns it. Callers
    // allocate nodes with new and keep plain pointers to them. A null parent makes the node a root
    // that somebody else has to delete.
    TreeCollection(CH_Manager *manager, const char *name,
                   TreeCollection *parent)
        : CH_Collection(manager), myParent(parent)
    {
        setName(name);
        if (parent)
            parent->myChildren.push_back(this);
    }
    // Deletes the whole subtree by recursion. A child does not take itself out of its parent's
    // list, so only the root may be deleted from outside; deleting an inner node directly would
    // leave its parent with a stale pointer that is deleted a second time.
    ~TreeCollection() override
    {
        for (TreeCollection *child : myChildren)
            delete child;
    }

    void getFullPath(UT_String &path) const override
    {
        // The root answers with an empty path and not with "/". Each level below adds one slash
        // and its name, so obj gives "/obj" and geo1 gives "/obj/geo1", with no doubled slash at
        // the front.
        if (!myParent)
        {
            path.assign("");
            return;
        }
        UT_String parentPath;
        myParent->getFullPath(parentPath);
        // A std::string must not be built from a null pointer, so a path without a buffer counts
        // as empty here. That matters for the children of the root, whose parent path has no text.
        std::string text(parentPath.buffer() ? parentPath.buffer() : "");
        text += "/";
        text += getName().buffer();
        path.assign(text.c_str());
    }
    CH_Collection *getParent() const override { return myParent; }
    // Every level of this tree counts as a network, so the network parent is the same node as the
    // plain parent.
    CH_Collection *getParentNetworkCollection() const override
    {
        return myParent;
    }
    // The comparison is exact and case matters. If two children had the same name, the one created
    // first would be returned. Wildcards and the steps "." and ".." are not handled here; such a
    // text would just be compared as a name.
    CH_Collection *findChildCollection(const char *name) const override
    {
        for (TreeCollection *child : myChildren)
            if (std::strcmp(child->getName().buffer(), name) == 0)
                return child;
        return nullptr;
    }
    // Children are appended last created first, the same newest-first order in which the tests
    // expect channels. The array is not cleared, and the return value is the number added by this
    // call, not the size of the array.
    int getChildCollections(UT_PtrArray &out, int onlyScoped) const override
    {
        int n = 0;
        for (int i = (int)myChildren.size() - 1; i >= 0; i--)
        {
            // A child whose current scope level is off is left out of both the list and the count
            // when onlyScoped is set. DeleteChannelsRecursesThroughChildren depends on this to
            // keep geo1 untouched.
            if (onlyScoped && !myChildren[i]->isScoped())
                continue;
            out.append(myChildren[i]);
            n++;
        }
        return n;
    }
    // Keeps the same order and the same scope filter as getChildCollections, so that entry i of
    // both lists belongs to the same child.
    int getChildNames(UT_PtrArray &out, int onlyScoped) const override
    {
        int n = 0;
        for (int i = (int)myChildren.size() - 1; i >= 0; i--)
        {
            if (onlyScoped && !myChildren[i]->isScoped())
                continue;
            // The entry is the child's own name buffer and not a copy, so it can be used only as
            // long as the child lives and keeps its name. The cast drops const because the array
            // holds plain void pointers.
            out.append((void *)myChildren[i]->getName().buffer());
            n++;
        }
        return n;
    }

private:
    // Not owned; null for the root.
    TreeCollection *myParent;
    // Owned, in order of creation. The listing methods walk it backwards.
    std::vector<TreeCollection *> myChildren;
};

// ---------------------------------------------------------------------
// Binary channel-file writer (big-endian packets).

void
putBE(std::string &out, uint32_t value, int bytes)
{
    // Writes the most significant byte first: putBE(out, 0x0102, 2) appends 01 02. Bits above the
    // requested width are dropped without notice, and bytes must not exceed 4, since a shift by 32
    // or more is undefined for a 32-bit value.
    for (int i = bytes - 1; i >= 0; i--)
        out.push_back((char)((value >> (8 * i)) & 0xFF));
}

// Stores the bit pattern of the float, so a value comes back from the file exactly and can be
// compared with EXPECT_EQ. For example 1.0f is written as 3F 80 00 00.
void
putFloat(std::string &out, float value)
{
    uint32_t bits;
    // Copying the bytes is the defined way to get at the bits; reading the float through an
    // integer pointer would break the aliasing rules.
    std::memcpy(&bits, &value, 4);
    putBE(out, bits, 4);
}

// Writes a two-byte length and then the characters without a terminating zero: "tx" becomes 00 02
// 't' 'x'. Null and empty texts both give just a zero length. Texts have to stay below 65536
// characters, because the length field holds 16 bits.
void
putString(std::string &out, const char *text)
{
    size_t n = text ? std::strlen(text) : 0;
    putBE(out, (uint32_t)n, 2);
    if (n)
        out.append(text, n);
}

// Builds one packet: four bytes of length, two of class, two of code, then the body. The length
// counts the 8 header bytes too, so an empty packet has length 8 and a four-byte body gives 12.
// Bodies may hold further packets, which is how collections, channels, segments and expressions
// nest.
std::string
packet(int classId, int code, const std::string &body = std::string())
{
    std::string out;
    putBE(out, (uint32_t)(body.size() + 8), 4);
    putBE(out, (uint32_t)classId, 2);
    putBE(out, (uint32_t)code, 2);
    out += body;
    return out;
}

// Class numbers written into the packet headers. They are part of the file format, so they have to
// agree with what the loader expects; a packet with a class that does not belong at its level is
// reported and skipped, as UnknownPacketsWarnAndReadingGoesOn shows.
enum { EXPR_ID = 5, SEGMENT_ID = 6, CHANNEL_ID = 7, COLLECTION_ID = 8 };

// Writes one segment as a run of packets closed by a packet of code 0. There is no length around
// the run, so the closing packet is what tells the reader where this segment ends and the next one
// begins.
std::string
segmentPackets(const CH_Segment &s)
{
    std::string out, body;

    body.clear();
    putBE(body, (uint32_t)s.getKind(), 4);
    out += packet(SEGMENT_ID, 10, body);

    // The sample packet carries its count first, then the raw start and end, then the values. A
    // segment without samples gets no such packet at all, instead of one with a count of zero.
    if (s.getNumSamples() > 0)
    {
        body.clear();
        putBE(body, (uint32_t)s.getNumSamples(), 4);
        putFloat(body, s.getRawStart());
        putFloat(body, s.getRawEnd());
        for (int i = 0; i < s.getNumSamples(); i++)
            putFloat(body, s.getSamples()[i]);
        out += packet(SEGMENT_ID, 16, body);
    }

    body.clear();
    putFloat(body, s.getLength());
    out += packet(SEGMENT_ID, 17, body);

    body.clear();
    putFloat(body, s.getInValue());
    putFloat(body, s.getOutValue());
    out += packet(SEGMENT_ID, 11, body);
    body.clear();
    putFloat(body, s.getInSlope());
    putFloat(body, s.getOutSlope());
    out += packet(SEGMENT_ID, 12, body);
    body.clear();
    putFloat(body, s.getInAcceleration());
    putFloat(body, s.getOutAcceleration());
    out += packet(SEGMENT_ID, 13, body);

    // The expression is itself a small packet run of its own class: a text packet followed by an
    // end packet, both wrapped in one segment packet. A segment whose text is null writes nothing
    // here.
    if (s.getExpressionText())
    {
        std::string text;
        putString(text, s.getExpressionText());
        body = packet(EXPR_ID, 1, text) + packet(EXPR_ID, 0);
        out += packet(SEGMENT_ID, 14, body);
    }

    // The options form a nested run with an end packet of their own, collected separately because
    // the enclosing packet needs the finished size for its header.
    std::string options;
    // This option has no body: the packet being there means the flag is on, and leaving it out
    // means off. Locks and ties below carry a byte of bits instead.
    if (s.getFlags() & CH_Segment::FLAG_CACHE)
        options += packet(SEGMENT_ID, 2);
    // The shift brings the masked lock bits down to bit 0 so that they fit the single byte of the
    // body. The ties get the same treatment with their own shift. Both are written even when no
    // bit is set, so cleared bits are stated in the file as well.
    body.assign(1, (char)((s.getFlags() & CH_Segment::FLAG_LOCKS) >> 15));
    options += packet(SEGMENT_ID, 3, body);
    body.assign(1, (char)((s.getFlags() & CH_Segment::FLAG_TIES) >> 9));
    options += packet(SEGMENT_ID, 4, body);
    options += packet(SEGMENT_ID, 0);
    out += packet(SEGMENT_ID, 1, options);

    out += packet(SEGMENT_ID, 0);
    return out;
}

// Writes the channel's own fields, then its segments, then an end packet. The name is not among
// them; collectionChannelPacket puts it in front, so these packets alone do not say which channel
// they describe.
std::string
channelPackets(const CH_Channel &c)
{
    std::string out, body;
    body.clear();
    putFloat(body, c.getStart());
    out += packet(CHANNEL_ID, 3, body);
    body.clear();
    putFloat(body, c.getDefaultValue());
    out += packet(CHANNEL_ID, 4, body);
    body.clear();
    putBE(body, (uint32_t)c.getLeftType(), 4);
    putBE(body, (uint32_t)c.getRightType(), 4);
    out += packet(CHANNEL_ID, 5, body);

    body.clear();
    // The number of segments comes first, and the segment runs follow one after another inside the
    // same packet. The count has to match the runs, as it is the announcement of how many to
    // expect.
    putBE(body, c.getNSegments(), 4);
    for (unsigned i = 0; i < c.getNSegments(); i++)
        body += segmentPackets(*c.getSegment(i));
    out += packet(CHANNEL_ID, 1, body);

    out += packet(CHANNEL_ID, 0);
    return out;
}

// One channel entry of a collection: the name, then the channel's packets up to their end packet.
// Taking the body as ready-made bytes lets the tests below pass damaged channels through the same
// wrapper.
std::string
collectionChannelPacket(const char *name, const std::string &channelBody)
{
    std::string body;
    putString(body, name);
    body += channelBody;
    return packet(COLLECTION_ID, 1, body);
}

// The binary form of every channel of c, in the order of creation.
std::string
binaryForm(const CH_Collection &c)
{
    std::string out;
    for (unsigned i = 0; i < c.getChannelCount(); i++)
    {
        const CH_Channel *channel = c.getChannelAt(i);
        out += collectionChannelPacket(channel->getName().buffer(),
                                       channelPackets(*channel));
    }
    // Closes the collection. A file without this packet fails to load even if all its channels are
    // whole; BadLengthsAreRefused has that case.
    out += packet(COLLECTION_ID, 0);
    return out;
}

// Gives the raw bytes of a file in the tests' data folder, located through kvtest::sourceDir().
// Callers wrap the result in a string stream, so the loaders are tested without touching file
// names.
std::string
readData(const char *name)
{
    std::string bytes;
    kvtest::readFile(kvtest::sourceDir() + "/tests/ch/data/" + name, bytes);
    return bytes;
}

// Counts the pending errors that match in both family and code. The code alone would not do, since
// each family has its own numbering. Errors pile up until clearErrors is called, so a test that
// counts twice has to clear in between.
int
countErrors(const char *family, int code)
{
    int n = 0;
    UT_ErrorManager *em = UTgetErrorManager();
    for (int i = 0; i < em->getNumErrors(); i++)
    {
        UT_Error *e = em->getError(i);
        if (e && std::strcmp(e->getFamily(), family) == 0 &&
            e->getCode() == code)
            n++;
    }
    return n;
}

// All pending messages as one text. Tests stream it into their expectations, so that a failed load
// prints the reason, and also search it for parts of a message. With no buffer it gives an empty
// string.
std::string
allMessages()
{
    UT_String text;
    UTgetErrorManager()->getErrorMessages(text, 0, 1);
    return text.buffer() ? text.buffer() : "";
}

// The data pointer has to be a std::vector of CH_Channel pointers. Results are appended, so
// callers clear the vector between walks. Walks that use this callback gather several channels, so
// a return of 1 lets them go on.
int
collectCallback(CH_Collection *, CH_Channel *channel, void *data)
{
    ((std::vector<CH_Channel *> *)data)->push_back(channel);
    return 1;
}

// Turns the channels into names so that a failed comparison prints readable text. The order is
// kept, since the expected lists check it too.
std::vector<std::string>
names(const std::vector<CH_Channel *> &channels)
{
    std::vector<std::string> out;
    for (CH_Channel *c : channels)
        out.push_back(c->getName().buffer());
    return out;
}

// The entries are untyped, so the array must hold channels, as getChannels and findChannels fill
// it. An array from getChannelNames holds character pointers and must not be passed here.
std::vector<std::string>
names(const UT_PtrArray &channels)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < channels.count(); i++)
        out.push_back(((CH_Channel *)channels[i])->getName().buffer());
    return out;
}

// ---------------------------------------------------------------------

class CH_CollectionTest : public ChTestFixture {
protected:
    // /obj/geo1 {tx ty tz}, /obj/geo2 {tx rx}, /obj {scale}
    void buildTree()
    {
        // The order of creation matters: lists run newest first, so geo1 yields tz, ty, tx, and
        // the expected lists of the pattern tests are written to match. The root's empty name is
        // not used in any path.
        root = new TreeCollection(manager(), "", nullptr);
        obj = new TreeCollection(manager(), "obj", root);
        geo1 = new TreeCollection(manager(), "geo1", obj);
        geo2 = new TreeCollection(manager(), "geo2", obj);
        geo1->addChannel("tx");
        geo1->addChannel("ty");
        geo1->addChannel("tz");
        geo2->addChannel("tx");
        geo2->addChannel("rx");
        obj->addChannel("scale");
    }
    void TearDown() override
    {
        // The tree has to go before the base TearDown, because its collections were built on the
        // fixture's manager. Tests that did not call buildTree have a null root, and deleting null
        // does nothing.
        delete root;
        root = nullptr;
        ChTestFixture::TearDown();
    }

    // A channel with one linear segment from local 0 to length holding
    // in/out values.
    CH_Channel *linearChannel(CH_Collection &c, const char *name, float in,
                              float out, float length, const char *expr)
    {
        // addChannel returns the existing channel when the name is taken. A call with geo1 and
        // "ty" after buildTree therefore adds a segment to the channel already there. The name
        // must be one that addChannel accepts, since the result is used unchecked.
        CH_Channel *ch = c.addChannel(name);
        CH_Segment *s = new CH_Segment(expr, ch, length);
        // The segment belongs to the channel from here on; no test deletes one. The values set
        // next are what functions such as linear() run between, while other expressions may ignore
        // them.
        ch->appendSegment(s);
        s->setInValue(in, 0);
        s->setOutValue(out, 0);
        return ch;
    }

    // root owns the tree; the three pointers below it are borrowed from inside the tree. All are
    // null until buildTree runs.
    TreeCollection *root = nullptr;
    TreeCollection *obj = nullptr;
    TreeCollection *geo1 = nullptr;
    TreeCollection *geo2 = nullptr;
};

// ---------------------------------------------------------------------
// Channel management.

TEST_F(CH_CollectionTest, AddChannelAcceptsOnlyTheNameSet)
{
    CH_Collection c(manager());
    // Letters, digits, '-', '_' and ':' pass, and so does the empty name. Space, tab, dot, slash,
    // star and bytes outside ASCII are refused. Slash and star have a meaning in paths and
    // patterns, so a name holding them could not be addressed plainly.
    struct Case {
        const char *name;
        bool accepted;
    } cases[] = {{"tx", true},     {"a-b_c:1", true}, {"", true},
                 {"t x", false},   {"t.x", false},    {"t/x", false},
                 {"t\tx", false},  {"\xc3\xa9", false}, {"t*", false}};
    for (const Case &k : cases)
    {
        CH_Channel *ch = c.addChannel(k.name);
        EXPECT_EQ(ch != nullptr, k.accepted) << "name '" << k.name << "'";
        if (ch)
        {
            EXPECT_STREQ(ch->getName().buffer(), k.name);
            EXPECT_EQ(ch->getCollection(), &c);
        }
    }
    // The cast chooses the overload that takes a name; a bare nullptr would fit the one that takes
    // a channel as well.
    EXPECT_EQ(c.addChannel((const char *)nullptr), nullptr);
    // The same name gives the same channel.
    CH_Channel *tx = c.getChannel("tx");
    EXPECT_EQ(c.addChannel("tx"), tx);
    // Three of the cases were accepted: "tx", "a-b_c:1" and the empty name. The second "tx" did
    // not add a fourth channel.
    EXPECT_EQ(c.getNumChannels(0), 3);
}

TEST_F(CH_CollectionTest, AddingAChannelObjectMakesItsNameUnique)
{
    CH_Collection c(manager());
    CH_Channel *tx = c.addChannel("tx");
    // Built without a collection, so it is free to be handed over. addChannel then takes this very
    // object and renames it, which is why the returned pointer is compared with the one passed in.
    CH_Channel *other = new CH_Channel(nullptr, "tx", 1.0f);
    EXPECT_EQ(c.addChannel(other), other);
    EXPECT_STREQ(other->getName().buffer(), "tx1");
    EXPECT_EQ(other->getCollection(), &c);
    EXPECT_EQ(c.getChannel("tx"), tx);
    EXPECT_EQ(c.getChannel("tx1"), other);

    // The next free number replaces the one at the end of the name: a copy of "tx1" becomes "tx2"
    // and not "tx11". Duplicating "tx" afterwards finds 1 and 2 taken and gives "tx3".
    CH_Channel *third = c.addChannelCopy(*other);
    EXPECT_STREQ(third->getName().buffer(), "tx2");
    EXPECT_FLOAT_EQ(third->getDefaultValue(), 1.0f);

    CH_Channel *dup = c.duplicateChannel("tx");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup->getName().buffer(), "tx3");
    EXPECT_EQ(c.duplicateChannel("missing"), nullptr);
    EXPECT_EQ(c.addChannel((CH_Channel *)nullptr), nullptr);
    // tx, tx1, tx2 and tx3. The missing name and the null channel added nothing.
    EXPECT_EQ(c.getNumChannels(0), 4);
}

TEST_F(CH_CollectionTest, RenameChannel)
{
    CH_Collection c(manager()), other(manager());
    CH_Channel *tx = c.addChannel("tx");
    c.addChannel("ty");
    CH_Channel *foreign = other.addChannel("fz");

    EXPECT_EQ(c.renameChannel("tx", "t x"), 0);   // outside the name set
    EXPECT_EQ(c.renameChannel("tx", "ty"), 0);    // taken
    EXPECT_EQ(c.renameChannel("tx", "tx"), 0);    // taken (by itself)
    EXPECT_EQ(c.renameChannel("nope", "tq"), 0);  // not found
    EXPECT_EQ(c.renameChannel(foreign, "tq"), 0); // another collection's
    // None of the refused renames may have half happened, so the wanted name must still be
    // unknown.
    EXPECT_EQ(c.getChannel("tq"), nullptr);

    // After a rename the old name must stop finding the channel and the new one must find the same
    // object, so both lookups are checked and not just the channel's own text.
    EXPECT_EQ(c.renameChannel(tx, "pos:x"), 1);
    EXPECT_EQ(c.getChannel("tx"), nullptr);
    EXPECT_EQ(c.getChannel("pos:x"), tx);
    EXPECT_STREQ(tx->getName().buffer(), "pos:x");
    // The name can be renamed to the text of another channel's name.
    EXPECT_EQ(c.renameChannel("pos:x", "tx"), 1);
    EXPECT_EQ(c.getChannel("tx"), tx);
}

TEST_F(CH_CollectionTest, ListsDeletesAndCopies)
{
    CH_Collection c(manager());
    CH_Channel *a = c.addChannel("a");
    CH_Channel *b = c.addChannel("b");
    CH_Channel *d = c.addChannel("d");
    a->setDefaultValue(1);
    b->setDefaultValue(2);
    d->setDefaultValue(3);

    UT_PtrArray list;
    // Lists run from the newest channel to the oldest, so a, b, d come back as d, b, a.
    // getChannelNames has to keep the same order.
    EXPECT_EQ(c.getChannels(list, 0), 3);
    EXPECT_EQ(names(list), (std::vector<std::string>{"d", "b", "a"}));
    UT_PtrArray nameList;
    c.getChannelNames(nameList, 0);
    ASSERT_EQ(nameList.count(), 3u);
    EXPECT_STREQ((const char *)nameList[0], "d");

    b->setScopeFlags(1);
    EXPECT_EQ(c.getNumChannels(1), 1);
    float values[3] = {0, 0, 0};
    // The values follow the order of getChannels: slot 0 is d with 3 and slot 2 is a with 1. The
    // channels have no segments, so each gives its default value.
    EXPECT_EQ(c.evaluateChannels(values, 0.0f, 0), 3);
    EXPECT_EQ(values[0], 3.0f);
    EXPECT_EQ(values[2], 1.0f);
    // With the scope filter the results are packed from slot 0, not left at the channel's place in
    // the full list. So b's value 2 lands in values[0].
    EXPECT_EQ(c.evaluateChannels(values, 0.0f, 1), 1);
    EXPECT_EQ(values[0], 2.0f);

    // A copy of the collection holds copies of every channel.
    CH_Collection copy(manager(), c);
    EXPECT_EQ(copy.getNumChannels(0), 3);
    ASSERT_NE(copy.getChannel("b"), nullptr);
    EXPECT_NE(copy.getChannel("b"), b);
    EXPECT_EQ(copy.getChannel("b")->getDefaultValue(), 2.0f);
    EXPECT_EQ(copy.getChannel("b")->getCollection(), &copy);

    // Only b is scoped, so one channel goes. The indices close up behind it: a is at 0 and d at 1,
    // and the next call deletes a.
    EXPECT_EQ(c.deleteChannels(1, 0), 1);
    EXPECT_EQ(c.getChannel("b"), nullptr);
    c.deleteChannel(0u);
    EXPECT_EQ(c.getChannel("a"), nullptr);
    c.deleteChannel("d");
    // Deleting a name that is already gone, an index past the end or a channel of another
    // collection changes nothing. The counts below confirm that the copy has kept all three of its
    // channels.
    c.deleteChannel("d");
    c.deleteChannel(99u);
    c.deleteChannel(copy.getChannel("a")); // not ours: nothing happens
    EXPECT_EQ(c.getNumChannels(0), 0);
    EXPECT_EQ(copy.getNumChannels(0), 3);
    EXPECT_EQ(copy.deleteAllChannels(), 3);
}

TEST_F(CH_CollectionTest, DeleteChannelsRecursesThroughChildren)
{
    buildTree();
    geo1->getChannel("tx")->setScopeFlags(1);
    geo2->getChannel("rx")->setScopeFlags(1);
    obj->getChannel("scale")->setScopeFlags(1);
    // onlyScoped also limits the children to scoped collections.
    geo2->setScope(1, 0);
    // obj loses "scale" and the scoped child geo2 loses "rx", which makes 2. geo1 is not a scoped
    // collection, so its "tx" survives although that channel is scoped itself.
    EXPECT_EQ(obj->deleteChannels(1, 1), 2);
    EXPECT_EQ(obj->getChannel("scale"), nullptr);
    EXPECT_EQ(geo2->getChannel("rx"), nullptr);
    EXPECT_NE(geo1->getChannel("tx"), nullptr);
    // Without the scope filter everything left goes: tx, ty and tz of geo1 and tx of geo2, 4 in
    // all.
    EXPECT_EQ(obj->deleteChannels(0, 1), 4);
    EXPECT_EQ(geo1->getNumChannels(0) + geo2->getNumChannels(0), 0);
}

// ---------------------------------------------------------------------
// Paths and patterns.

TEST_F(CH_CollectionTest, FindChannelByPath)
{
    buildTree();
    CH_Channel *tx1 = geo1->getChannel("tx");
    // Repeated slashes count as one, and a leading slash starts at the root wherever the search
    // began. A path must end in a channel: a trailing slash, an empty text, a channel used as a
    // folder, or a step above the root all give null.
    struct Case {
        CH_Collection *from;
        const char *path;
        CH_Channel *expect;
    } cases[] = {
        {geo2, "/obj/geo1/tx", tx1},
        {geo2, "///obj//geo1/tx", tx1},
        {geo1, "tx", tx1},
        {obj, "geo1/tx", tx1},
        {geo2, "../geo1/tx", tx1},
        {geo1, "./tx", tx1},
        {geo2, "tx", geo2->getChannel("tx")},
        {geo1, "/obj/scale", obj->getChannel("scale")},
        {geo1, "/obj/geo3/tx", nullptr},
        {geo1, "ty/tx", nullptr},
        {geo1, "/obj/geo1/", nullptr},
        {geo1, "", nullptr},
        {root, "..", nullptr},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.from->findChannel(k.path), k.expect) << k.path;
    EXPECT_EQ(geo1->findChannel(nullptr), nullptr);
    EXPECT_EQ(geo1->getRoot(), root);
    EXPECT_EQ(root->getRoot(), root);

    UT_String path;
    // The reverse of findChannel: from the channel back to the absolute path that finds it from
    // anywhere in the tree.
    geo1->getChannelPath(tx1, path);
    EXPECT_STREQ(path.buffer(), "/obj/geo1/tx");
}

TEST_F(CH_CollectionTest, TraverseAndFindPatterns)
{
    buildTree();
    // Terms are separated by a comma or a space, and '^' takes matches out again: "t*,^ty" on geo1
    // matches tz, ty, tx and then drops ty. Case matters, so "T*" finds nothing. Within one
    // collection matches come newest first.
    struct Case {
        CH_Collection *from;
        const char *pattern;
        std::vector<std::string> expect;
    } cases[] = {
        {geo1, "t*,^ty", {"tz", "tx"}},
        {geo1, "t* ^ty", {"tz", "tx"}},
        {geo1, "ty", {"ty"}},
        {geo1, "T*", {}},
        {obj, "geo*/tx", {"tx", "tx"}},
        {obj, "geo2/*", {"rx", "tx"}},
        {geo1, "../geo2/r*", {"rx"}},
        {geo1, "./tx", {"tx"}},
        {geo1, "././/./tx", {"tx"}},
        {obj, "geo1//tx", {"tx"}},
        {geo1, "/obj/*/rx", {"rx"}},
        {geo1, "//obj/scale", {"scale"}},
        {root, "../tx", {}},
        {geo1, "", {}},
    };
    for (const Case &k : cases)
    {
        std::vector<CH_Channel *> found;
        k.from->traverseChannels(k.pattern, collectCallback, &found);
        EXPECT_EQ(names(found), k.expect) << k.pattern;
    }

    // Very long paths end without exhausting the stack.
    std::string dots, updown;
    // 200000 steps that stay in place. One stack frame for each would overflow the stack, so they
    // have to be passed over in a loop, and the channel at the end must still be found.
    for (int i = 0; i < 200000; i++)
        dots += "./";
    // These steps move down and up again, 100000 times. Unlike "./", they are followed only to a
    // limit: the long path finds nothing, while the same form with two round trips, further down,
    // still reaches tx.
    for (int i = 0; i < 100000; i++)
        updown += "geo1/../";
    std::vector<CH_Channel *> found;
    geo1->traverseChannels((dots + "tx").c_str(), collectCallback, &found);
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    obj->traverseChannels((updown + "geo1/tx").c_str(), collectCallback, &found);
    EXPECT_EQ(found.size(), 0u);
    found.clear();
    obj->traverseChannels("geo1/../geo1/../geo1/tx", collectCallback, &found);
    EXPECT_EQ(found.size(), 1u);

    // findChannels does not follow paths.
    UT_PtrArray out;
    EXPECT_EQ(geo1->findChannels(out, "t*,^ty"), 2);
    EXPECT_EQ(names(out), (std::vector<std::string>{"tz", "tx"}));
    out.clear();
    // The slash is not a separator for findChannels; the whole text is matched against obj's own
    // channel names, and none of them fits.
    EXPECT_EQ(obj->findChannels(out, "geo1/tx"), 0);
}

TEST_F(CH_CollectionTest, GroupPatterns)
{
    buildTree();
    CH_Group *rig = new CH_Group("rig");
    rig->addPath("/obj/geo1/tx");
    rig->addPath("/obj/geo2/r*");
    manager()->addGroup(rig, 1);
    CH_Group *other = new CH_Group("other");
    other->addPath("/obj/scale");
    manager()->addGroup(other, 1);
    // Groups that name themselves or each other end without hanging.
    CH_Group *loop = new CH_Group("loop");
    loop->addPath("@loop");
    loop->addPath("@rig");
    manager()->addGroup(loop, 1);

    std::vector<CH_Channel *> found;
    // The walk starts in geo2, yet finds geo1's tx, because the group's paths are absolute. The
    // result follows the order of the group's entries: tx from the first path, then rx from the
    // second.
    geo2->traverseChannels("@rig", collectCallback, &found);
    EXPECT_EQ(names(found), (std::vector<std::string>{"tx", "rx"}));
    EXPECT_EQ(found[0], geo1->getChannel("tx"));

    found.clear();
    // The wildcard runs over group names, and '^' removes a group in the same way as a channel.
    // That leaves rig with two channels and other with one.
    geo2->traverseChannels("@*,^loop", collectCallback, &found);
    EXPECT_EQ(found.size(), 3u);

    UT_PtrArray out;
    // Although findChannels does not follow paths in its pattern, it does expand a group, and the
    // paths inside the group are followed: scale lives in obj, not in geo1.
    EXPECT_EQ(geo1->findChannels(out, "@other"), 1);
    EXPECT_EQ(out[0], obj->getChannel("scale"));

    found.clear();
    geo1->traverseChannels("@loop", collectCallback, &found);
    // Each expansion of "loop" adds rig's two channels once more: the
    // expansions stop at a bounded depth, where one followed without end
    // (or to thousands of levels) would add them as many times.
    EXPECT_GE(found.size(), 2u);
    EXPECT_LE(found.size(), 64u);
}

// A long wildcard over long channel names, as a group entry or a path
// holds it: inside a cook the characters compared are charged to the
// cook's budget, and once it is spent nothing more is found.
TEST_F(CH_CollectionTest, LongPatternsChargeTheCooksBudget)
{
    buildTree();
    // The name holds no 'b', so the first term cannot match, but each place the star tries
    // compares up to 1000 equal letters before failing at the 'b'. That makes it costly without a
    // result, and the three channels found come from "t*".
    const std::string name(4000, 'a');
    geo1->addChannel(name.c_str());
    const std::string wild = "*" + std::string(1000, 'a') + "b,t*";
    UT_Interrupt *irq = UTgetInterrupt();
    UT_FrameBudget *saved = irq->getBudget();
    UT_FrameBudget budget;
    // The first limit is what the evaluations are measured against below: one million units. The
    // budget is a local object and the interrupt keeps a pointer to it, so the saved one has to be
    // put back before this function ends.
    budget.setLimits(1000000, 0);
    irq->setBudget(&budget);
    std::vector<CH_Channel *> found;
    // Outside a cook nothing is charged.
    geo1->traverseChannels(wild.c_str(), collectCallback, &found);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(budget.getEvaluations(), 0);
    budget.start(0);
    budget.beginCook(0);
    found.clear();
    geo1->traverseChannels(wild.c_str(), collectCallback, &found);
    EXPECT_EQ(found.size(), 3u);
    // About a million characters for each of the 3000 positions the star
    // tries: 180000 units at least.
    EXPECT_GE(budget.getEvaluations(), 180000);
    // Starts at 1 because the pass above has already been charged. At 180000 units or more for
    // each pass, the sixth reaches 1080000 and crosses the limit, well before 10. The bound of 100
    // ends the loop if nothing were charged at all.
    int tries = 1;
    while (!budget.isExceeded() && tries < 100) {
        geo1->traverseChannels(wild.c_str(), collectCallback, &found);
        ++tries;
    }
    EXPECT_TRUE(budget.isExceeded());
    EXPECT_LT(tries, 10);
    // The loop has kept appending to the vector, so it is emptied first. The pattern is now a
    // cheap one that would find three channels; it finds none because the budget is already spent,
    // not because of its own cost.
    found.clear();
    geo1->traverseChannels("t*", collectCallback, &found);
    EXPECT_TRUE(found.empty());
    budget.endCook();
    irq->setBudget(saved);
}

// ---------------------------------------------------------------------
// Variables and evaluation.

TEST_F(CH_CollectionTest, VariableTables)
{
    CH_Collection c(manager());
    // Starts at a value that is no table index, so the checks below prove that findVariable writes
    // the index it found.
    int table = -1;
    const CH_LocalVariable *v = c.findVariable("IV", &table);
    ASSERT_NE(v, nullptr);
    // Table 0 holds the global variables such as F, and table 1 the channel's local ones such as
    // IV.
    EXPECT_EQ(table, 1);
    EXPECT_EQ(v->id, 12);
    EXPECT_EQ(v->flags, 2u);
    v = c.findVariable("F", &table);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(table, 0);
    EXPECT_EQ(c.findVariable("NOPE", &table), nullptr);
    EXPECT_EQ(c.findVariable(nullptr, &table), nullptr);

    // Later tables are searched first.
    static const CH_LocalVariable mine[] = {{"IV", 200, 0}, {nullptr, 0, 0}};
    // The table must end with an entry whose name is null, as that is where a search stops. Index
    // 2 stays unset, so the search also has to pass an empty place on its way from table 3 to
    // table 1.
    c.setVariableTable(3, mine);
    v = c.findVariable("IV", &table);
    EXPECT_EQ(table, 3);
    EXPECT_EQ(v->id, 200);

    // Without a manager there are no tables until one is set.
    CH_Collection bare(nullptr);
    // Tables come with the manager: findVariable gives null here and finds the same name once
    // setManager has been called.
    EXPECT_EQ(bare.findVariable("IV", &table), nullptr);
    bare.setManager(manager());
    EXPECT_NE(bare.findVariable("IV", &table), nullptr);
    EXPECT_EQ(bare.getManager(), manager());

    // Order and contents of the channel-local table.
    const char *expect[] = {"IV", "OV", "IM", "OM", "IA", "OA",
                            "OS", "CH", "LT", "IT", "OT", "LIT",
                            "LOT", "PREV_IT", "NEXT_OT", "_NSEGP",
                            "_PSEGP", "_SEGP"};
    // The walk moves through the table entry by entry, so it checks both the names and their
    // order. The last check finds the null name right after them, which proves that the table
    // holds no more than the expected entries.
    const CH_LocalVariable *t = CHgetLocalVariableTable();
    for (const char *name : expect)
    {
        ASSERT_NE(t->name, nullptr);
        EXPECT_STREQ(t->name, name);
        t++;
    }
    EXPECT_EQ(t->name, nullptr);
}

TEST_F(CH_CollectionTest, ChannelLocalValuesFollowTheCurrentSegment)
{
    CH_Collection c(manager());
    c.setName("geo1");
    // Missing channel: numbers 0, texts empty, pointers null.
    UT_String text;
    EXPECT_EQ(c.getVariableValue(1, CH_LOCAL_IV), 0.0f);
    c.getVariableString(1, CH_LOCAL_CH, text);
    EXPECT_STREQ(text.buffer(), "");
    EXPECT_EQ(c.getVariablePointer(1, CH_LOCAL_SEGP), nullptr);
    // This variable stands for the collection itself and does not depend on a current channel, so
    // it has its pointer and its name even before one is set.
    EXPECT_EQ(c.getVariablePointer(1, CH_LOCAL_OS), &c);
    c.getVariableString(1, CH_LOCAL_OS, text);
    EXPECT_STREQ(text.buffer(), "geo1");

    CH_Channel *ch = c.addChannel("tx");
    // With the start at 2 and lengths 1, 0.5 and 0.25, the segments cover 2 to 3, 3 to 3.5 and 3.5
    // to 3.75 in channel time, or 0 to 1, 1 to 1.5 and 1.5 to 1.75 in local time. The expected
    // times below come from these.
    ch->setStart(2.0f, 0);
    CH_Segment *s0 = new CH_Segment("linear()", ch, 1.0f);
    CH_Segment *s1 = new CH_Segment("linear()", ch, 0.5f);
    CH_Segment *s2 = new CH_Segment("linear()", ch, 0.25f);
    ch->appendSegment(s0);
    ch->appendSegment(s1);
    ch->appendSegment(s2);
    s1->setInValue(1.5f, 0);
    s1->setOutValue(-2.0f, 0);
    s1->setInSlope(3.0f, 0);
    s1->setOutSlope(4.0f, 0);
    s1->setInAcceleration(5.0f, 0);
    s1->setOutAcceleration(6.0f, 0);

    // The context that an evaluation would set is set by hand here, so the variables can be read
    // without running an expression. Local time 1.25 lies in the middle of s1.
    c.setCurrentChannel(ch);
    ch->setCurrentSegment(s1);
    ch->setLocalTime(1.25f);
    // IT and OT are the segment's ends with the channel start included, 3 and 3.5; LIT and LOT
    // leave it out, 1 and 1.5. PREV_IT is where s0 begins, at 2, and NEXT_OT where s2 ends, at
    // 3.75. OS is a text and reads as 0.
    struct Case {
        int id;
        float value;
    } cases[] = {
        {CH_LOCAL_IV, 1.5f},  {CH_LOCAL_OV, -2.0f},     {CH_LOCAL_IM, 3.0f},
        {CH_LOCAL_OM, 4.0f},  {CH_LOCAL_IA, 5.0f},      {CH_LOCAL_OA, 6.0f},
        {CH_LOCAL_LT, 1.25f}, {CH_LOCAL_IT, 3.0f},      {CH_LOCAL_OT, 3.5f},
        {CH_LOCAL_LIT, 1.0f}, {CH_LOCAL_LOT, 1.5f},     {CH_LOCAL_PREV_IT, 2.0f},
        {CH_LOCAL_NEXT_OT, 3.75f}, {CH_LOCAL_OS, 0.0f},
    };
    for (const Case &k : cases)
        EXPECT_FLOAT_EQ(c.getVariableValue(1, k.id), k.value) << k.id;
    // Table 2 is not set, so the same id that gave 1.5 from table 1 gives 0 here.
    EXPECT_EQ(c.getVariableValue(2, CH_LOCAL_IV), 0.0f);
    EXPECT_EQ(c.getVariablePointer(1, CH_LOCAL_SEGP), s1);
    EXPECT_EQ(c.getVariablePointer(1, CH_LOCAL_PSEGP), s0);
    EXPECT_EQ(c.getVariablePointer(1, CH_LOCAL_NSEGP), s2);
    EXPECT_EQ(c.getVariablePointer(1, CH_LOCAL_CH), ch);
    EXPECT_EQ(c.getVariablePointer(1, CH_LOCAL_IV), nullptr);
    EXPECT_EQ(c.getVariablePointer(2, CH_LOCAL_CH), nullptr);

    c.getVariableString(1, CH_LOCAL_CH, text);
    EXPECT_STREQ(text.buffer(), "tx");
    c.getVariableString(1, CH_LOCAL_OV, text);
    // Numbers turn into their shortest text, "-2" and not "-2.0". Pointers and unknown ids give an
    // empty text, as checked below.
    EXPECT_STREQ(text.buffer(), "-2");
    c.getVariableString(1, CH_LOCAL_LT, text);
    EXPECT_STREQ(text.buffer(), "1.25");
    c.getVariableString(1, CH_LOCAL_SEGP, text);
    EXPECT_STREQ(text.buffer(), "");
    c.getVariableString(1, 99, text);
    EXPECT_STREQ(text.buffer(), "");

    // Table 0 comes from the manager.
    manager()->setEvaluateTime(1.0f);
    // Frames count from 1: at 60 frames a second, time 1 is frame 1 * 60 + 1 = 61.
    EXPECT_FLOAT_EQ(c.getVariableValue(0, CH_GLOBAL_F), 61.0f);
    c.getVariableString(0, CH_GLOBAL_FPS, text);
    EXPECT_STREQ(text.buffer(), "60");
    EXPECT_EQ(c.getVariablePointer(0, CH_GLOBAL_T), nullptr);

    // Curve context.
    float lt = -1, st = -1, en = -1, in = -1, out = -1;
    // The -1 in each variable shows whether it was written. With a current segment, the start and
    // end are the segment's own in local time, here 1 and 1.5, next to the local time 1.25.
    c.getCurveContext(&lt, &st, &en, &in, &out);
    EXPECT_FLOAT_EQ(lt, 1.25f);
    EXPECT_FLOAT_EQ(st, 1.0f);
    EXPECT_FLOAT_EQ(en, 1.5f);
    EXPECT_FLOAT_EQ(in, 1.5f);
    EXPECT_FLOAT_EQ(out, -2.0f);
    EXPECT_FLOAT_EQ(c.getCurrentInValue(), 1.5f);
    float is = 0, os = 0, ia = 0;
    // A caller may pass null for a value it does not need.
    c.getCurrentSlopes(&is, &os, &ia, nullptr);
    EXPECT_EQ(is, 3.0f);
    EXPECT_EQ(os, 4.0f);
    EXPECT_EQ(ia, 5.0f);

    // Without a current segment: channel start and end, values 0.
    ch->setCurrentSegment(nullptr);
    c.getCurveContext(&lt, &st, &en, &in, &out);
    // Without a segment the range is the whole channel in channel time: from its start at 2 to 2 +
    // 1.75 = 3.75. It is not local time as in the case above.
    EXPECT_FLOAT_EQ(st, 2.0f);
    EXPECT_FLOAT_EQ(en, 3.75f);
    EXPECT_EQ(in, 0.0f);
    EXPECT_EQ(c.getCurrentInValue(), 0.0f);

    // Without a current channel nothing is written.
    c.setCurrentChannel(nullptr);
    lt = 42;
    // The 42 has to survive: a caller without a current channel keeps its own values instead of
    // getting zeros.
    c.getCurveContext(&lt, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(lt, 42.0f);
}

TEST_F(CH_CollectionTest, EvalChannelSetsAndRestoresTheContext)
{
    CH_Collection c(manager()), outer(manager());
    CH_Channel *tx = linearChannel(c, "tx", 0.0f, 10.0f, 1.0f, "linear()");
    CH_Channel *other = outer.addChannel("o");
    manager()->setEvaluateTime(7.0f);
    // The time, the collection and the current channel are set to values that have nothing to do
    // with c. An evaluation that forgot to restore one of them would leave its own value behind
    // and show in the checks below.
    manager()->setEvalCollection(&outer);
    c.setCurrentChannel(other);

    EXPECT_FLOAT_EQ(c.evalChannel(tx, 0.25f), 2.5f);
    EXPECT_EQ(manager()->getEvaluateTime(), 7.0f);
    EXPECT_EQ(manager()->getEvalCollection(), &outer);
    EXPECT_EQ(c.getCurrentChannel(), other);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);

    float values[5];
    // The five samples include both ends, so they are 0.25 apart: slot 1 is at 0.25 with 2.5 and
    // slot 4 at 1.0 with 10.
    c.evalChannelArray(tx, 0.0f, 1.0f, values, 5);
    EXPECT_FLOAT_EQ(values[0], 0.0f);
    EXPECT_FLOAT_EQ(values[1], 2.5f);
    EXPECT_FLOAT_EQ(values[4], 10.0f);
    EXPECT_EQ(manager()->getEvalCollection(), &outer);
    EXPECT_EQ(c.evalChannel(nullptr, 0.0f), 0.0f);
}

// Two collections of one manager evaluated at once on two threads, each
// at its own times, give what they give one after the other on one thread:
// an evaluation reads its time and collection from its context and leaves
// the manager as it is. (Run under ThreadSanitizer by `make tsan`.)
TEST_F(CH_CollectionTest, TwoCollectionsEvaluateAtOnceOnTwoThreads)
{
    // The channel pointers are borrowed from the collection, which owns them. Both live in one
    // object so that each thread can be given everything it reads as a unit.
    struct Network {
        CH_Collection collection;
        std::vector<CH_Channel *> channels;
        std::vector<float> times;
        explicit Network(CH_Manager *m) : collection(m) {}
    };
    // Fills one network with four channels and 200 times. Network a runs from 0 up to 199 * 0.021
    // = 4.179 and b from 4 down to 0.617, so the two threads work at different times and a time
    // leaking from one to the other would change results.
    auto build = [&](Network &n, const char *name, float first, float step) {
        n.collection.setName(name);
        // Keys through the curve functions, the globals and the channel's
        // local variables, over several segments.
        n.channels.push_back(linearChannel(n.collection, "lin", -1.0f, 3.0f,
                                           2.0f, "linear()"));
        n.channels.push_back(linearChannel(n.collection, "time", 0.0f, 0.0f,
                                           10.0f, "$T * 3 + $F / 7"));
        n.channels.push_back(linearChannel(n.collection, "local", 2.0f, 5.0f,
                                           4.0f, "$IV + ($OV - $IV) * $LT"));
        CH_Channel *ease = linearChannel(n.collection, "ease", 0.0f, 1.0f,
                                         1.5f, "ease()");
        // A second segment after the ease makes the channel 1.5 + 2.5 = 4 long, so the times cross
        // a segment boundary and the current segment changes during a pass.
        CH_Segment *second = new CH_Segment("cubic()", ease, 2.5f);
        ease->appendSegment(second);
        second->setInValue(1.0f, 0);
        second->setOutValue(-4.0f, 0);
        n.channels.push_back(ease);
        for (int i = 0; i < 200; i++)
            n.times.push_back(first + step * (float)i);
    };
    Network a(manager()), b(manager());
    build(a, "a", 0.0f, 0.021f);
    build(b, "b", 4.0f, -0.017f);

    // One pass over a network: every channel at every time, then the
    // array of each channel over the network's span; the pass's caller has
    // an interrupt of its own, as a cook on a thread of its own would.
    auto pass = [](Network &n, std::vector<float> &out) {
        // Each pass has its own interrupt and its own caller context on the stack, so the two
        // threads do not share one. Passing the caller also keeps the evaluations from relying on
        // the thread's surroundings.
        UT_Interrupt interrupt;
        EXPR_Context caller;
        caller.interrupt = &interrupt;
        out.clear();
        for (float t : n.times)
            for (CH_Channel *ch : n.channels)
                out.push_back(n.collection.evalChannel(ch, t, caller));
        for (CH_Channel *ch : n.channels)
        {
            // Each pass gives 200 * 4 single values and 4 * 33 array values, 932 in all, in a
            // fixed order. For network b the front time is later than the back one, so the array
            // runs backwards in time.
            float values[33];
            n.collection.evalChannelArray(ch, n.times.front(), n.times.back(),
                                          values, 33, caller);
            out.insert(out.end(), values, values + 33);
        }
    };
    // 9 lies outside the times of both networks, so if an evaluation left its own time in the
    // manager, the checks for 9 would fail.
    manager()->setEvaluateTime(9.0f);
    std::vector<float> aAlone, bAlone;
    pass(a, aAlone);
    pass(b, bAlone);
    EXPECT_EQ(manager()->getEvaluateTime(), 9.0f);
    // The single-thread figures themselves, at points worked by hand.
    EXPECT_FLOAT_EQ(a.collection.evalChannel(a.channels[0], 1.0f), 1.0f);
    // At time 2 the frame is 2 * 60 + 1 = 121, so $T * 3 + $F / 7 is 6 + 121 / 7. The linear
    // channel above goes from -1 to 3 in 2 seconds and is at 1 halfway.
    EXPECT_FLOAT_EQ(a.collection.evalChannel(a.channels[1], 2.0f),
                    6.0f + 121.0f / 7.0f);
    // $LT is local time in seconds and not a fraction of the segment: 2 + (5 - 2) * 3 = 11.
    EXPECT_FLOAT_EQ(b.collection.evalChannel(b.channels[2], 3.0f), 11.0f);

    const int rounds = 20;
    // Both outer vectors get their full size before the threads start. Each thread then writes
    // just to the elements of its own vector, so nothing is moved or shared while both are
    // running.
    std::vector<std::vector<float>> aRuns(rounds), bRuns(rounds);
    std::thread first([&] {
        for (int r = 0; r < rounds; r++)
            pass(a, aRuns[r]);
    });
    std::thread second([&] {
        for (int r = 0; r < rounds; r++)
            pass(b, bRuns[r]);
    });
    // Both threads have to be finished before their results are read; the comparison is done on
    // this thread alone.
    first.join();
    second.join();
    for (int r = 0; r < rounds; r++)
    {
        SCOPED_TRACE(r);
        // Compared for exact equality: the same operations in the same order must give the same
        // bits, so even a tiny difference means that one evaluation saw something of the other.
        EXPECT_EQ(aRuns[r], aAlone);
        EXPECT_EQ(bRuns[r], bAlone);
    }
    EXPECT_EQ(manager()->getEvaluateTime(), 9.0f);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(CH_CollectionTest, ExpressionErrorsBecomeOneChError)
{
    buildTree();
    // buildTree has already made ty, so this adds a segment with an unclosed parenthesis to that
    // channel. Taking a channel of the tree gives the message a full path to name.
    CH_Channel *bad = linearChannel(*geo1, "ty", 0, 1, 1, "1 + (2");
    EXPRerrorNumber = 3; // cleared before the evaluation
    geo1->evalChannel(bad, 0.5f);
    // The number is cleared once it has been reported, so a later evaluation does not report the
    // same error again.
    EXPECT_EQ(EXPRerrorNumber, 0);
    ASSERT_EQ(countErrors("CH", 0), 1);
    std::string message = allMessages();
    EXPECT_NE(message.find("Unable to evaluate expression ("), std::string::npos)
        << message;
    EXPECT_NE(message.find("(/obj/geo1/ty)"), std::string::npos) << message;

    UTgetErrorManager()->clearErrors();
    CH_Channel *good = linearChannel(*geo1, "tz", 0, 1, 1, "linear()");
    geo1->evalChannel(good, 0.5f);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);

    // The report alone does nothing without an error number.
    geo1->reportExpressionError(good);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    EXPRerrorNumber = 10;
    // The number is set by hand to test the report by itself: the message joins the text for that
    // number with the channel's path in parentheses, and the number goes back to 0.
    geo1->reportExpressionError(good);
    EXPECT_EQ(countErrors("CH", 0), 1);
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPECT_NE(allMessages().find(std::string(EXPRerrorTexts[10]) +
                                 " (/obj/geo1/tz)"),
              std::string::npos)
        << allMessages();
}

TEST_F(CH_CollectionTest, ChangesReferencesAndNearestKeys)
{
    CH_Collection c(manager());
    c.channelChanged(3, nullptr);
    // Any value but zero is kept as 1, so 3 and then 5 read the same, and 0 clears the mark. A
    // null channel is accepted.
    EXPECT_EQ(c.getChanged(), 1);
    c.channelChanged(5, nullptr);
    EXPECT_EQ(c.getChanged(), 1);
    c.channelChanged(0, nullptr);
    EXPECT_EQ(c.getChanged(), 0);

    CH_Channel *a = linearChannel(c, "a", 0, 1, 1, "ch(\"../geo1/tx\") + 1");
    CH_Channel *b = linearChannel(c, "b", 0, 1, 2, "linear()");
    b->setStart(0.5f, 0);
    // There is no geo1 in this test, so the answer comes from the expression text of channel a and
    // not from a resolved path.
    EXPECT_EQ(c.refersTo("geo1"), 1);
    EXPECT_EQ(c.refersTo("geo7"), 0);
    std::vector<CH_Channel *> found;
    c.forEachReferringChannel("geo1", collectCallback, &found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], a);

    CH_RenameReport report;
    // The return value counts what was changed, one here. The two checks that follow show that the
    // text itself now names geo9 and no longer geo1.
    EXPECT_EQ(c.renameReferences("geo1", "geo9", report), 1);
    EXPECT_EQ(c.refersTo("geo9"), 1);
    EXPECT_EQ(c.refersTo("geo1"), 0);

    // Keys: a at 0 and 1; b at 0.5 and 2.5.
    EXPECT_FLOAT_EQ(c.findNearestKey(0.7f, 1), 1.0f);
    // Direction 1 looks at later keys across all channels: after 1.2 only b's end at 0.5 + 2 = 2.5
    // is left. Direction -1 from 0.7 has the keys 0 and 0.5 behind it and takes the closer one.
    EXPECT_FLOAT_EQ(c.findNearestKey(1.2f, 1), 2.5f);
    EXPECT_FLOAT_EQ(c.findNearestKey(0.7f, -1), 0.5f);
    // With no key in the wanted direction the time itself comes back, so a caller that steps from
    // key to key stays where it is.
    EXPECT_FLOAT_EQ(c.findNearestKey(5.0f, 1), 5.0f);
    EXPECT_FLOAT_EQ(c.findNearestKey(-1.0f, -1), -1.0f);
}

// ---------------------------------------------------------------------
// Scope.

TEST_F(CH_CollectionTest, ScopeBitsPushAndPop)
{
    buildTree();
    obj->setScope(1, 1);
    EXPECT_TRUE(obj->isScoped() && geo1->isScoped() && geo2->isScoped());
    // The mask is a single bit that marks the current level; the on and off states of all levels
    // are kept apart from it. A push moves the bit up from 1 to 2 and sets the new level, here to
    // off. A pop moves it back, and the old state, on, shows again.
    obj->pushScope(0, 1);
    EXPECT_EQ(geo1->getScopeMask(), 2u);
    EXPECT_FALSE(geo1->isScoped());
    obj->popScope(1);
    EXPECT_EQ(geo1->getScopeMask(), 1u);
    EXPECT_TRUE(geo1->isScoped());
    geo1->popScope(0);
    EXPECT_EQ(geo1->getScopeMask(), 1u); // not below bit 0
    // Forty pushes are more than the 32 levels there are. The mask stops at the top bit instead of
    // being shifted out to zero, which would leave no level to test, and the newest state still
    // counts.
    for (int i = 0; i < 40; i++)
        geo1->pushScope(1, 0);
    EXPECT_EQ(geo1->getScopeMask(), 0x80000000u); // not beyond bit 31
    EXPECT_TRUE(geo1->isScoped());

    CH_Channel *tx = geo2->getChannel("tx");
    // Channels have scope levels of their own, separate from those of collections. The second
    // argument lets the call on obj reach geo2's tx.
    obj->setChannelsScope(1, 1);
    EXPECT_TRUE(tx->isScoped());
    obj->pushChannelsScope(0, 1);
    EXPECT_EQ(tx->getScopeMask(), 2u);
    EXPECT_FALSE(tx->isScoped());
    obj->popChannelsScope(1);
    EXPECT_TRUE(tx->isScoped());
    // Without recursion the call touches just obj's own channel, so scale goes off while tx in
    // geo2 stays on.
    obj->setChannelsScope(0, 0);
    EXPECT_FALSE(obj->getChannel("scale")->isScoped());
    EXPECT_TRUE(tx->isScoped());
}

TEST_F(CH_CollectionTest, ScopePattern)
{
    buildTree();
    // Set beforehand so that clearing can be seen: ty does not match the pattern and must lose its
    // scope.
    geo1->getChannel("ty")->setScopeFlags(1);
    // Mode 0: matching set, the rest cleared.
    obj->scopePattern("geo1/tx+geo2/r*", 1, 0);
    // The '+' joins two patterns, each relative to obj. The second argument chooses channels, as
    // opposed to collections in the last part of this test, and the third is the mode.
    EXPECT_TRUE(geo1->getChannel("tx")->isScoped());
    EXPECT_TRUE(geo2->getChannel("rx")->isScoped());
    EXPECT_FALSE(geo1->getChannel("ty")->isScoped());
    EXPECT_FALSE(geo2->getChannel("tx")->isScoped());
    // Mode 1 adds, mode 2 clears.
    geo1->scopePattern("ty", 1, 1);
    EXPECT_TRUE(geo1->getChannel("ty")->isScoped());
    EXPECT_TRUE(geo1->getChannel("tx")->isScoped());
    // Called on geo1, but the path leads to its sibling: the pattern decides what is changed, not
    // the collection the call starts from.
    geo1->scopePattern("../geo2/*", 1, 2);
    EXPECT_FALSE(geo2->getChannel("rx")->isScoped());
    // Mode 3 pushes a level: set on matching, cleared on the others.
    geo1->scopePattern("/obj/geo1/tz", 1, 3);
    EXPECT_TRUE(geo1->getChannel("tz")->isScoped());
    EXPECT_FALSE(geo1->getChannel("tx")->isScoped());
    // tx was on before and has moved up to level 2 with the state off. Its earlier state still
    // waits one level below, so the pop that follows turns it on again.
    EXPECT_EQ(geo1->getChannel("tx")->getScopeMask(), 2u);
    obj->popChannelsScope(1);
    EXPECT_TRUE(geo1->getChannel("tx")->isScoped());

    // Collections: those reached that hold a matching channel.
    obj->scopePattern("geo*/rx", 0, 0);
    // geo1 also fits "geo*" but has no rx, so it stays off. obj, where the search began, is not
    // scoped either.
    EXPECT_TRUE(geo2->isScoped());
    EXPECT_FALSE(geo1->isScoped());
    EXPECT_FALSE(obj->isScoped());
}

// ---------------------------------------------------------------------
// Channel files.

// Compares every field of two channels and their values over time.
void
expectSameChannel(CH_Collection &ca, CH_Channel *a, CH_Collection &cb,
                  CH_Channel *b)
{
    // The ASSERT macros return from this helper only, which is why it has to return void; the
    // calling test goes on with the next channel.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SCOPED_TRACE(a->getName().buffer());
    EXPECT_STREQ(a->getName().buffer(), b->getName().buffer());
    EXPECT_EQ(a->getLeftType(), b->getLeftType());
    EXPECT_EQ(a->getRightType(), b->getRightType());
    // Numbers are compared exactly. The binary form carries the bits of each float, so nothing may
    // be lost by rounding.
    EXPECT_EQ(a->getDefaultValue(), b->getDefaultValue());
    EXPECT_EQ(a->getStart(), b->getStart());
    EXPECT_EQ(a->getLength(), b->getLength());
    // This has to be an ASSERT, because the loop uses one count to index both channels. The same
    // goes for the number of samples further down.
    ASSERT_EQ(a->getNSegments(), b->getNSegments());
    for (unsigned i = 0; i < a->getNSegments(); i++)
    {
        const CH_Segment *s = a->getSegment(i), *t = b->getSegment(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(s->getKind(), t->getKind());
        // The dirty flag depends on what has been evaluated so far and is not part of what a file
        // states, so it is left out of the comparison.
        uint32_t mask = ~(uint32_t)CH_Segment::FLAG_DIRTY;
        EXPECT_EQ(s->getFlags() & mask, t->getFlags() & mask);
        EXPECT_STREQ(s->getExpressionText(), t->getExpressionText());
        EXPECT_EQ(s->getLength(), t->getLength());
        EXPECT_EQ(s->getStart(), t->getStart());
        EXPECT_EQ(s->getInValue(), t->getInValue());
        EXPECT_EQ(s->getOutValue(), t->getOutValue());
        EXPECT_EQ(s->getInSlope(), t->getInSlope());
        EXPECT_EQ(s->getOutSlope(), t->getOutSlope());
        EXPECT_EQ(s->getInAcceleration(), t->getInAcceleration());
        EXPECT_EQ(s->getOutAcceleration(), t->getOutAcceleration());
        ASSERT_EQ(s->getNumSamples(), t->getNumSamples());
        EXPECT_EQ(s->getRawStart(), t->getRawStart());
        EXPECT_EQ(s->getRawEnd(), t->getRawEnd());
        for (int k = 0; k < s->getNumSamples(); k++)
            EXPECT_EQ(s->getSamples()[k], t->getSamples()[k]);
    }
    // Begins before the channels start and goes on to 4, so the extend types on both sides can
    // take part. Steps of 0.125 are exact in binary, so the loop gives 41 times without drift and
    // ends on 4 itself.
    for (float time = -1.0f; time <= 4.0f; time += 0.125f)
        EXPECT_EQ(ca.evalChannel(a, time), cb.evalChannel(b, time)) << time;
}

TEST_F(CH_CollectionTest, ExampleFileEvaluatesAsStated)
{
    CH_Collection c(manager());
    std::istringstream is(readData("ch_example.chn"));
    EXPECT_EQ(c.load(is, 0, "ch_example.chn"), 0) << allMessages();
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << allMessages();
    CH_Channel *tx = c.getChannel("tx");
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->getNSegments(), 2u);
    EXPECT_FLOAT_EQ(tx->getLength(), 1.5f);
    EXPECT_EQ(tx->getLeftType(), CH_EXTEND_HOLD);
    EXPECT_EQ(tx->getRightType(), CH_EXTEND_HOLD);
    // The value rises by 5 a second for the first second and then stays at 5. The times -1 and 3
    // lie outside the channel, where holding gives the values of the two ends, 0 and 5.
    struct Case {
        float time, value;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 1.25f}, {0.5f, 2.5f},
                 {1.0f, 5.0f},  {1.25f, 5.0f}, {1.5f, 5.0f},  {3.0f, 5.0f}};
    for (const Case &k : cases)
        EXPECT_FLOAT_EQ(c.evalChannel(tx, k.time), k.value) << k.time;
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << allMessages();
}

TEST_F(CH_CollectionTest, TextAndBinaryFormsLoadTheSameChannels)
{
    for (const char *file : {"ch_example.chn", "ch_mixed.chn"})
    {
        SCOPED_TRACE(file);
        CH_Collection text(manager());
        std::istringstream is(readData(file));
        ASSERT_EQ(text.load(is, 0, file), 0) << allMessages();
        ASSERT_EQ(UTgetErrorManager()->getNumErrors(), 0) << allMessages();

        // Written from the channels just loaded, not from a stored binary file, so the two loaders
        // are checked against each other through one set of channels.
        std::string bytes = binaryForm(text);
        CH_Collection binary(manager());
        std::istringstream bs(bytes);
        ASSERT_EQ(binary.load(bs, 1, "x.bchn"), 0) << allMessages();
        ASSERT_EQ(UTgetErrorManager()->getNumErrors(), 0) << allMessages();

        // Channels are paired by index, so the order has to be the same in both forms, not just
        // the set of names.
        ASSERT_EQ(text.getChannelCount(), binary.getChannelCount());
        for (unsigned i = 0; i < text.getChannelCount(); i++)
            expectSameChannel(text, text.getChannelAt(i), binary,
                              binary.getChannelAt(i));
        // Checked once more because the comparison evaluates every channel, and an expression
        // could fail there even after a load without errors.
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << allMessages();
    }
}

TEST_F(CH_CollectionTest, MixedFileHasTheStatedShapes)
{
    CH_Collection c(manager());
    std::istringstream is(readData("ch_mixed.chn"));
    ASSERT_EQ(c.load(is, 0, "ch_mixed.chn"), 0) << allMessages();
    ASSERT_EQ(c.getChannelCount(), 4u);

    CH_Channel *ry = c.getChannel("ry");
    ASSERT_NE(ry, nullptr);
    EXPECT_EQ(ry->getLeftType(), CH_EXTEND_CYCLE);
    EXPECT_EQ(ry->getRightType(), CH_EXTEND_EXTEND);
    EXPECT_FLOAT_EQ(ry->getStart(), 0.5f);
    EXPECT_FLOAT_EQ(ry->getDefaultValue(), 2.5f);
    EXPECT_FALSE(ry->getSegment(0)->isInValueTied());
    EXPECT_FALSE(ry->getSegment(0)->isOutSlopeTied());
    // The second segment reads the channel-local variables: a straight line
    // from -3 to 4 over local 0.75 .. 1.
    EXPECT_NEAR(c.evalChannel(ry, 0.5f + 0.875f), 0.5f, 1e-5);
    // Just before the end of the segment, at local time 0.999: -3 + 7 * 0.249 / 0.25 = 3.972. The
    // halfway point above gives -3 + 3.5 = 0.5. The 0.5 added to each time is the channel's start.
    EXPECT_NEAR(c.evalChannel(ry, 0.5f + 1.0f - 1e-3f), 3.972f, 1e-3);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << allMessages();

    CH_Channel *raw = c.getChannel("s-z:1");
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->getSegment(0)->isRaw());
    EXPECT_FLOAT_EQ(c.evalChannel(raw, 0.5f), 2.0f);

    // scale = 2 halves every segment length.
    CH_Channel *scaled = c.getChannel("scaled");
    ASSERT_NE(scaled, nullptr);
    EXPECT_FLOAT_EQ(scaled->getLength(), 1.5f);
    EXPECT_FLOAT_EQ(c.evalChannel(scaled, 0.5f), 2.0f);
    // Masking with all the lock bits and comparing with the whole mask demands that every lock is
    // set; testing for a value other than zero would pass with one.
    EXPECT_EQ(scaled->getSegment(1)->getFlags() & CH_Segment::FLAG_LOCKS,
              (uint32_t)CH_Segment::FLAG_LOCKS);
}

TEST_F(CH_CollectionTest, TextFormErrors)
{
    struct Case {
        const char *text;
        int result;
        int missingToken; // "Common" 11 count
        std::vector<std::string> kept;
    } cases[] = {
        {"channel tx { }", -1, 1, {}},
        {"", -1, 1, {}},
        {"{ channel tx { } chanel ty { } }", -1, 1, {"tx"}},
        // A channel with a bad name is read and dropped; later ones stay.
        {"{ channel t.x { default = 3 } channel ty { } }", 0, 0, {"ty"}},
        // A channel whose load fails is removed; earlier ones stay and
        // reading ends. The result is -1 although the stream is still
        // good: the rest of the file was not read, and 0 would tell the
        // caller (a node's recorded channels, a project entry) that all of
        // it was.
        {"{ channel tx { } channel ty { segment { length = 1 bogus = 2 } }"
         " channel tz { } }",
         -1, 0, {"tx"}},
        {"{ channel tx { default 3 } }", -1, 1, {}},
        // Truncated.
        {"{ channel tx { default = 3 }", -1, 0, {"tx"}},
        {"{ channel tx", -1, 1, {}},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.text);
        // Errors left over from the last case would spoil the count, and a severe one would stop
        // the next load before it reads anything, as NothingIsReadAfterASevereError shows.
        UTgetErrorManager()->clearErrors();
        CH_Collection c(manager());
        std::istringstream is(k.text);
        EXPECT_EQ(c.load(is, 0, nullptr), k.result) << allMessages();
        EXPECT_EQ(countErrors("Common", 11), k.missingToken) << allMessages();
        UT_PtrArray list;
        c.getChannels(list, 0);
        std::vector<std::string> got = names(list);
        // The kept names are written in file order, while getChannels lists the newest first, so
        // they are turned around before the comparison.
        std::vector<std::string> want(k.kept.rbegin(), k.kept.rend());
        EXPECT_EQ(got, want);
    }
    // The reference of a missing token is the path, else "{".
    UTgetErrorManager()->clearErrors();
    CH_Collection c(manager());
    std::istringstream is("channel");
    c.load(is, 0, nullptr);
    EXPECT_NE(allMessages().find("Missing token: \"{\""), std::string::npos)
        << allMessages();
}

TEST_F(CH_CollectionTest, NothingIsReadAfterASevereError)
{
    UTaddCommonError(2);
    CH_Collection c(manager());
    std::istringstream is(readData("ch_example.chn"));
    EXPECT_EQ(c.load(is, 0, "x.chn"), -1);
    EXPECT_EQ(c.getChannelCount(), 0u);
    // The stream still stands at its beginning: the pending error is checked before the first byte
    // is taken, not after.
    EXPECT_EQ(is.tellg(), 0);
}

// Builds channel files packet by packet, which allows contents that the writer above does not
// produce. It inherits the tree and the helpers of the other fixture, though these tests use plain
// collections.
class CH_CollectionBinaryTest : public CH_CollectionTest {
protected:
    // The smallest channel used here: a default value and the end packet, without segments. The
    // differing defaults tell the channels apart after loading.
    std::string channelBody(float defaultValue)
    {
        std::string body;
        putFloat(body, defaultValue);
        std::string out = packet(CHANNEL_ID, 4, body);
        out += packet(CHANNEL_ID, 0);
        return out;
    }
    // Loads in binary form under a fixed name, so the tests can look for that name in the
    // messages.
    int load(CH_Collection &c, const std::string &bytes)
    {
        std::istringstream is(bytes);
        return c.load(is, 1, "t.bchn");
    }
};

TEST_F(CH_CollectionBinaryTest, UnknownPacketsWarnAndReadingGoesOn)
{
    CH_Collection c(manager());
    std::string bytes = collectionChannelPacket("a", channelBody(1));
    bytes += packet(COLLECTION_ID, 7, "junk");  // unknown code
    bytes += packet(CHANNEL_ID, 1, "xxxx");     // other class
    bytes += collectionChannelPacket("b", channelBody(2));
    bytes += collectionChannelPacket("b.c", channelBody(3)); // bad name
    bytes += packet(COLLECTION_ID, 0);
    // Placed after the collection's end packet to prove that reading stops there: this channel
    // must not appear and raises no error.
    bytes += collectionChannelPacket("after", channelBody(4));
    EXPECT_EQ(load(c, bytes), 0) << allMessages();
    EXPECT_EQ(countErrors("Common", 8), 1);
    EXPECT_EQ(countErrors("Common", 7), 1);
    // The severity stays at 2, below the 3 reached by files that fail to load, which agrees with
    // the return value 0. The channel with the dot in its name is read past and dropped, so two
    // channels remain.
    EXPECT_EQ(UTgetErrorSeverity(), 2) << allMessages();
    EXPECT_NE(allMessages().find("t.bchn"), std::string::npos);
    ASSERT_EQ(c.getChannelCount(), 2u);
    EXPECT_EQ(c.getChannel("a")->getDefaultValue(), 1.0f);
    EXPECT_EQ(c.getChannel("b")->getDefaultValue(), 2.0f);
    EXPECT_EQ(c.getChannel("after"), nullptr);

    // An existing channel is loaded in place; packet warnings without a
    // path name the collection.
    UTgetErrorManager()->clearErrors();
    CH_Channel *a = c.getChannel("a");
    bytes = packet(COLLECTION_ID, 9) + collectionChannelPacket("a", channelBody(9)) +
            packet(COLLECTION_ID, 0);
    std::istringstream is(bytes);
    EXPECT_EQ(c.load(is, 1, nullptr), 0);
    // Pointers to a channel stay valid when a file is loaded over it: the object is the same, and
    // its default goes from 1 to 9.
    EXPECT_EQ(c.getChannel("a"), a);
    EXPECT_EQ(a->getDefaultValue(), 9.0f);
    EXPECT_NE(allMessages().find("CH_Collection"), std::string::npos);
}

TEST_F(CH_CollectionBinaryTest, FailingChannelIsDroppedEarlierOnesStay)
{
    CH_Collection c(manager());
    // A segment whose packet header is broken (a length below its own 8
    // bytes).
    std::string body;
    // One segment is announced, and its header states a length of 4. Since a length includes the 8
    // header bytes, no packet can be that short.
    putBE(body, 1, 4);
    putBE(body, 4, 4);
    putBE(body, SEGMENT_ID, 2);
    putBE(body, 0, 2);
    // The outer packet is well formed and has the right length. The damage shows only once the
    // segment itself is read, so the failure has to find its way up through the channel to the
    // collection.
    std::string broken = packet(CHANNEL_ID, 1, body) + packet(CHANNEL_ID, 0);
    std::string bytes = collectionChannelPacket("good", channelBody(1)) +
                        collectionChannelPacket("bad", broken) +
                        collectionChannelPacket("later", channelBody(2)) +
                        packet(COLLECTION_ID, 0);
    // -1 with the outer stream still good: reading stopped at the failing
    // channel and "later" was never read, so the load did not succeed;
    // answering 0 would report the lost channels as loaded.
    EXPECT_EQ(load(c, bytes), -1);
    EXPECT_GE(UTgetErrorSeverity(), 3);
    EXPECT_NE(c.getChannel("good"), nullptr);
    EXPECT_EQ(c.getChannel("bad"), nullptr);
    EXPECT_EQ(c.getChannel("later"), nullptr);
    EXPECT_EQ(c.getChannelCount(), 1u);
}

// Lengths read as stored would read a name from the next packet, skip to
// a position far past the file, or loop on a packet shorter than its own
// header: each fails the load, and the channels read before it stay.
TEST_F(CH_CollectionBinaryTest, BadLengthsAreRefused)
{
    std::string good = collectionChannelPacket("tx", channelBody(1));
    std::string end = packet(COLLECTION_ID, 0);

    std::string nameTooLong;
    // Announces 200 characters where two follow.
    putBE(nameTooLong, 200, 2);
    nameTooLong += "tx";
    std::string negativeName;
    // Read as a signed 16-bit number this is -1, which a check for an upper limit alone would let
    // through.
    putBE(negativeName, 0xFFFF, 2);
    std::string lyingNested = good;
    // Index 3 is the lowest byte of the big-endian length. The packet is 8 + 4 + 20 = 32 bytes
    // long and now claims 28, so its last nested packet reaches 4 bytes beyond the stated end.
    lyingNested[3] = (char)(lyingNested[3] - 4); // nested packets stick out

    std::string hugePacket;
    // Close to the largest signed 32-bit number and still positive, so a check for negative
    // lengths does not catch it. Adding it to a position could overflow.
    putBE(hugePacket, 0x7FFFFFF0u, 4);
    putBE(hugePacket, COLLECTION_ID, 2);
    putBE(hugePacket, 1, 2);
    hugePacket += "\0\2tx";

    std::string shortLength;
    // Moving on by 4 would land in the middle of the same header and read its remaining bytes as
    // the start of the next packet.
    putBE(shortLength, 4, 4);
    putBE(shortLength, COLLECTION_ID, 2);
    putBE(shortLength, 0, 2);

    // kept is 1 where the first channel is whole and the damage comes after it, and 0 where that
    // channel is itself damaged or the file has none. The half header gives its size explicitly,
    // because a text made of zero bytes would otherwise count as empty.
    struct Case {
        const char *what;
        std::string bytes;
        int kept;
    } cases[] = {
        {"name longer than packet", good + packet(COLLECTION_ID, 1, nameTooLong) + end, 1},
        {"negative name length", good + packet(COLLECTION_ID, 1, negativeName) + end, 1},
        {"empty body", good + packet(COLLECTION_ID, 1) + end, 1},
        {"truncated file", good.substr(0, good.size() - 3), 0},
        {"no end packet", good, 1},
        {"nested lengths lie", lyingNested + end, 0},
        {"huge packet length", good + hugePacket, 1},
        {"length below header", good + shortLength, 1},
        {"empty file", "", 0},
        {"half header", std::string("\0\0", 2), 0},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.what);
        // Needed for the cases to be independent: a load that finds a severe error pending returns
        // -1 at once, and every case after the first would pass without being tested.
        UTgetErrorManager()->clearErrors();
        CH_Collection c(manager());
        EXPECT_EQ(load(c, k.bytes), -1);
        EXPECT_GE(UTgetErrorSeverity(), 3) << allMessages();
        EXPECT_EQ((int)c.getChannelCount(), k.kept) << allMessages();
    }
}

TEST_F(CH_CollectionTest, LoadFileChoosesTheFormByName)
{
    kvtest::ScratchDir dir;
    CH_Collection text(manager());
    std::istringstream is(readData("ch_example.chn"));
    ASSERT_EQ(text.load(is, 0, nullptr), 0);
    std::string bytes = binaryForm(text);

    // The form follows the extension of the file's own name. "a.b/noext"
    // has none: taking the text after a dot of its folder's name would read
    // a text file in binary form and fail it.
    struct Case {
        const char *name;
        bool binary;
    } cases[] = {{"x.bchn", true}, {"x.bclip", true}, {"x.chn", false},
                 {"noext", false}, {"a.b/noext", false}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        UTgetErrorManager()->clearErrors();
        std::string path = dir.file(k.name);
        // Only the name with a slash needs its folder made first; the other files go straight into
        // the scratch folder.
        if (std::strchr(k.name, '/'))
            kvtest::runCommand("mkdir -p '" + dir.file("a.b") + "'");
        // Each file holds the form that its name should lead to. If the loader chose the other
        // one, the load itself would fail, so the return value is enough to show the choice.
        ASSERT_TRUE(kvtest::writeFile(
            path, k.binary ? bytes : readData("ch_example.chn")));
        CH_Collection c(manager());
        EXPECT_EQ(c.loadFile(path.c_str()), 0) << allMessages();
        ASSERT_NE(c.getChannel("tx"), nullptr);
        EXPECT_FLOAT_EQ(c.evalChannel(c.getChannel("tx"), 0.5f), 2.5f);
    }

    // The wrong form for the name fails.
    UTgetErrorManager()->clearErrors();
    std::string path = dir.file("wrong.bchn");
    kvtest::writeFile(path, readData("ch_example.chn"));
    CH_Collection c(manager());
    // Text contents under a binary extension: the name alone decides, and the loader does not look
    // at the contents to try the other form.
    EXPECT_EQ(c.loadFile(path.c_str()), -1);

    // A missing file gives -1 and no message.
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(c.loadFile(dir.file("missing.chn").c_str()), -1);
    EXPECT_EQ(c.loadFile(nullptr), -1);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(CH_CollectionTest, StdinNames)
{
    CH_Collection text(manager());
    std::istringstream is(readData("ch_example.chn"));
    ASSERT_EQ(text.load(is, 0, nullptr), 0);
    std::string bytes = binaryForm(text);

    // The name "stdin" stands for the standard input, and an extension after it picks the form as
    // it does for a file. Without one, the text form is read.
    struct Case {
        const char *name;
        bool binary;
    } cases[] = {{"stdin", false}, {"stdin.chn", false}, {"stdin.bchn", true}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        UTgetErrorManager()->clearErrors();
        std::istringstream input(k.binary ? bytes : readData("ch_example.chn"));
        // Makes std::cin read from the string; the call returns the old buffer. That buffer has to
        // be put back before input goes out of scope at the end of the pass, or std::cin would
        // keep a pointer to a destroyed one.
        std::streambuf *saved = std::cin.rdbuf(input.rdbuf());
        CH_Collection c(manager());
        // The result is stored and checked later, so that std::cin is itself again before any
        // expectation runs.
        int result = c.loadFile(k.name);
        std::cin.rdbuf(saved);
        std::cin.clear();
        EXPECT_EQ(result, 0) << allMessages();
        EXPECT_NE(c.getChannel("tx"), nullptr);
    }
}

// Everything a load sets in a channel and its segments, one line each,
// floats as their bit patterns so that the comparison is exact.
std::string
dumpChannels(const CH_Collection &c)
{
    std::ostringstream out;
    // Gives the bits of a float as a whole number; 1.0 is printed as 3f800000. This also tells 0
    // from -0, which compare as equal when they are floats.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // Stays in force for the whole stream, so counts, kinds and flags are written in hexadecimal
    // too, not just the floats.
    out << std::hex;
    for (unsigned i = 0; i < c.getChannelCount(); i++)
    {
        const CH_Channel *ch = c.getChannelAt(i);
        out << "channel " << ch->getName().buffer() << ' ' << ch->getLeftType()
            << ' ' << ch->getRightType() << ' ' << bits(ch->getDefaultValue())
            << ' ' << bits(ch->getStart()) << ' ' << ch->getNSegments() << '\n';
        for (unsigned j = 0; j < ch->getNSegments(); j++)
        {
            const CH_Segment *s = ch->getSegment(j);
            const char *text = s->getExpressionText();
            // A missing expression is written as "(none)" and a missing time group as "-", so they
            // differ from empty texts. The format is compared byte for byte with a recorded file;
            // any change to it, even a space, calls for recording that file again.
            out << " seg " << s->getKind() << ' ' << s->getFlags() << " ["
                << (text ? text : "(none)") << "] " << bits(s->getInValue())
                << ' ' << bits(s->getOutValue()) << ' ' << bits(s->getInSlope())
                << ' ' << bits(s->getOutSlope()) << ' '
                << bits(s->getInAcceleration()) << ' '
                << bits(s->getOutAcceleration()) << ' ' << bits(s->getLength())
                << ' ' << bits(s->getStart()) << ' ' << bits(s->getEnd()) << ' '
                << bits(s->getRawStart()) << ' ' << bits(s->getRawEnd()) << " n"
                << s->getNumSamples() << " k" << s->getNumKnots() << " g"
                << (s->getInTimeGroup() ? s->getInTimeGroup()->getName() : "-")
                << ',' << (s->getOutTimeGroup() ? s->getOutTimeGroup()->getName() : "-")
                << " e" << (s->getExpression() && s->getExpression()->isUntrusted());
            for (int k = 0; k < s->getNumSamples(); k++)
                out << ' ' << bits(s->getSamples()[k]);
            out << '\n';
        }
    }
    return out.str();
}

// Loading keeps giving the channels it gave before its allocations were
// reworked: the fixtures in both forms, and texts with segments without
// an expression (they take the default of the moment), an expression given
// twice, and a default that changes between segments.
TEST_F(CH_CollectionTest, LoadedChannelsMatchTheRecordedDump)
{
    const std::string extra =
        "{\nchannel a\n{\n default = 1.5\n segment { length = 1 value = 1 2 }\n"
        " segment { length = 0.5 expr = linear() expr = cubic() }\n"
        " default = 0.1\n segment { length = 2 slope = 1 -1 }\n"
        " segment { length = 0.25 expr = \"$IV * 2\" }\n}\n"
        "channel b\n{\n lefttype = cycle righttype = slope start = 2\n"
        " segment { type = 1 length = 1 rawvals = 3 0 2 1 2 3 }\n"
        " segment { length = 1 value = 3 4 options = { iv ov } }\n}\n}\n";
    std::string dump;
    // The empty name stands for the text built above. Each of the three inputs is dumped twice,
    // loaded from text and then from the binary form made of it, so the recorded file has six
    // parts in this order.
    for (const char *file : {"ch_example.chn", "ch_mixed.chn", ""})
    {
        SCOPED_TRACE(file);
        CH_Collection text(manager());
        std::istringstream is(*file ? readData(file) : extra);
        ASSERT_EQ(text.load(is, 0, "x.chn"), 0) << allMessages();
        dump += dumpChannels(text);
        CH_Collection binary(manager());
        std::istringstream bs(binaryForm(text));
        ASSERT_EQ(binary.load(bs, 1, "x.bchn"), 0) << allMessages();
        dump += dumpChannels(binary);
    }
    const std::string golden = kvtest::sourceDir() + "/tests/ch/data/load_dump.txt";
    // With this variable set to a text that is not empty, the test writes the dump to the recorded
    // file first and then compares with what it has just written. Such a run records the present
    // behaviour and proves nothing about it.
    if (const char *record = std::getenv("KV_RECORD_CH_LOAD_DUMP"))
    {
        if (*record)
            kvtest::writeFile(golden, dump);
    }
    std::string expected;
    kvtest::readFile(golden, expected);
    EXPECT_EQ(dump, expected);
}

} // namespace
