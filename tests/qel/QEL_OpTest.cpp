#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Install.h"
#include "qel/QEL_Op.h"
#include "op/OP_Director.h"
#include "qel/QEL_State.h"
#include "qel/QEL_Types.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace qeltest;

namespace {

TEST(QEL_OpTest, ErrorMessagesCarryTheCodeText)
{
    EXPECT_EQ(QELcomposeMessage(7, nullptr, nullptr),
              "QEL: Internal error 7\n\tUnknown error code");
    EXPECT_EQ(QELcomposeMessage(0, "%s", "set@SF"), "set@SF\tUndefined op code");
    EXPECT_EQ(QELcomposeMessage(4, "Unable to load %s", "x"),
              "Unable to load x\tPath not found");
    // The message is held in 8192 bytes: a longer text is cut so that the
    // code's text still ends it.
    const std::string tail = "\tSyntax error";
    struct Long {
        size_t argLength, composed;
    } longs[] = {{8191 - tail.size(), 8191}, {8192, 8191}, {100000, 8191}, {10, 10 + tail.size()}};
    for (const Long &l : longs) {
        SCOPED_TRACE(l.argLength);
        const std::string arg(l.argLength, 'q');
        const std::string msg = QELcomposeMessage(5, "%s", arg.c_str());
        EXPECT_EQ(msg.size(), l.composed);
        EXPECT_EQ(msg.substr(msg.size() - tail.size()), tail);
        EXPECT_EQ(msg.find_first_not_of('q'), msg.size() - tail.size());
    }
    // Without a handler an error is written and counted; the process goes on.
    // Ending the process here (status 1) would let any synth whose QEL
    // program has a bad op, symbol or label close the player: the error is
    // counted instead, so the load or run in progress fails on its own.
    QEL_MessageHandler saved = QELgetErrorHandler();
    QELsetErrorHandler(nullptr);
    unsigned before = QELerrorCount();
    testing::internal::CaptureStderr();
    QELerror(5, "broken %s", "shape");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "broken shape\tSyntax error\n");
    EXPECT_EQ(QELerrorCount(), before + 1);
    QELsetErrorHandler(saved);
}

TEST(QEL_OpTest, LibrarySignaturesParseTheirMarkers)
{
    struct Case {
        const char *text;
        const char *plain;
        std::vector<int> refs; // with the end value; empty when invalid
        std::vector<int> sizes;
        const char *message;
        int args; // letters read, the bad ones included
        int messages; // one per offending character
    };
    const Case cases[] = {
        {"fold@&VV", "fold@VV", {0, QEL_REFLIST_END}, {12, 12}, "", 2, 0},
        {"fold@V*V", "fold@VV", {-2, QEL_REFLIST_END}, {12, 12}, "", 2, 0},
        {"f@FIS34P", "f@FIS34P", {QEL_REFLIST_END}, {4, 4, 0, 36, 64, 16}, "", 6, 0},
        {"fold@V&", "fold@V", {}, {}, "Invalid reference specification in fold@V&", 1, 1},
        {"fold@VX", "fold@VX", {}, {}, "Invalid mnemonic in signature of fold@VX", 2, 1},
        // Each bad letter is reported and still counts as an argument; a
        // marker before a bad letter is reported once, as a reference.
        {"fold@XVY", "fold@XVY", {}, {}, "Invalid mnemonic in signature of fold@XVY", 3, 2},
        {"fold@&XV", "fold@XV", {}, {}, "Invalid reference specification in fold@&XV", 2, 1},
        {"fold", "", {}, {}, "Invalid signature specification -- missing @ in fold", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Made with mask 0 the definition is not listed; parsed here with
        // the mask it would carry.
        QEL_OpDefinition def(c.text, nullptr, 0);
        def.contextMask = QEL_CTX_SOP;
        testing::internal::CaptureStderr();
        QEL_OpSignature s2(def, nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s2.args, c.args);
        size_t reports = 0;
        for (size_t at = err.find("QEL_Op Error: "); at != std::string::npos;
             at = err.find("QEL_Op Error: ", at + 1))
            reports++;
        EXPECT_EQ(reports, size_t(c.messages)) << err;
        if (*c.message) {
            EXPECT_NE(err.find(std::string("QEL_Op Error: ") + c.message), std::string::npos)
                << err;
            EXPECT_EQ(s2.valid, 0);
            EXPECT_TRUE(s2.refList.empty());
            EXPECT_TRUE(s2.sizes.empty());
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_EQ(s2.plain, c.plain);
        EXPECT_EQ(s2.refList, c.refs);
        EXPECT_EQ(s2.sizes, c.sizes);
        EXPECT_EQ(s2.source, "<unknown>");
    }
}

TEST(QEL_OpTest, RegisteringATextAgainReplacesTheOpInPlace)
{
    std::unique_ptr<QEL_Context> ctx(newTestContext());
    QEL_Op *old = ctx->findOp("set@FF");
    ASSERT_TRUE(old);
    int index = old->getIndex();
    int count = ctx->getNumOps();
    QEL_Op *fresh = new QEL_Op(*ctx, 2, "set@FF", setOp<float>);
    EXPECT_EQ(ctx->findOp("set@FF"), fresh);
    EXPECT_EQ(fresh->getIndex(), index);
    EXPECT_EQ(ctx->getOp(index), fresh);
    EXPECT_EQ(ctx->getNumOps(), count);
    // A count that differs from the letters is reported; -1 is not checked.
    testing::internal::CaptureStderr();
    new QEL_Op(*ctx, 3, "set@FF", setOp<float>);
    new QEL_Op(*ctx, -1, "set@FF", setOp<float>);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Please check: set@FF for arguments\n");
}

TEST(QEL_OpTest, SharedStringsAreCounted)
{
    int before = QELstringCount();
    const char *a = QELstringAdd("shared text");
    const char *b = QELstringAdd("shared text");
    EXPECT_EQ(a, b);
    EXPECT_EQ(QELstringCount(), before + 1);
    QELstringFree(a);
    EXPECT_EQ(QELstringCount(), before + 1);
    std::string copy = b; // b's text goes with its last reference
    QELstringFree(b);
    EXPECT_EQ(QELstringCount(), before);
    testing::internal::CaptureStderr();
    QELstringFree(copy.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Internal QEL Error: Can't find string 'shared text'\n");
    EXPECT_EQ(QELstringAdd(nullptr), QELstringAdd(""));
    QELstringFree(QELstringAdd(nullptr));
    QELstringFree(QELstringAdd(nullptr));
}

TEST(QEL_OpTest, SignatureTexts)
{
    const int types[] = {QEL_TYPE_VECTOR, QEL_TYPE_FLOAT, QEL_TYPE_FLOAT, 0};
    const int storages[] = {QEL_STORE_VARIABLE, QEL_STORE_CONST, QEL_STORE_UNIFORM};
    std::string q = QELmangleSignature("mix", types, storages);
    EXPECT_EQ(q, "mix@vVcFuF");
    EXPECT_EQ(QELprettySignature(q.c_str()), "mix(varying vector, const float, uniform float");
}

} // namespace

namespace {

// The library signatures and the listed family context are process-wide:
// the test gives back what it adds, so that it finds the same table when
// repeated or run after others.
struct LibraryDefinitionsGuard
{
    const size_t before = QELstate().signatures.size();
    ~LibraryDefinitionsGuard()
    {
        QELregisterFamilyContext('s', nullptr);
        QELstate().signatures.resize(before);
    }
};

TEST(QEL_InstallTest, ProjectCommandsListLibraryOpsAndContexts)
{
    QELinstall();
    const LibraryDefinitionsGuard guard;
    std::vector<OP_QelInstructionInfo> listed;
    OPgetProjectInfoHooks().qelInstructions(listed);
    QEL_OpDefinition def("blur@&VF", nullptr, QEL_CTX_SOP | QEL_CTX_COP, nullptr, nullptr, 2);
    QEL_OpDefinition mix("mix@F&VS", nullptr, QEL_CTX_CHOP, nullptr, nullptr, 3);
    std::vector<OP_QelInstructionInfo> ops;
    OPgetProjectInfoHooks().qelInstructions(ops);
    ASSERT_EQ(ops.size(), listed.size() + 2);
    // Every signature letter is an argument, in order (0 int, 1 float,
    // 2 vector, 4 string), and the "&" marks the one the op writes.
    const struct {
        const char *name;
        std::vector<int> types;
        std::vector<bool> written;
        unsigned contexts;
    } want[] = {{"blur", {2, 1}, {true, false}, unsigned(QEL_CTX_SOP | QEL_CTX_COP)},
                {"mix", {1, 2, 4}, {false, true, false}, unsigned(QEL_CTX_CHOP)}};
    for (size_t k = 0; k < 2; k++) {
        const OP_QelInstructionInfo &op = ops[listed.size() + k];
        SCOPED_TRACE(want[k].name);
        EXPECT_EQ(op.name, want[k].name);
        EXPECT_EQ(op.argTypes, want[k].types);
        EXPECT_EQ(op.argWritten, want[k].written);
        EXPECT_EQ(op.contextFlags, want[k].contexts);
    }
    EXPECT_EQ(QELgetOpDefinitionContextMask(int(guard.before)), QEL_CTX_SOP | QEL_CTX_COP);
    // A context made after the definition offers it as a library op.
    std::unique_ptr<QEL_Context> ctx(newTestContext("Sop"));
    QEL_Op *op = ctx->findOp("blur@VF");
    ASSERT_TRUE(op);
    EXPECT_EQ(op->getOptClass(), QEL_OPT_ORDINARY);
    std::unique_ptr<QEL_Context> chop(newTestContext("Chop"));
    EXPECT_FALSE(chop->findOp("blur@VF"));
    QELregisterFamilyContext('s', ctx.get());
    std::ostringstream os;
    OPgetProjectInfoHooks().qelContextInfo('s', os);
    EXPECT_NE(os.str().find("    blur@VF\n"), std::string::npos) << os.str();
}

} // namespace
