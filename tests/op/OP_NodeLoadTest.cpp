// Reading the stored entries of a node.
#include "tests/op/OpTestFamily.h"

#include <sstream>

#include "ch/CH_Channel.h"
#include "math/UT_Ramp.h"
#include "op/OP_Input.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Error.h"

using namespace optest;

class OP_NodeLoadTest : public OpFixture {
public:
    static std::string be32(uint32_t v)
    {
        std::string s(4, '\0');
        for (int i = 0; i < 4; i++)
            s[i] = (char)(v >> (24 - 8 * i));
        return s;
    }
    static std::string packet(short code, const std::string &body,
                              short cls = 1)
    {
        std::string h = be32((uint32_t)(8 + body.size()));
        h += (char)(cls >> 8);
        h += (char)cls;
        h += (char)(code >> 8);
        h += (char)code;
        return h + body;
    }
};

TEST_F(OP_NodeLoadTest, TextIntrinsics)
{
    TestNode *n = make("const", "n");
    std::istringstream in(
        "comment \"say \\\"hi\\\"\" position 1.5 -2 cachesize 2\n"
        "flags = display on\ninputs { }\nscale 2.0\n"
        "override {\n/obj/x\n}\nend\n");
    EXPECT_LT(n->loadEntry(in, 0, "def", -1, "obj/n.def"), 2);
    EXPECT_STREQ(n->getComment().buffer(), "say \"hi\"");
    EXPECT_FLOAT_EQ(n->getX(), 1.5f);
    EXPECT_FLOAT_EQ(n->getY(), -2.0f);
    EXPECT_EQ(n->getCacheSize(), 2);
    EXPECT_EQ(n->getMainCache().getMaximum(), 2);
    EXPECT_EQ(n->getDisplay(), 1);
    EXPECT_STREQ(n->getPendingOverrides(), "/obj/x ");
}

TEST_F(OP_NodeLoadTest, TextErrors)
{
    struct Case {
        const char *body;
        const char *family;
        int code;
        const char *arg;
    } cases[] = {{"viewres -1 end\n", "OP", 13, "viewres: (obj/n.def)"},
                 {"position 1.5 end\n", "Common", 5,
                  "operator: load position (y) obj/n.def"},
                 // y is not read once x has failed.
                 {"position end 2\n", "Common", 5,
                  "operator: load position (x) obj/n.def"},
                 {"comment x\n", "Common", 6, nullptr},
                 {"override", "Common", 6, "OP Override load obj/n.def"},
                 // A block that does not open with a brace: missing "{",
                 // then the label.
                 {"override /obj/x } end\n", "Common", 11, "{"},
                 {"override /obj/x } end\n", "Common", 14, "OP Override load"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.body);
        TestNode *n = make("const");
        UTgetErrorManager()->clearErrors();
        std::istringstream in(k.body);
        EXPECT_GE(n->loadEntry(in, 0, "def", -1, "obj/n.def"), 2);
        int at = n->getErrorManager().findError(k.family, k.code);
        ASSERT_GE(at, 0);
        if (k.arg) {
            EXPECT_STREQ(n->getErrorManager().getError(at)->getArgument(),
                         k.arg);
        }
    }
}

// Packets read as their lengths say could run past the entry into the
// next archive member and take its bytes as this node's: reading stops at
// the entry's end, and the bytes after it are left to their member.
TEST_F(OP_NodeLoadTest, BinaryIntrinsicsAreBoundedByTheEntry)
{
    TestNode *n = make("add", "n");
    std::string body = packet(2, be32(2)) + packet(3, std::string("\0\2hi", 4)) +
                       packet(7, be32(0)) + packet(0, "") +
                       packet(4, std::string("d\1E", 3)) +
                       packet(9, "xx") + packet(1, "", 5);
    std::string after = "trailing member bytes";
    std::istringstream in(body + after);
    n->loadEntry(in, 0, "bdef", (long long)body.size(), "obj/n.bdef");
    EXPECT_EQ(n->getCacheSize(), 2);
    EXPECT_EQ(n->getMainCache().getMaximum(), 1);  // the field only
    EXPECT_STREQ(n->getComment().buffer(), "hi");
    EXPECT_EQ(n->getDisplay(), 1);
    EXPECT_GE(n->getErrorManager().findError("OP", 12), 0);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, after);

    struct Case {
        std::string bytes;
    } bad[] = {{std::string("\0\0\0\4\0\1\0\1", 8)},          // length < 8
               {std::string("\0\0\1\0\0\1\0\1abc", 11)},     // beyond the entry
               {std::string("\0\0", 2)}};                    // short header
    for (const Case &k : bad) {
        TestNode *m = make("const");
        std::istringstream b(k.bytes);
        EXPECT_GE(m->loadEntry(b, 1, "bdef", (long long)k.bytes.size(), "m"), 3);
    }
}

TEST_F(OP_NodeLoadTest, InputsPacketAndEntries)
{
    TestNode *n = make("add", "n");
    std::string input = be32(0) + std::string("\0\4geo1", 6) + be32(0xFFFFFFFF);
    std::string body = packet(5, input);
    std::istringstream in(body);
    n->loadEntry(in, 1, "bdef", (long long)body.size(), "n.bdef");
    ASSERT_EQ(n->nInputs(), 1);
    EXPECT_STREQ(n->getInputObject(0, 0)->getPath(), "/obj/geo1");

    UTgetErrorManager()->clearErrors();
    std::istringstream other("x");
    EXPECT_EQ(n->loadEntry(other, 0, "weird", 1, "n.weird"), 2);
    int at = n->getErrorManager().findError("Common", 15);
    ASSERT_GE(at, 0);
    EXPECT_STREQ(n->getErrorManager().getError(at)->getArgument(), "n.weird");
    // Without a member name the entry's name is reported.
    n->getErrorManager().clearErrors();
    std::istringstream unnamed("x");
    n->loadEntry(unnamed, 0, "weird", 1, nullptr);
    at = n->getErrorManager().findError("Common", 15);
    ASSERT_GE(at, 0);
    EXPECT_STREQ(n->getErrorManager().getError(at)->getArgument(), "weird");

    net->findOrCreateGroup("g1");
    std::istringstream grp("2 g1 g9");
    n->loadEntry(grp, 0, "grp", -1, "n.grp");
    EXPECT_TRUE(net->findGroup("g1")->contains(n));
    EXPECT_EQ(net->findGroup("g9"), nullptr);  // passed over, not made
    // The binary form: a big-endian count, then names with 16-bit lengths;
    // the caller's flag does not choose the form.
    net->findOrCreateGroup("g2");
    const std::string bgrp =
        be32(2) + std::string("\0\2g9", 4) + std::string("\0\2g2", 4);
    std::istringstream bg(bgrp);
    n->getErrorManager().clearErrors();
    EXPECT_LT(n->loadEntry(bg, 0, "bgrp", (long long)bgrp.size(), "n.bgrp"), 2);
    EXPECT_TRUE(net->findGroup("g2")->contains(n));
    EXPECT_EQ(net->findGroup("g9"), nullptr);
    std::istringstream rmp("1 0 1 1 1 1");
    n->loadEntry(rmp, 0, "rmp", -1, "n.rmp");
    std::string rest;
    std::getline(rmp, rest);
    EXPECT_EQ(rest, "1 0 1 1 1 1");  // no ramp: left unread
}

TEST_F(OP_NodeLoadTest, ParmsAndChannelEntries)
{
    TestNode *n = make("const", "n");
    std::istringstream parm("{\n    value\t( 4 )\n    label\t( \"abc\" )\n}\n");
    EXPECT_LT(n->loadEntry(parm, 0, "parm", -1, "n.parm"), 2);
    EXPECT_FLOAT_EQ(n->evalFloat("value", 0, 0.0f), 4.0f);

    // A channel entry loads the node's channels, marks every one of them
    // as not bound (bit 3 of its flags) and binds the parameters to them
    // again, which clears the mark of each channel a parameter takes: the
    // parameter then answers its channel, a stray channel stays marked.
    std::istringstream chn("{\n    channel value\n    {\n        default = 7\n    }\n"
                           "    channel stray\n    {\n        default = 1\n    }\n}\n");
    EXPECT_LT(n->loadEntry(chn, 1, "chn", -1, "n.chn"), 2);
    CH_Channel *bound = n->getChannel("value");
    CH_Channel *stray = n->getChannel("stray");
    ASSERT_NE(bound, nullptr);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(bound->getFlags() & 0x08, 0);
    EXPECT_EQ(stray->getFlags() & 0x08, 0x08);
    EXPECT_FLOAT_EQ(n->evalFloat("value", 0, 0.0f), 7.0f);
}

namespace {
// A node that keeps a colour ramp.
class RampNode : public TestNode {
public:
    using TestNode::TestNode;
    UT_Ramp *getRamp() override { return &ramp; }
    UT_Ramp ramp;
};
} // namespace

TEST_F(OP_NodeLoadTest, ColourRamps)
{
    TestNode *plain = make("const", "plain");
    static OP_OperatorType type("ramp", "Ramp", makeTestNode,
                                constTemplates(), 0, 0);
    RampNode *r = new RampNode(net, "r", &type);
    net->addNode(r);
    struct Case {
        const char *entry, *body;
        int keys, severity;
    } cases[] = {
        {"rmp", "2\n0 1 0 0 1\n1 0 0 1 1\n", 2, 0},
        {"brmp", "1 0.5 0.25 0.5 0.75 1\n", 1, 0},
        {"rmp", "0\n", 0, 0},
        // A count beyond the body ends at the missing key, with an error.
        {"rmp", "1000000000\n0 1 1 1 1\n", 1, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.body);
        r->getErrorManager().clearErrors();
        std::string body = k.body;
        std::istringstream in(body + "next member");
        int sev = r->loadEntry(in, 0, k.entry, (long long)body.size(),
                               "net/r.rmp");
        EXPECT_EQ(sev >= 3 ? 3 : 0, k.severity);
        EXPECT_EQ(r->ramp.getNodeCount(), k.keys);
        // Nothing past the entry's body is read.
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "next member");
    }
    ASSERT_NE(r->ramp.getKeys(), nullptr);
    EXPECT_FLOAT_EQ(r->ramp.getKeys()[0].pos, 0.0f);
    EXPECT_FLOAT_EQ(r->ramp.getKeys()[0].rgba[1], 1.0f);
    // A node without a ramp leaves the body unread and says nothing.
    std::istringstream in("2\n0 1 0 0 1\n");
    EXPECT_EQ(plain->loadEntry(in, 0, "rmp", 12, "net/plain.rmp"), 0);
    EXPECT_EQ(in.tellg(), 0);
}

namespace {
// A node that counts the requests made of it with the override bit set and
// can report an error from such a request.
class OverrideTarget : public TestNode {
public:
    using TestNode::TestNode;
    void *getCookedData(OP_Context &ctx) override
    {
        if (ctx.flags & OP_CONTEXT_OVERRIDE) {
            ++overrideRequests;
            lastTime = ctx.time;
            if (fails)
                UTaddError("OP", 2);
        }
        return nullptr;
    }
    int overrideRequests = 0;
    float lastTime = -1;
    bool fails = false;
};
} // namespace

// The override block of a node's definition is kept as text and applied
// at the node's next cook: every path that names a node is asked for its
// cooked data with the override bit, in order, until one reports an error.
TEST_F(OP_NodeLoadTest, PendingOverridesAreAppliedAtTheNextCook)
{
    static OP_OperatorType type("target", "Target", makeTestNode,
                                constTemplates(), 0, 0);
    auto add = [&](const char *name) {
        auto *t = new OverrideTarget(net, name, &type);
        net->addNode(t);
        return t;
    };
    OverrideTarget *a = add("a"), *bad = add("bad"), *b = add("b");
    bad->fails = true;
    TestNode *n = make("const", "n");
    std::istringstream in("override {\n/obj/a\n/obj/missing\n/obj/bad\n"
                          "/obj/b\n}\nend\n");
    EXPECT_LT(n->loadEntry(in, 0, "def", -1, "obj/n.def"), 2);
    EXPECT_STREQ(n->getPendingOverrides(), "/obj/a /obj/missing /obj/bad /obj/b ");
    EXPECT_EQ(a->overrideRequests, 0);  // nothing is applied while loading

    OP_Context ctx(2.5f);
    n->cook(ctx);
    EXPECT_EQ(a->overrideRequests, 1);
    EXPECT_FLOAT_EQ(a->lastTime, 2.5f);
    EXPECT_EQ(bad->overrideRequests, 1);
    EXPECT_GE(bad->getErrorManager().findError("OP", 2), 0);  // moved into it
    EXPECT_EQ(b->overrideRequests, 0);  // after the failing node: not asked
    EXPECT_STREQ(n->getPendingOverrides(), "");  // consumed

    // Applied by hand, the answer is the highest severity seen.
    std::istringstream again("override { /obj/a /obj/bad } end");
    n->loadEntry(again, 0, "def", -1, "obj/n.def");
    EXPECT_GE(n->applyPendingOverrides(ctx), 3);

    // A text of more than 1023 words names no node at all.
    std::string many = "override {";
    for (int i = 0; i < 1024; i++)
        many += " /obj/a";
    std::istringstream tooMany(many + " } end");
    n->loadEntry(tooMany, 0, "def", -1, "obj/n.def");
    int before = a->overrideRequests;
    EXPECT_EQ(n->applyPendingOverrides(ctx), 0);
    EXPECT_EQ(a->overrideRequests, before);
    EXPECT_STREQ(n->getPendingOverrides(), "");
}
