// Surface cooks stop at the interrupt their request carries: the geometry
// algorithms a cook reaches open their operations on the context's
// interrupt, never on the process's, and a cook whose interrupt is raised
// there ends with the interrupted warning instead of running on.
#include "sop/SOP_Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "op/OP_Error.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_OperatorType.h"
#include "sop/op/OP_GroupParser.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

using soptest::SopFixture;
using soptest::TestGeo;

// The operations opened on an interrupt, cook brackets left out.
std::vector<std::string> &ctxiLabels()
{
    static std::vector<std::string> labels;
    return labels;
}

bool ctxiIsCookLabel(const char *label)
{
    return label && std::strncmp(label, "Cooking OP", 10) == 0;
}

// The operation whose start raises the request's interrupt.
const char *&ctxiTarget()
{
    static const char *target = nullptr;
    return target;
}

// The request's interrupt: records what is opened inside the cook and is
// raised when the algorithm under test opens its operation.
void ctxiRaise(UT_Interrupt *me, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH && !ctxiIsCookLabel(label)) {
        ctxiLabels().push_back(label ? label : "");
        if (label && ctxiTarget() && std::strcmp(label, ctxiTarget()) == 0)
            me->interrupt(0);
    }
}

// The process's interrupt: counts what is opened on it.
int &ctxiProcessOps()
{
    static int count = 0;
    return count;
}

void ctxiCountProcess(UT_Interrupt *, int code, const char *label)
{
    if ((code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START) && !ctxiIsCookLabel(label))
        ctxiProcessOps()++;
}

class SOP_ContextInterruptTest : public SopFixture {
protected:
    void TearDown() override
    {
        UTgetInterrupt()->setCallback(nullptr);
        UTgetInterrupt()->setEnabled(0, 0);
        SopFixture::TearDown();
    }
};

struct CtxiCase {
    const char *type;
    bool hasInput;
    // The operation the algorithm opens (and that the raised interrupt
    // refuses).
    const char *label;
    void (*setUp)(SOP_Node *);
    // The input's operator type and settings (null: a six-sided polygon of
    // the test family).
    const char *inputType = nullptr;
    void (*setUpInput)(SOP_Node *) = nullptr;
};

// A small open mesh grid, the surface operators' input.
void ctxiMeshGrid(SOP_Node *n)
{
    n->setInt("type", 1, 0, 0);
    n->setInt("rows", 6, 0, 0);
    n->setInt("cols", 6, 0, 0);
}

TEST_F(SOP_ContextInterruptTest, RaisedRequestInterruptStopsTheAlgorithm)
{
    const CtxiCase cases[] = {
        {"box", false, "Calculating Divisions",
         [](SOP_Node *n) { n->setInt("dodivs", 1, 0, 0); }},
        {"hole", true, "Building bridges", [](SOP_Node *) {}},
        {"texture", true, "Applying Texture", [](SOP_Node *) {}},
        {"fractal", true, "Fractalizing Geometry", [](SOP_Node *) {}},
        {"clip", true, "Clip", [](SOP_Node *n) { n->setInt("clipop", 0, 0, 0); }},
        {"copy", true, "Copying Geometry", [](SOP_Node *) {}},
        // Refused at its start: the scope opened is closed all the same.
        {"convert", true, "Converting", [](SOP_Node *) {}},
        {"cache", true, "Loading Cache", [](SOP_Node *) {}},
        {"facet", true, "Computing normals", [](SOP_Node *n) { n->setInt("prenml", 1, 0, 0); }},
        // The normals the point variables read, made for an input without.
        {"point", true, "Computing normals", [](SOP_Node *n) { n->setInt("donml", 1, 0, 0); }},
        // Point fusing (the facet operator's slow consolidation).
        {"facet", true, "Consolidating", [](SOP_Node *n) { n->setInt("cons", 1, 0, 0); }},
        // The fast point fusing names its scope as the fast normals do.
        {"facet", true, "Consolidating normals",
         [](SOP_Node *n) { n->setInt("cons", 2, 0, 0); }},
        // The keyed sorts (point proximity) and the reversal.
        {"sort", true, "Sorting", [](SOP_Node *n) { n->setInt("ptsort", 8, 0, 0); }},
        {"sort", true, "Sorting", [](SOP_Node *n) { n->setInt("ptsort", 5, 0, 0); }},
        // A mesh grid of 50 rows or more polls while it makes its points.
        {"grid", false, "Building Mesh",
         [](SOP_Node *n) {
             n->setInt("type", 1, 0, 0);
             n->setInt("rows", 60, 0, 0);
         }},
        // Surface fitting: the approximation and the interpolation.
        {"fit", true, "Approximating NURB Surface",
         [](SOP_Node *n) { n->setInt("method", 0, 0, 0); }, "grid", ctxiMeshGrid},
        {"fit", true, "Interpolating NURB Surface",
         [](SOP_Node *n) { n->setInt("method", 1, 0, 0); }, "grid", ctxiMeshGrid},
        // The group builder's number rule.
        {"group", true, "Generating Group",
         [](SOP_Node *n) {
             n->setInt("enable", 1, 0, 0);
             n->setString(UT_String("g"), "crname", 0, 0);
             n->setString(UT_String("0 1 2"), "pattern", 0, 0);
         }},
    };
    for (const CtxiCase &c : cases) {
        SCOPED_TRACE(std::string(c.type) + ": " + c.label + " (case " +
                     std::to_string(&c - cases) + ")");
        SOP_Node *sop = make(c.type);
        ASSERT_NE(sop, nullptr);
        c.setUp(sop);
        if (c.hasInput) {
            SOP_Node *in = c.inputType ? make(c.inputType) : geo(6);
            ASSERT_NE(in, nullptr);
            if (c.setUpInput)
                c.setUpInput(in);
            sop->setInput(0, in);
            // The input is cooked (and cached) first: only the operator
            // under test cooks under the raised interrupt.
            OP_Context plain(0.0f);
            ASSERT_NE(in->getCookedGeo(plain), nullptr);
        }

        // The process's interrupt is watched: nothing of the cook may open
        // an operation there.
        UTgetInterrupt()->setEnabled(1, 0);
        UTgetInterrupt()->setCallback(ctxiCountProcess);
        ctxiProcessOps() = 0;

        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(ctxiRaise);
        ctxiLabels().clear();
        ctxiTarget() = c.label;
        OP_Context request(0.0f);
        request.interrupt = &own;
        sop->getCookedGeo(request);

        UTgetInterrupt()->setCallback(nullptr);
        UTgetInterrupt()->setEnabled(0, 0);

        EXPECT_NE(std::find(ctxiLabels().begin(), ctxiLabels().end(), c.label),
                  ctxiLabels().end())
            << "operations opened on the request's interrupt: " << ctxiLabels().size();
        EXPECT_EQ(ctxiProcessOps(), 0);
        EXPECT_GE(sop->getErrorManager().findError("OP", OP_ERR_INTERRUPTED), 0)
            << errors(sop);
        EXPECT_TRUE(sop->flags().word & OP_FLAG_INTERRUPTED);
        EXPECT_EQ(own.getDepth(), 0);
    }
}

// Everything opened on the process's interrupt, cook brackets included: a
// nested cook made from the time alone opens its bracket there.
int &ctxiProcessAll()
{
    static int count = 0;
    return count;
}

void ctxiCountProcessAll(UT_Interrupt *, int code, const char *)
{
    if (code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START)
        ctxiProcessAll()++;
}

// What the input's cook was asked with, once per cook.
struct CtxiSeen {
    float time;
    UT_Interrupt *interrupt;
    const VFS_Access *access;
    VFS_Trust trust;
};

// Operators that cook their input at times other than their own: the
// input's cooks at those times carry the caller's interrupt and data
// access, and nothing of them opens on the process's interrupt.
TEST_F(SOP_ContextInterruptTest, InputCookedAtOtherTimesKeepsTheCallersRequest)
{
    struct Case {
        const char *what;
        void (*setUp)(SOP_Node *);
    };
    const Case cases[] = {
        // Samples of earlier frames, joined into a mesh.
        {"trail as mesh",
         [](SOP_Node *n) {
             n->setInt("result", 1, 0, 0);
             n->setInt("length", 4, 0, 0);
             n->setFloat("inc", 1.0f, 0, 0);
         }},
        // The velocity reads the sample one increment back.
        {"trail velocity",
         [](SOP_Node *n) {
             n->setInt("result", 3, 0, 0);
             n->setFloat("inc", 2.0f, 0, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *sop = make("trail");
        ASSERT_NE(sop, nullptr);
        c.setUp(sop);
        TestGeo *in = geo(5);
        sop->setInput(0, in);
        std::vector<CtxiSeen> seen;
        in->onCook = [&seen](TestGeo &g) {
            const OP_Context *cook = g.getCookContext();
            ASSERT_NE(cook, nullptr);
            seen.push_back({cook->time, cook->interrupt, cook->access, cook->dataAccess().trust});
        };

        UTgetInterrupt()->setEnabled(1, 0);
        UTgetInterrupt()->setCallback(ctxiCountProcessAll);
        ctxiProcessAll() = 0;

        UT_Interrupt own;
        own.setEnabled(1, 0);
        const VFS_Access synth = VFS_Access::synth();
        const float t = 2.0f;
        OP_Context request(t);
        request.interrupt = &own;
        request.access = &synth;
        ASSERT_NE(sop->getCookedGeo(request), nullptr) << errors(sop);

        UTgetInterrupt()->setCallback(nullptr);
        UTgetInterrupt()->setEnabled(0, 0);

        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [t](const CtxiSeen &s) {
            return std::fabs(s.time - t) > 1e-4f;
        })) << "the input cooked only at the request's time (" << seen.size() << " cooks)";
        for (const CtxiSeen &s : seen) {
            SCOPED_TRACE("input cooked at " + std::to_string(s.time));
            EXPECT_EQ(s.interrupt, &own);
            EXPECT_EQ(s.access, &synth);
            EXPECT_EQ(s.trust, VFS_Trust::SYNTH);
        }
        EXPECT_EQ(ctxiProcessAll(), 0);
        EXPECT_EQ(own.getDepth(), 0);
    }
}

// The group patterns a cook parses poll the request's interrupt: the
// parser holds it for the time of the cook, and none outside a cook.
class ParserGeo : public SOP_Node {
public:
    using SOP_Node::SOP_Node;
    int cookGeometry(OP_Context &) override
    {
        seen = getGroupParser().interrupt();
        return getErrorManager().getSeverity();
    }
    UT_Interrupt *seen = nullptr;
};

TEST_F(SOP_ContextInterruptTest, GroupPatternsPollTheRequestsInterrupt)
{
    OP_OperatorTable *t = SOPgetOperatorTable();
    if (!t->getOperatorType("parsergeo"))
        kvtest::addTestType(t, new OP_OperatorType(
            "parsergeo", "Parsing geometry",
            [](OP_Network *n, const char *name, OP_OperatorType *type) -> OP_Node * {
                return new ParserGeo(n, name, type);
            },
            static_cast<PRM_Template *>(nullptr), 0, 0,
            static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
    auto *sop = static_cast<ParserGeo *>(make("parsergeo"));
    UT_Interrupt own;
    OP_Context request(0.0f);
    request.interrupt = &own;
    sop->getCookedGeo(request);
    EXPECT_EQ(sop->seen, &own);
    EXPECT_EQ(sop->getGroupParser().interrupt(), nullptr);
}

} // namespace
