// A long chain of real operators whose bottom input is missing: every node
// fails, and the chain fails with work that grows with its length, not its
// square (one long chain in a synth would otherwise stall the player).
// The work is counted: cooks, and reads of the message files that each
// reported error formats its text from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cop/COP_Node.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "tests/cop/CopTestFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Resource.h"

namespace {

using coptest::CopFixture;

// The archive as the resource source, as start-up installs it, counting
// the files opened.
long theResourceOpens = 0;

std::istream *countedOpen(const char *name, void *&token)
{
    theResourceOpens++;
    VFS_Archive *archive = vfsGetArchive(1);
    if (!archive)
        return nullptr;
    VFS_Entry *entry = nullptr;
    std::istream *is = archive->openStream(name, &entry, VFS_TYPE_RESOURCE, 0);
    token = entry;
    return is;
}

void countedClose(std::istream *stream, void *token)
{
    if (VFS_Archive *archive = vfsGetArchive(1))
        archive->closeStream(stream, static_cast<VFS_Entry *>(token));
}

class COP_ErrorChainTest : public CopFixture {
protected:
    // N operators cycling through types, each wired to the one before;
    // the first has no input.
    std::vector<COP_Node *> chain(int n)
    {
        static const char *const types[] = {"bright", "blur", "gamma", "hsv",
                                            "sharpen", "mono"};
        std::vector<COP_Node *> nodes;
        for (int i = 0; i < n; i++) {
            auto *node = add<COP_Node>(types[i % 6], nullptr);
            if (!node)
                return {};
            if (!nodes.empty())
                node->setInput(0, nodes.back());
            nodes.push_back(node);
        }
        return nodes;
    }
    static long cooks(const std::vector<COP_Node *> &nodes)
    {
        long sum = 0;
        for (COP_Node *n : nodes)
            sum += n->getCookCount();
        return sum;
    }
    static std::string messages(COP_Node *node)
    {
        UT_String text;
        node->getErrorManager().getErrorMessages(text, 0, 1);
        return text.buffer() ? text.buffer() : "";
    }
};

TEST_F(COP_ErrorChainTest, MissingBottomInputFailsALongChainInLinearWork)
{
    const int N = 2000;
    // The work is bounded by the counts below; the frame's seconds, which a
    // loaded machine stretches, are given room (and restored after).
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t evaluations = frame.getEvaluationLimit();
    const double seconds = frame.getSecondsLimit();
    frame.setLimits(evaluations, 30 * seconds);
    struct Restore {
        UT_FrameBudget &frame;
        int64_t evaluations;
        double seconds;
        ~Restore() { frame.setLimits(evaluations, seconds); }
    } restore{frame, evaluations, seconds};
    UTsetResourceSource(countedOpen, countedClose);
    std::vector<COP_Node *> nodes = chain(N);
    ASSERT_EQ(nodes.size(), size_t(N));
    COP_Node *top = nodes.back();
    struct Case {
        int frame, w, h;
    };
    const Case cases[] = {{1, 16, 16}, {2, 16, 16}, {2, 8, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " " << c.w << "x" << c.h);
        const long cooked = cooks(nodes), opened = theResourceOpens;
        // Each cook is a frame of its own, as the player's are: the cooks
        // of one test do not add up against one frame's seconds.
        CH_Manager::getCurrent()->getCookBudget().start(0.0);
        OP_Context ctx = request(c.frame, c.w, c.h);
        EXPECT_EQ(cookImage(top, ctx), nullptr);
        // Each node cooks and reports once or twice, where the failures
        // cooked again from every node above gave N * N / 2.
        EXPECT_LE(cooks(nodes) - cooked, 2L * N);
        EXPECT_LE(theResourceOpens - opened, 4L * N);
        // The messages are those each node reports on its own.
        EXPECT_EQ(messages(top), "  Error: Cook error in input: " +
                                     std::string(nodes[N - 2]->getName().buffer()));
        EXPECT_NE(messages(nodes.front()).find("Not enough sources specified"),
                  std::string::npos);
        EXPECT_EQ(messages(nodes[1]), "  Error: Cook error in input: " +
                                          std::string(nodes[0]->getName().buffer()));
    }
    // A failure is not remembered past the cook that met it: given an
    // input, the same chain cooks.
    auto *color = add<COP_Node>("color", "source");
    ASSERT_NE(color, nullptr);
    nodes.front()->setInput(0, color);
    CH_Manager::getCurrent()->getCookBudget().start(0.0);
    OP_Context ctx = request(2, 8, 4);
    IMG_Raster *img = cookImage(top, ctx);
    ASSERT_NE(img, nullptr) << messages(top);
    EXPECT_EQ(img->getXres(), 8);
    EXPECT_LT(top->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

} // namespace
