// A QEL node over points whose input does not cook again: once warm, a
// recook makes no heap call, whatever the points it runs over and whether
// another node holds its program too (the node keeps its loaded program
// while the command and the input's attributes stay).
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvAllocCounter.h"
#include "tests/support/KvTestSupport.h"

namespace {

using soptest::TestGeo;

class SOP_QelAllocTest : public soptest::SopFixture {
protected:
    // The heap calls of each of the recooks 3 to 5 of a new "qel" node
    // pushing the points of a new input of count points along their
    // normals, with the program of the file name; the requests carry
    // access when given.
    std::vector<long> warmCalls(int count, const char *name,
                                const VFS_Access *access = nullptr)
    {
        const std::string push = dir.file(name);
        EXPECT_TRUE(kvtest::writeFile(push + ".qel",
                                      "_decl amp float parm 0\n_decl d vector local\n"
                                      "set d N\nmul d amp\nadd P d\nset N N\n"));
        TestGeo *g = geo(count);
        g->onCook = [](TestGeo &t) { t.getOutputDetail()->addNormalAttribute(GEO_POINT_DICT); };
        SOP_Node *q = make("qel");
        q->setInput(0, g);
        const std::string script = push + " amp 0.5";
        q->setString(UT_String(script.c_str()), "script", 0, 0.0f);
        std::vector<long> calls;
        OP_Context request = ctx;
        request.access = access;
        for (int cook = 0; cook < 6; cook++) {
            q->opChanged(OP_PARM_CHANGED, 0);
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = cook >= 3;
            GU_Detail *d = q->getCookedGeo(request);
            kvtest::allocationCounting = false;
            EXPECT_NE(d, nullptr) << errors(q);
            if (cook >= 3)
                calls.push_back(long(kvtest::allocationCount));
        }
        EXPECT_EQ(g->cooks, 1);
        return calls;
    }
    kvtest::ScratchDir dir;
};

TEST_F(SOP_QelAllocTest, WarmRecooksMakeNoHeapCall)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    // Each of the first two nodes is alone with its program; the third
    // runs the first one's program while that node still holds it.
    const std::vector<long> alone = warmCalls(300, "pushA");
    const std::vector<long> many = warmCalls(3000, "pushB");
    const std::vector<long> shared = warmCalls(300, "pushA");
    // A request naming its access, with a scratch folder path too long to
    // be copied without the heap: the kept program is matched against it
    // in place.
    VFS_Access named = VFS_Access::trusted();
    named.scratchDir = "/scratch/" + std::string(200, 's');
    const std::vector<long> withAccess = warmCalls(300, "pushC", &named);
    const std::vector<long> none(3, 0);
    EXPECT_EQ(alone, none);
    EXPECT_EQ(many, none);
    EXPECT_EQ(shared, none);
    EXPECT_EQ(withAccess, none);
}

} // namespace
