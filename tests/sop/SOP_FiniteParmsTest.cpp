// Every surface operator under a synth's extreme finite numbers: each
// numeric parameter, one component at a time, at plus and minus 1e9 and
// 1e38, and each menu at item numbers past its items, over a small polygon
// sphere and a grid as inputs. A cook either gives finite points (positions
// and float point attributes) or fails with an error; it never turns finite
// numbers into NaN or infinity.
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvParmSweep.h"
#include "util/UT_PtrArray.h"

namespace {

using soptest::SopFixture;

class SOP_FiniteParmsTest : public SopFixture {};

// The first point of gdp that is not finite, or -1.
int firstNonFinitePoint(const GU_Detail &gdp)
{
    std::vector<std::pair<int, int>> floats; // offset, count
    for (const GB_Attribute *a = gdp.pointAttribs().head(); a; a = a->nextAttrib())
        if (a->isFloatType())
            floats.push_back({gdp.pointAttribs().offsetOf(a), a->getSize() / 4});
    for (unsigned i = 0; i < gdp.numPoints(); i++) {
        const GEO_Point *p = gdp.point(i);
        const UT_Vector4 &pos = p->getPos();
        for (int k = 0; k < 4; k++)
            if (!std::isfinite(pos[k]))
                return int(i);
        for (const auto &f : floats) {
            const float *v = reinterpret_cast<const float *>(p->getData().data() + f.first);
            for (int k = 0; k < f.second; k++)
                if (!std::isfinite(v[k]))
                    return int(i);
        }
    }
    return -1;
}

// Every operator type, each parameter component that slotsOf gives set to
// each of values by set, one case at a time, over the two inputs: each
// case that gives no finite points and no error is named in the report.
template <typename Value, typename SlotsOf, typename Set>
void sweepOperators(SopFixture &f, SlotsOf slotsOf, const std::vector<Value> &values, Set set)
{
    kvtest::SweepBudgets budgets;

    SOP_Node *inputs[2] = {f.make("sphere", "in0"), f.make("grid", "in1")};
    ASSERT_TRUE(inputs[0] && inputs[1]);
    inputs[0]->setInt("type", 1, 0, 0.0f); // polygons
    UT_PtrArray types;
    SOPgetOperatorTable()->getTypes(types);
    std::vector<std::string> bad;
    int cases = 0;
    for (unsigned ti = 0; ti < types.count(); ti++) {
        const auto *type = static_cast<const OP_OperatorType *>(types[ti]);
        const std::string name = type->getName().buffer() ? type->getName().buffer() : "";
        if (name.empty() || name == "testgeo")
            continue;
        SOP_Node *probe = f.make(name.c_str(), "probe");
        if (!probe)
            continue;
        const std::vector<kvtest::ParmSlot> slots = slotsOf(probe->getParmList());
        f.net->destroyNode(probe);
        const int most = type->getMaxInputs();
        const int wired = most < 0 ? 2 : std::min(most, 2);
        for (const kvtest::ParmSlot &s : slots)
            for (Value v : values) {
                cases++;
                SOP_Node *node = f.make(name.c_str(), "n");
                ASSERT_NE(node, nullptr);
                for (int i = 0; i < wired; i++)
                    node->setInput(i, inputs[i]);
                set(*node, s, v);
                budgets.frame.start(0.0);
                GU_Detail *d = node->getCookedGeo(f.ctx);
                std::ostringstream what;
                what << name << " " << s.token << "[" << s.component << "] = " << v;
                if (d && node->getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
                    const int p = firstNonFinitePoint(*d);
                    if (p >= 0)
                        bad.push_back(what.str() + ": point " + std::to_string(p) +
                                      " is not finite");
                } else if (SopFixture::errors(node).empty()) {
                    bad.push_back(what.str() + ": no geometry and no error");
                }
                f.net->destroyNode(node);
            }
    }
    kvtest::expectNoBadCases(cases, bad);
}

} // namespace

TEST_F(SOP_FiniteParmsTest, ExtremeFiniteParametersGiveFinitePointsOrAnError)
{
    sweepOperators(*this, kvtest::numericSlots, kvtest::extremeFiniteValues(),
                   [](SOP_Node &n, const kvtest::ParmSlot &s, float v) {
                       n.setFloat(s.token.c_str(), v, s.component, 0.0f);
                   });
}

// A synth stores any item number for a menu or toggle: one outside the
// menu's items is read as the operator reads a value it does not know, never
// as an index past a table.
TEST_F(SOP_FiniteParmsTest, MenuItemsPastTheMenuGiveFinitePointsOrAnError)
{
    sweepOperators(*this, kvtest::ordinalSlots, kvtest::hostileOrdinalValues(),
                   [](SOP_Node &n, const kvtest::ParmSlot &s, int v) {
                       n.setInt(s.token.c_str(), v, s.component, 0.0f);
                   });
}
