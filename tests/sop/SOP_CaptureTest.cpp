// The capture region, capture and deform operators: their parameter
// layouts, the region tube, and projects of two parented objects holding
// regions and a captured line, loaded through the director and cooked at
// two frames; weights, colours and deformed positions against a numpy
// transcription (tests/sop/capture_ref.py).
#include "sop/SOP_Capture.h"
#include "sop/SOP_CaptureRegion.h"
#include "sop/SOP_Deform.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string errorsOf(OP_Node *n)
{
    UT_String s;
    n->getErrorManager().getErrorMessages(s);
    return s.buffer() ? s.buffer() : "";
}

std::vector<std::string> menuOf(const PRM_Template &t)
{
    std::vector<std::string> out;
    const PRM_ChoiceList *m = t.getChoiceListPtr();
    const PRM_Name *items = m ? m->getItems() : nullptr;
    for (int i = 0; items && items[i].getToken(); i++)
        out.push_back(items[i].getToken());
    return out;
}

// One parameter in its stored form: token, type word, size and the
// defaults as text.
struct LayoutRow {
    const char *token;
    unsigned type;
    int size;
    const char *defaults;
};

void checkLayout(const PRM_Template *t, const std::vector<LayoutRow> &rows)
{
    for (size_t i = 0; i < rows.size(); i++) {
        const LayoutRow &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        std::ostringstream got;
        for (int k = 0; k < r.size; k++) {
            const PRM_Default *d = t[i].getDefault(k);
            if (k)
                got << " ";
            if ((r.type & 3) == 3)
                got << (d && d->getString() ? d->getString() : "");
            else
                got << (d ? d->getFloat() : 0.0f);
        }
        EXPECT_EQ(got.str(), r.defaults);
    }
    EXPECT_EQ(t[rows.size()].getType(), 0u);
}

TEST(SOP_CaptureLayoutTest, RegionCaptureAndDeformParameters)
{
    const PRM_Template *region = SOPgetCaptureRegionTemplates();
    checkLayout(region, {{"stdswitcher", 0x409, 2, "7 1"},
                         {"orient", 0x1, 1, "2"},
                         {"t", 0x212, 3, "0 0 0"},
                         {"theight", 0x202, 1, "0.5"},
                         {"tcap", 0x212, 3, "1 1 1"},
                         {"bheight", 0x202, 1, "0.5"},
                         {"bcap", 0x212, 3, "1 1 1"},
                         {"weight", 0x2, 2, "1 0"},
                         {"color", 0x232, 3, "0 0.75 0"}});
    EXPECT_EQ(menuOf(region[1]), (std::vector<std::string>{"x", "y", "z"}));
    for (int i : {3, 4, 5, 6}) {
        SCOPED_TRACE(i);
        const PRM_Range *r = region[i].getRangePtr();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getMinFlags(), PRM_RANGE_HARD);
        EXPECT_EQ(r->getMinValue(), 0.0f);
        EXPECT_EQ(r->getMaxFlags(), PRM_RANGE_UI);
        EXPECT_EQ(r->getMaxValue(), 1.0f);
    }

    const PRM_Template *capture = SOPgetCaptureTemplates();
    checkLayout(capture, {{"group", 0x3, 1, ""},
                          {"stdswitcher", 0x409, 2, "5 5"},
                          {"rootbone", 0x3, 1, ""},
                          {"captregionsop", 0x1, 1, "2"},
                          {"weightFrom", 0x1, 1, "0"},
                          {"captframe", 0x302, 1, "0"},
                          {"color", 0x1, 1, "0"},
                          {"captfile", 0x40203, 1, ""},
                          {"savefile", 0x40203, 1, ""},
                          {"autoincr", 0x101, 1, "1"},
                          {"savecaptfile", 0x201, 1, "0"},
                          {"saveSel", 0x201, 1, "0"}});
    EXPECT_EQ(capture[0].getChoiceListPtr(), &SOPpointGroupMenu());
    EXPECT_EQ(menuOf(capture[3]), (std::vector<std::string>{"display", "capture"}));
    EXPECT_EQ(menuOf(capture[4]), (std::vector<std::string>{"surface", "cv"}));
    EXPECT_EQ(menuOf(capture[6]), (std::vector<std::string>{"colDefault", "colRegion"}));
    EXPECT_NE(capture[10].getCallback(), nullptr);
    EXPECT_NE(capture[11].getCallback(), nullptr);

    const PRM_Template *deform = SOPgetDeformTemplates();
    checkLayout(deform, {{"group", 0x3, 1, ""},
                         {"delCaptAtr", 0x101, 1, "1"},
                         {"delColAtr", 0x101, 1, "0"},
                         {"donormal", 0x101, 1, "0"}});
    EXPECT_EQ(deform[0].getChoiceListPtr(), &SOPallGroupMenu());

    struct TypeRow {
        const char *name;
        int minInputs, maxInputs;
    } types[] = {{"cregion", 0, 0},
                 {"capture", 1, 2},
                 {"deform", 1, 1}};
    // The table as start-up fills it.
    kvtest::wireModules();
    for (const TypeRow &r : types) {
        SCOPED_TRACE(r.name);
        const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType(r.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getMinInputs(), r.minInputs);
        EXPECT_EQ(type->getMaxInputs(), r.maxInputs);
    }
}

// The scene of the project tests: bone1 at the origin and bone2 parented to
// it one unit up, turning about Z from 0 to 60 degrees over the first
// second; each holds a region named "cregion"; geo1 holds a line, its
// capture and its deform (displayed).
struct Region {
    const char *object;
    int orient;
    float c[3], th, bh, tcap[3], bcap[3], w[2], cd[3];
};

const Region theRegions[] = {
    {"bone1", 1, {0, 0.5f, 0}, 0.5f, 0.5f, {0.6f, 0.3f, 0.6f}, {0.8f, 0.2f, 0.8f},
     {1, 0.2f}, {0, 0.75f, 0}},
    {"bone2", 1, {0, 0.5f, 0}, 0.5f, 0.5f, {0.7f, 0.25f, 0.5f}, {0.7f, 0.25f, 0.7f},
     {1, 0}, {0.2f, 0.4f, 1}},
};

std::string regionParms(const Region &r)
{
    std::ostringstream s;
    s << "{\n    orient\t( " << r.orient << " )\n    t\t( " << r.c[0] << " " << r.c[1] << " "
      << r.c[2] << " )\n    theight\t( " << r.th << " )\n    bheight\t( " << r.bh
      << " )\n    tcap\t( " << r.tcap[0] << " " << r.tcap[1] << " " << r.tcap[2]
      << " )\n    bcap\t( " << r.bcap[0] << " " << r.bcap[1] << " " << r.bcap[2]
      << " )\n    weight\t( " << r.w[0] << " " << r.w[1] << " )\n    color\t( " << r.cd[0]
      << " " << r.cd[1] << " " << r.cd[2] << " )\n}\n";
    return s.str();
}

struct Reference {
    std::map<int, std::vector<std::pair<int, float>>> weights;
    std::map<int, UT_Vector3> colours, positions, normals;
};

class SOP_CaptureProjectTest : public kvtest::WiredTree {
protected:
    // Loads the scene with the capture's parameters and any further
    // members.
    void load(const std::string &captureParms, const Entries &more = {})
    {
        Entries e = {
            {"obj/bone1.init", "type = geo\n"},
            {"obj/bone1/cregion.init", "type = cregion\n"},
            {"obj/bone1/cregion.parm", regionParms(theRegions[0])},
            {"obj/bone1/cregion.def", "flags = display on\nend\n"},
            {"obj/bone2.init", "type = geo\n"},
            {"obj/bone2.def", "inputs\n{\n0\tbone1\n}\nend\n"},
            {"obj/bone2.parm", "{\n    t\t( 0 1 0 )\n}\n"},
            {"obj/bone2.chn", "{\n    channel rz\n    {\n      segment { length = 1 "
                              "value = 0 60 expr = linear() }\n    }\n}\n"},
            {"obj/bone2/cregion.init", "type = cregion\n"},
            {"obj/bone2/cregion.parm", regionParms(theRegions[1])},
            {"obj/bone2/cregion.def", "flags = display on\nend\n"},
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/line1.init", "type = line\n"},
            {"obj/geo1/line1.parm", "{\n    pa\t( 0.3 -0.4 0.1 )\n    pb\t( -0.2 2.6 "
                                    "-0.1 )\n    points\t( 12 )\n}\n"},
            {"obj/geo1/capture1.init", "type = capture\n"},
            {"obj/geo1/capture1.parm", captureParms},
            {"obj/geo1/capture1.def", "inputs\n{\n0\tline1\n}\nend\n"},
            {"obj/geo1/deform1.init", "type = deform\n"},
            {"obj/geo1/deform1.def", "inputs\n{\n0\tcapture1\n}\nflags = display on\nend\n"},
        };
        for (const auto &m : more) {
            bool replaced = false;
            for (auto &x : e)
                if (x.first == m.first) {
                    x.second = m.second;
                    replaced = true;
                }
            if (!replaced)
                e.push_back(m);
        }
        const std::string project = dir.file("capture.kvn");
        ASSERT_TRUE(kvtest::writeFile(project, optest::writeArchive(e)));
        // The files beside the project are the synth's own, in its scratch
        // folder.
        director->getCommandManager()->setSynthScratchDir(dir.path().c_str());
        command("kvnread " + project);
        capture = dynamic_cast<SOP_Capture *>(director->findNode("/obj/geo1/capture1"));
        deform = dynamic_cast<SOP_Deform *>(director->findNode("/obj/geo1/deform1"));
        line = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/line1"));
        ASSERT_NE(capture, nullptr) << log.str();
        ASSERT_NE(deform, nullptr) << log.str();
        ASSERT_NE(line, nullptr) << log.str();
    }
    void command(const std::string &c)
    {
        director->getCommandManager()->execute(c.c_str(), 0, &log, &log, 1);
    }
    // The transcription's weights, colours and positions for the line's
    // points at the capture time, the bones posed at the capture (rz 0)
    // and now.
    Reference reference(float captTime, float nowRz,
                        const std::vector<std::string> &overrides = {},
                        const std::string &extra = "")
    {
        std::ostringstream in;
        in.precision(9);
        in << "obj bone1 - 0 0 0 0 0\n";
        in << "obj bone2 bone1 0 1 0 " << 60 * captTime << " " << nowRz << "\n";
        for (const Region &r : theRegions) {
            in << "region " << r.object << " " << r.orient;
            for (float v : {r.c[0], r.c[1], r.c[2], r.th, r.bh, r.tcap[0], r.tcap[1], r.tcap[2],
                            r.bcap[0], r.bcap[1], r.bcap[2], r.w[0], r.w[1], r.cd[0], r.cd[1],
                            r.cd[2]})
                in << " " << v;
            in << "\n";
        }
        OP_Context c(captTime);
        GU_Detail *g = line->getCookedGeo(c);
        EXPECT_NE(g, nullptr);
        for (unsigned i = 0; g && i < g->numPoints(); i++) {
            const UT_Vector4 &p = g->point(i)->getPos();
            in << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        for (const std::string &o : overrides)
            in << "override " << o << "\n";
        in << extra;
        kvtest::ScratchDir scratch;
        std::string out;
        Reference ref;
        EXPECT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/sop/capture_ref.py' '" +
                                         scratch.file("in.txt") + "'",
                                     &out),
                  0);
        std::istringstream lines(out);
        std::string kind;
        while (lines >> kind) {
            int i;
            lines >> i;
            if (kind == "w") {
                int r;
                float w;
                lines >> r >> w;
                ref.weights[i].emplace_back(r, w);
            } else {
                float x, y, z;
                lines >> x >> y >> z;
                (kind == "cd"  ? ref.colours
                 : kind == "n" ? ref.normals
                               : ref.positions)[i] = UT_Vector3(x, y, z);
            }
        }
        return ref;
    }
    // The pairs of "pCapt" on every point equal the reference's, in order.
    void expectWeights(const GU_Detail &d, const Reference &ref)
    {
        int size = 0;
        const int off = d.pointAttribs().getOffset("pCapt", GB_ATTRIB_FLOAT, &size);
        ASSERT_GE(off, 0);
        size_t most = 0;
        for (const auto &w : ref.weights)
            most = std::max(most, w.second.size());
        EXPECT_EQ(size_t(size), 8 * most);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            SCOPED_TRACE(i);
            const float *f = d.point(i)->getData().floatAt(off);
            const auto it = ref.weights.find(int(i));
            const size_t n = it == ref.weights.end() ? 0 : it->second.size();
            for (size_t j = 0; j < size_t(size) / 8; j++) {
                if (j < n) {
                    EXPECT_EQ(f[2 * j], float(it->second[j].first));
                    EXPECT_NEAR(f[2 * j + 1], it->second[j].second, 2e-5f);
                } else {
                    EXPECT_EQ(f[2 * j], -1.0f);
                    EXPECT_EQ(f[2 * j + 1], -1.0f);
                }
            }
        }
    }

    // Every point of d stands where the reference moved it.
    static void expectPositions(const GEO_Detail &d, const Reference &ref)
    {
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            const UT_Vector3 &want = ref.positions.at(int(i));
            EXPECT_NEAR(p.x(), want.x(), 2e-5f) << i;
            EXPECT_NEAR(p.y(), want.y(), 2e-5f) << i;
            EXPECT_NEAR(p.z(), want.z(), 2e-5f) << i;
        }
    }

    kvtest::ScratchDir dir;
    std::ostringstream log;
    SOP_Capture *capture = nullptr;
    SOP_Deform *deform = nullptr;
    SOP_Node *line = nullptr;
};

const char *const theHierarchyParms =
    "{\n    rootbone\t( bone1 )\n    captregionsop\t( 1 )\n    weightFrom\t( 1 )\n"
    "    captframe\t( 1 )\n    color\t( 1 )\n}\n";

// Capture at frame 1 with the bones at rest, then the deform at frame 1
// (nothing moves) and halfway through the turn (30 degrees).
TEST_F(SOP_CaptureProjectTest, HierarchyWeightsAndDeformAtTwoFrames)
{
    load(theHierarchyParms);
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        const Reference ref = reference(0.0f, 60 * t);
        ASSERT_FALSE(ref.positions.empty());
        OP_Context c(t);
        GU_Detail *captured = capture->getCookedGeo(c);
        ASSERT_NE(captured, nullptr) << errorsOf(capture);
        expectWeights(*captured, ref);
        // Both regions are captured, parent first, and some point lies in
        // both.
        const GB_Attribute *paths =
            captured->attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
        ASSERT_NE(paths, nullptr);
        ASSERT_EQ(paths->getIndexSize(), 2);
        EXPECT_STREQ(paths->getIndexString(0), "bone1/cregion 0");
        EXPECT_STREQ(paths->getIndexString(1), "bone2/cregion 0");
        size_t most = 0;
        for (const auto &w : ref.weights)
            most = std::max(most, w.second.size());
        EXPECT_EQ(most, 2u);
        EXPECT_NE(errorsOf(capture).find(std::to_string(ref.weights.size()) +
                                         " (of 12) points captured"),
                  std::string::npos)
            << errorsOf(capture);
        // Colour by region: red outside, the weighted mean inside.
        const int cd = captured->findDiffuseAttribute(GEO_POINT_DICT);
        ASSERT_GE(cd, 0);
        for (unsigned i = 0; i < captured->numPoints(); i++) {
            const float *f = captured->point(i)->getData().floatAt(cd);
            const UT_Vector3 &want = ref.colours.at(int(i));
            EXPECT_NEAR(f[0], want.x(), 1e-5f) << i;
            EXPECT_NEAR(f[1], want.y(), 1e-5f) << i;
            EXPECT_NEAR(f[2], want.z(), 1e-5f) << i;
        }

        auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
        ASSERT_NE(geo1, nullptr);
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr) << errorsOf(deform);
        ASSERT_EQ(shown->numPoints(), 12u);
        GU_Detail *in = line->getCookedGeo(c);
        expectPositions(*shown, ref);
        for (unsigned i = 0; i < shown->numPoints(); i++) {
            const UT_Vector4 &p = shown->point(i)->getPos();
            // The capture pose moves nothing beyond float rounding.
            if (t == 0.0f) {
                EXPECT_NEAR(p.x(), in->point(i)->getPos().x(), 1e-6f) << i;
                EXPECT_NEAR(p.y(), in->point(i)->getPos().y(), 1e-6f) << i;
                EXPECT_NEAR(p.z(), in->point(i)->getPos().z(), 1e-6f) << i;
            }
        }
        // The deform removes the capture attributes by default.
        EXPECT_LT(shown->findPointCaptureAttribute(), 0);
        EXPECT_NE(errorsOf(deform).find("2 capture regions found"), std::string::npos)
            << errorsOf(deform);
    }
    // Some point moved at 30 degrees.
    const Reference moved = reference(0.0f, 30.0f);
    GU_Detail *in = line->getCookedGeo(*std::make_unique<OP_Context>(0.5f));
    bool any = false;
    for (const auto &p : moved.positions)
        any = any || std::fabs(p.second.x() - in->point(unsigned(p.first))->getPos().x()) > 1e-3f;
    EXPECT_TRUE(any);
}

// The region's tube: the defaults, each orientation, a keyed top height
// cooked at two frames, and the limits on the bottom radii and the height.
TEST_F(SOP_CaptureProjectTest, RegionTubeDefaultsOrientationAndTwoFrames)
{
    load(theHierarchyParms,
         {{"obj/geo1/cregion1.init", "type = cregion\n"},
          {"obj/geo1/cregion2.init", "type = cregion\n"},
          {"obj/geo1/cregion2.parm", "{\n    orient\t( 0 )\n    t\t( 2 1 -1 )\n"
                                     "    bheight\t( 0.5 )\n    tcap\t( 0.4 0.6 0.8 )\n"
                                     "    bcap\t( 0.2 0.3 0.5 )\n}\n"},
          {"obj/geo1/cregion2.chn", "{\n    channel theight\n    {\n      segment { "
                                    "length = 1 value = 1 3 expr = linear() }\n    }\n}\n"},
          {"obj/geo1/cregion3.init", "type = cregion\n"},
          {"obj/geo1/cregion3.parm", "{\n    orient\t( 1 )\n    t\t( 1 2 3 )\n"
                                     "    theight\t( 1 )\n    bheight\t( 0.5 )\n"
                                     "    tcap\t( 0.4 0.6 0.8 )\n    bcap\t( 0.2 0.3 0.5 )\n"
                                     "    weight\t( 0.7 0.2 )\n    color\t( 1 0 0.5 )\n}\n"},
          {"obj/geo1/cregion4.init", "type = cregion\n"},
          {"obj/geo1/cregion4.parm", "{\n    t\t( 0 0 1 )\n    theight\t( 1 )\n"
                                     "    bheight\t( 0.25 )\n    tcap\t( 0.5 0.25 2 )\n"
                                     "    bcap\t( 0 0 0 )\n}\n"},
          {"obj/geo1/cregion5.init", "type = cregion\n"},
          {"obj/geo1/cregion5.parm", "{\n    orient\t( 1 )\n    theight\t( 0 )\n"
                                     "    bheight\t( 0 )\n}\n"}});
    // An end of the unit tube (y = -0.5 bottom, 0.5 top) or its rim at
    // the bottom (x = 1) placed by the tube.
    auto place = [](const GEO_Primitive *p, float x, float y, float z) {
        UT_Matrix4 m;
        static_cast<const GEO_TransformPrim *>(p)->getTransform4(m);
        UT_Vector3 v(x, y, z);
        v *= m;
        return v;
    };
    struct Case {
        const char *node;
        float t;
        float top[3], bottom[3], rim[3];
        float capt[6], cd[3];
    } cases[] = {
        // Defaults: along Z from -0.5 to 0.5, radius 1.
        {"cregion1", 0, {0, 0, 0.5f}, {0, 0, -0.5f}, {1, 0, -0.5f},
         {1, 1, 1, 1, 1, 0}, {0, 0.75f, 0}},
        // X: the top lies at cx - th, the bottom at cx + bh; radial
        // components y and z; H = th + bh.
        {"cregion2", 0, {1, 1, -1}, {2.5f, 1, -1}, {2.5f, 1.3f, -1},
         {0.2f / 1.5f, 0.4f / 1.5f, 0.6f / 0.3f, 0.8f / 0.5f, 1, 0}, {0, 0.75f, 0}},
        {"cregion2", 0.5f, {0, 1, -1}, {2.5f, 1, -1}, {2.5f, 1.3f, -1},
         {0.2f / 2.5f, 0.4f / 2.5f, 0.6f / 0.3f, 0.8f / 0.5f, 1, 0}, {0, 0.75f, 0}},
        // Y: no turn, scale (bR1, H, bR2); the top at cy + th, the bottom
        // at cy - bh; radial components x and z; weights and colour as set.
        {"cregion3", 0, {1, 3, 3}, {1, 1.5f, 3}, {1.2f, 1.5f, 3},
         {0.3f / 1.5f, 0.6f / 1.5f, 0.4f / 0.2f, 0.8f / 0.5f, 0.7f, 0.2f}, {1, 0, 0.5f}},
        // Z with unequal heights: the top at cz + th, the bottom at cz - bh.
        // A zero bottom cap: its radii become 0.00001 (the top/bottom
        // ratios grow large) and its length ratio is 0.
        {"cregion4", 0, {0, 0, 2}, {0, 0, 0.75f}, {0.00001f, 0, 0.75f},
         {0, 2 / 1.25f, 0.5f / 0.00001f, 0.25f / 0.00001f, 1, 0}, {0, 0.75f, 0}},
        // Both heights 0: the height becomes 0.00001 and divides the cap
        // lengths.
        {"cregion5", 0, {0, 0, 0}, {0, 0, 0}, {1, 0, 0},
         {1 / 0.00001f, 1 / 0.00001f, 1, 1, 1, 0}, {0, 0.75f, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.t));
        auto *n = dynamic_cast<SOP_CaptureRegion *>(
            director->findNode((std::string("/obj/geo1/") + c.node).c_str()));
        ASSERT_NE(n, nullptr);
        OP_Context ctx(c.t);
        GU_Detail *g = n->getCookedGeo(ctx);
        ASSERT_NE(g, nullptr) << errorsOf(n);
        ASSERT_EQ(g->numPoints(), 1u);
        ASSERT_EQ(g->numPrimitives(), 1u);
        const GEO_Primitive *p = g->primitive(0);
        ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMTUBE));
        const UT_Vector3 top = place(p, 0, 0.5f, 0), bottom = place(p, 0, -0.5f, 0),
                         rim = place(p, 1, -0.5f, 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(top(k), c.top[k], 1e-5f) << k;
            EXPECT_NEAR(bottom(k), c.bottom[k], 1e-5f) << k;
            EXPECT_NEAR(rim(k), c.rim[k], 1e-5f) << k;
        }
        const int capt = g->findTubeCaptureAttribute();
        const int cd = g->findDiffuseAttribute(GEO_PRIMITIVE_DICT);
        ASSERT_GE(capt, 0);
        ASSERT_GE(cd, 0);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(p->getData().floatAt(capt)[k], c.capt[k],
                        1e-5f * std::max(1.0f, std::fabs(c.capt[k])))
                << k;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(p->getData().floatAt(cd)[k], c.cd[k], 1e-6f) << k;
    }
}

// Region SOP left at its default takes no region: warning 43, nothing
// captured and no capture attributes; a capture that found no region is
// made again at the capture frame before every frame cooked elsewhere.
TEST_F(SOP_CaptureProjectTest, NoRegionsWarnAndCaptureAgainAtEveryFrame)
{
    load("{\n    rootbone\t( bone1 )\n}\n",
         {{"obj/geo1/line1.chn", "{\n    channel pax\n    {\n      segment { length = 1 "
                                 "value = 0 1 expr = linear() }\n    }\n}\n"}});
    const int before = line->getCookCount();
    for (int frame : {3, 4, 5, 6}) {
        SCOPED_TRACE(frame);
        OP_Context c(0.0f);
        c.setFrame(frame);
        GU_Detail *g = capture->getCookedGeo(c);
        ASSERT_NE(g, nullptr) << errorsOf(capture);
        EXPECT_EQ(g->numPoints(), 12u);
        EXPECT_LT(g->findPointCaptureAttribute(), 0);
        EXPECT_LT(g->findCapturePathAttribute(), 0);
        const std::string e = errorsOf(capture);
        EXPECT_NE(e.find("No capture regions were found from the given parent"),
                  std::string::npos)
            << e;
        EXPECT_NE(e.find("0 (of 12) points captured"), std::string::npos) << e;
    }
    // Each frame cooks the line at its own time, at the capture frame and
    // at its own again.
    EXPECT_EQ(line->getCookCount() - before, 12);

    // An unknown hierarchy without a second input is SOP error 41.
    command("opparm /obj/geo1/capture1 rootbone nosuch");
    OP_Context c(0.0f);
    c.setFrame(7);
    EXPECT_EQ(capture->getCookedGeo(c), nullptr);
    EXPECT_NE(errorsOf(capture).find("Invalid parent object: \"nosuch\""), std::string::npos)
        << errorsOf(capture);

    // A region that appears after an empty capture is found at the next
    // frame, though no parameter or input of the capture changed.
    command("opparm /obj/geo1/capture1 rootbone bone1 captregionsop 1");
    command("opname /obj/bone1/cregion hidden");
    command("opname /obj/bone2/cregion hidden");
    c.setFrame(8);
    GU_Detail *g = capture->getCookedGeo(c);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    EXPECT_LT(g->findCapturePathAttribute(), 0);
    command("opname /obj/bone1/hidden cregion");
    c.setFrame(9);
    g = capture->getCookedGeo(c);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    EXPECT_GE(g->findCapturePathAttribute(), 0) << errorsOf(capture);
}

// Capture frame 5 and a first cook at frame 7: the weights are those of
// the line's frame-5 points (the line moves), with the bones as they stood
// at frame 5; moving the bones afterwards changes no weight.
TEST_F(SOP_CaptureProjectTest, CaptureFrameFiveShownAtFrameSeven)
{
    load("{\n    rootbone\t( bone1 )\n    captregionsop\t( 1 )\n    weightFrom\t( 1 )\n"
         "    captframe\t( 5 )\n}\n",
         {{"obj/geo1/line1.chn", "{\n    channel pax\n    {\n      segment { length = 1 "
                                 "value = 0 6 expr = linear() }\n    }\n}\n"}});
    OP_Context at5(0.0f), at7(0.0f);
    at5.setFrame(5);
    at7.setFrame(7);
    const Reference ref5 = reference(at5.time, 60 * at7.time);
    const Reference ref7 = reference(at7.time, 60 * at7.time);
    ASSERT_FALSE(ref5.weights.empty());
    std::ostringstream a, b;
    a.precision(3);
    b.precision(3);
    for (const auto &w : ref5.weights)
        for (const auto &pair : w.second)
            a << w.first << ":" << pair.first << ":" << pair.second << " ";
    for (const auto &w : ref7.weights)
        for (const auto &pair : w.second)
            b << w.first << ":" << pair.first << ":" << pair.second << " ";
    ASSERT_NE(a.str(), b.str()) << "the line must move between the frames";
    GU_Detail *g = capture->getCookedGeo(at7);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    expectWeights(*g, ref5);
    command("opparm /obj/bone1 t ( 0.5 0 0 )");
    g = capture->getCookedGeo(at7);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    expectWeights(*g, ref5);
}

// A line whose point count is keyed: the capture at frame 1 cannot serve a
// frame with other points (SOP error 46).
TEST_F(SOP_CaptureProjectTest, ChangedPointCountIsAnError)
{
    load(theHierarchyParms,
         {{"obj/geo1/line1.chn", "{\n    channel points\n    {\n      segment { length = 1 "
                                 "value = 12 20 expr = linear() }\n    }\n}\n"}});
    OP_Context c0(0.0f), c1(0.5f);
    ASSERT_NE(capture->getCookedGeo(c0), nullptr) << errorsOf(capture);
    EXPECT_EQ(capture->getCookedGeo(c1), nullptr);
    EXPECT_NE(errorsOf(capture).find("Number of points has changed since the capture frame."),
              std::string::npos)
        << errorsOf(capture);
}

// Override files: a comment, the count line and records replace or add
// weights; records for points beyond the geometry change nothing; a record
// naming an unknown region stops the reading with warning 48 and its line
// (the records before it stay); a missing file is warning 49.
TEST_F(SOP_CaptureProjectTest, OverrideFiles)
{
    const std::string good = dir.file("good.txt"), bad = dir.file("bad.txt");
    ASSERT_TRUE(kvtest::writeFile(good, "# weights\n\n1\n3 /obj/bone1/cregion 0 0.25\n"
                                        "10 /obj/bone2/cregion 0 0.125\n"
                                        "99 /obj/bone1/cregion 0 1\n"
                                        "4000000000 /obj/bone1/cregion 0 1\n"
                                        "4 /obj/bone1/cregion 0 0.5\n"));
    ASSERT_TRUE(kvtest::writeFile(bad, "1\n2 /obj/bone1/cregion 0 0.5\n"
                                       "# next\n4 /obj/nosuch/cregion 0 0.5\n"
                                       "5 /obj/bone1/cregion 0 0.5\n"));
    // No count line: the reading stops at once, reported at line 1.
    const std::string noCount = dir.file("nocount.txt");
    ASSERT_TRUE(kvtest::writeFile(noCount, "# weights\nweights\n"
                                           "3 /obj/bone1/cregion 0 0.25\n"));
    struct Case {
        std::string file;
        std::vector<std::string> overrides;
        const char *message;
    } cases[] = {
        {good, {"3 0 0.25", "10 1 0.125", "4 0 0.5"}, nullptr},
        {bad, {"2 0 0.5"}, "Error in reading override file at line 4."},
        {noCount, {}, "Error in reading override file at line 1."},
        {dir.file("missing.txt"), {}, "not found"},
    };
    load(theHierarchyParms);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        command("opparm /obj/geo1/capture1 captfile '" + c.file + "'");
        const Reference ref = reference(0.0f, 0.0f, c.overrides);
        OP_Context c0(0.0f);
        GU_Detail *g = capture->getCookedGeo(c0);
        ASSERT_NE(g, nullptr) << errorsOf(capture);
        expectWeights(*g, ref);
        const std::string e = errorsOf(capture);
        EXPECT_NE(e.find(std::to_string(ref.weights.size()) + " (of 12) points captured"),
                  std::string::npos)
            << e;
        if (c.message)
            EXPECT_NE(e.find(c.message), std::string::npos) << e;
        else
            EXPECT_EQ(e.find("Warning"), std::string::npos) << e;
    }
}

// Colour by region with the lower region weighing 0.5 everywhere inside:
// points outside every region are red, points only in it (0, 0.375, 0).
TEST_F(SOP_CaptureProjectTest, ColourByRegion)
{
    load(theHierarchyParms);
    command("opparm /obj/bone1/cregion weight ( 0.5 0.5 )");
    OP_Context c0(0.0f);
    GU_Detail *g = capture->getCookedGeo(c0);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    const int capt = g->findPointCaptureAttribute();
    const int cd = g->findDiffuseAttribute(GEO_POINT_DICT);
    ASSERT_GE(capt, 0);
    ASSERT_GE(cd, 0);
    int red = 0, green = 0;
    for (unsigned i = 0; i < g->numPoints(); i++) {
        const float *w = g->point(i)->getData().floatAt(capt);
        const float *c = g->point(i)->getData().floatAt(cd);
        SCOPED_TRACE(i);
        if (w[0] == -1.0f) {
            EXPECT_EQ(UT_Vector3(c[0], c[1], c[2]), UT_Vector3(1, 0, 0));
            red++;
        } else if (w[0] == 0.0f && w[2] == -1.0f) {
            EXPECT_NEAR(w[1], 0.5f, 1e-6f);
            EXPECT_NEAR(c[0], 0.0f, 1e-6f);
            EXPECT_NEAR(c[1], 0.375f, 1e-6f);
            EXPECT_NEAR(c[2], 0.0f, 1e-6f);
            green++;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
}

// Deform: a point whose weights sum to 0 keeps its position; a deleted
// region is SOP error 35 found before any point moves; a deform without
// input fails.
TEST_F(SOP_CaptureProjectTest, DeformZeroSumDeletedRegionAndMissingInput)
{
    const std::string file = dir.file("zero.txt");
    ASSERT_TRUE(kvtest::writeFile(file, "1\n5 /obj/bone1/cregion 0 0.5\n"
                                        "5 /obj/bone2/cregion 0 -0.5\n"));
    load("{\n    rootbone\t( bone1 )\n    captregionsop\t( 1 )\n    weightFrom\t( 1 )\n"
         "    captframe\t( 1 )\n}\n");
    command("opparm /obj/geo1/capture1 captfile '" + file + "'");
    OP_Context c0(0.0f), c1(0.5f);
    const Reference ref = reference(0.0f, 30.0f, {"5 0 0.5", "5 1 -0.5"});
    ASSERT_EQ(ref.weights.at(5).size(), 2u);
    GU_Detail *in = line->getCookedGeo(c1);
    ASSERT_NE(in, nullptr);
    std::vector<UT_Vector4> inPos;
    for (unsigned i = 0; i < in->numPoints(); i++)
        inPos.push_back(in->point(i)->getPos());
    GU_Detail *out = deform->getCookedGeo(c1);
    ASSERT_NE(out, nullptr) << errorsOf(deform);
    int moved = 0;
    for (unsigned i = 0; i < out->numPoints(); i++) {
        const UT_Vector3 &want = ref.positions.at(int(i));
        EXPECT_NEAR(out->point(i)->getPos().x(), want.x(), 2e-5f) << i;
        EXPECT_NEAR(out->point(i)->getPos().y(), want.y(), 2e-5f) << i;
        moved += std::fabs(out->point(i)->getPos().x() - inPos[i].x()) > 1e-3f;
    }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(out->point(5)->getPos(), inPos[5]);

    command("oprm /obj/bone2/cregion");
    ASSERT_EQ(director->findNode("/obj/bone2/cregion"), nullptr);
    OP_Context c2(0.75f);
    EXPECT_EQ(deform->getCookedGeo(c2), nullptr);
    EXPECT_NE(errorsOf(deform).find("Capture region \"bone2/cregion 0\" is no longer valid."),
              std::string::npos)
        << errorsOf(deform);
    command("opcf /obj/geo1; opadd deform deform2");
    SOP_Node *lone = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/deform2"));
    ASSERT_NE(lone, nullptr) << log.str();
    EXPECT_EQ(lone->getCookedGeo(c0), nullptr);
    EXPECT_GE(lone->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

// Regions of the second input: no hierarchy needed; a region of this
// object that moves carries the points only it captured along.
TEST_F(SOP_CaptureProjectTest, RegionsFromTheSecondInput)
{
    load("{\n    weightFrom\t( 1 )\n    captframe\t( 1 )\n}\n",
         {{"obj/geo1/cregion1.init", "type = cregion\n"},
          {"obj/geo1/cregion1.parm", "{\n    orient\t( 1 )\n    t\t( 0 1 0 )\n"
                                     "    theight\t( 1.2 )\n    bheight\t( 1.2 )\n}\n"},
          {"obj/geo1/cregion1.chn", "{\n    channel tx\n    {\n      segment { length = 1 "
                                    "value = 0 2 expr = linear() }\n    }\n}\n"},
          {"obj/geo1/capture1.def", "inputs\n{\n0\tline1\n1\tcregion1\n}\nend\n"}});
    OP_Context c0(0.0f), c1(0.5f);
    GU_Detail *g = capture->getCookedGeo(c1);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    const GB_Attribute *paths = g->attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->getIndexSize(), 1);
    EXPECT_STREQ(paths->getIndexString(0), "geo1/cregion1 0");
    EXPECT_NE(errorsOf(capture).find("12 (of 12) points captured"), std::string::npos)
        << errorsOf(capture);
    GU_Detail *in = line->getCookedGeo(c1);
    GU_Detail *out = deform->getCookedGeo(c1);
    ASSERT_NE(out, nullptr) << errorsOf(deform);
    for (unsigned i = 0; i < out->numPoints(); i++) {
        EXPECT_NEAR(out->point(i)->getPos().x(), in->point(i)->getPos().x() + 1.0f, 1e-5f) << i;
        EXPECT_NEAR(out->point(i)->getPos().y(), in->point(i)->getPos().y(), 1e-5f) << i;
    }
}

// A tube of no size (here read from a geometry file; the region and
// transform operators never make one) has no inside, and its matrix has no
// inverse. The region is kept, but it weighs no point: a matrix that cannot
// be inverted must not stand in for one that maps every point onto the
// tube's centre line, which would give every point the region's full
// weight.
TEST_F(SOP_CaptureProjectTest, FlatTubeWeighsNoPoint)
{
    // One tube of no size at the origin, with the region attribute of a
    // capture region (caps, radius ratios 1, weights 1 to 0).
    ASSERT_TRUE(kvtest::writeFile(
        dir.file("flat.kvg"),
        "PGEO V5\nNPoints 1 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
        "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 1 NAttrib 0\n"
        "0 0 0 1\nPrimitiveAttrib\ntubeCapt 6 float 0 0 0 0 0 0\n"
        "Tube 0 1 closed 0 0 0 0 0 0 0 0 0 (0.5 0.5 1 1 1 0)\n"
        "beginExtra\nendExtra\n"));
    load("{\n    weightFrom\t( 1 )\n    captframe\t( 1 )\n}\n",
         {{"obj/geo1/flat1.init", "type = file\n"},
          {"obj/geo1/flat1.parm", "{\n    file\t( flat.kvg )\n}\n"},
          {"obj/geo1/capture1.def", "inputs\n{\n0\tline1\n1\tflat1\n}\nend\n"}});
    OP_Context c(0.0f);
    GU_Detail *g = capture->getCookedGeo(c);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    // The region is kept; no point has a pair, so no capture attribute is
    // written.
    ASSERT_EQ(capture->getCaptureData().numRegions(), 1) << errorsOf(capture);
    EXPECT_LT(g->findPointCaptureAttribute(), 0);
    EXPECT_LT(g->findCapturePathAttribute(), 0);
    EXPECT_NE(errorsOf(capture).find("0 (of 12) points captured"), std::string::npos)
        << errorsOf(capture);
}

// A region without a primitive colour adds nothing to its points' colours
// and is reported once, not once for every point in it: a node keeps at
// most 40 messages, so one warning per point would crowd out the others,
// the count of captured points among them.
TEST_F(SOP_CaptureProjectTest, RegionWithoutColourIsReportedOnce)
{
    ASSERT_TRUE(kvtest::writeFile(
        dir.file("plain.kvg"),
        "PGEO V5\nNPoints 1 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
        "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 1 NAttrib 0\n"
        "0 0 0 1\nPrimitiveAttrib\ntubeCapt 6 float 0 0 0 0 0 0\n"
        "Tube 0 1 closed 1 0 0 0 1 0 0 0 1 (0.5 0.5 1 1 1 0)\n"
        "beginExtra\nendExtra\n"));
    // 60 points on the tube's axis, all inside it.
    load("{\n    weightFrom\t( 1 )\n    captframe\t( 1 )\n    color\t( 1 )\n}\n",
         {{"obj/geo1/line1.parm", "{\n    pa\t( 0 -0.4 0 )\n    pb\t( 0 0.4 0 )\n"
                                  "    points\t( 60 )\n}\n"},
          {"obj/geo1/plain1.init", "type = file\n"},
          {"obj/geo1/plain1.parm", "{\n    file\t( plain.kvg )\n}\n"},
          {"obj/geo1/capture1.def", "inputs\n{\n0\tline1\n1\tplain1\n}\nend\n"}});
    OP_Context c(0.0f);
    GU_Detail *g = capture->getCookedGeo(c);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    const std::string e = errorsOf(capture);
    const std::string warning =
        "Region \"/obj/geo1/plain1\" had no color primitive attribute.  Cannot color point.";
    const size_t first = e.find(warning);
    ASSERT_NE(first, std::string::npos) << e;
    EXPECT_EQ(e.find(warning, first + 1), std::string::npos) << e;
    EXPECT_NE(e.find("60 (of 60) points captured"), std::string::npos) << e;
    const int cd = g->findDiffuseAttribute(GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    for (unsigned i = 0; i < g->numPoints(); i++) {
        const float *col = g->point(i)->getData().floatAt(cd);
        EXPECT_EQ(UT_Vector3(col[0], col[1], col[2]), UT_Vector3(0, 0, 0)) << i;
    }
}

// The save buttons do nothing: no message on the node, none in the
// player's log, and the kept capture and the output stay as they were.
TEST_F(SOP_CaptureProjectTest, SaveButtonsDoNothing)
{
    load(theHierarchyParms);
    OP_Context c0(0.0f);
    ASSERT_NE(capture->getCookedGeo(c0), nullptr) << errorsOf(capture);
    const std::string before = errorsOf(capture);
    const std::string logBefore = log.str();
    for (const char *button : {"savecaptfile", "saveSel"}) {
        SCOPED_TRACE(button);
        command(std::string("opparm -c /obj/geo1/capture1 ") + button);
        EXPECT_EQ(errorsOf(capture), before);
        EXPECT_EQ(log.str(), logBefore);
    }
}

// The project seed of the loader's fuzz target loads and cooks at two
// frames (its override file is missing: warning 49 at the capture).
TEST_F(SOP_CaptureProjectTest, FuzzSeedProjectCooks)
{
    command("kvnread " + kvtest::sourceDir() + "/fuzz/corpus/op_project_load/capture_deform.kvn");
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    auto *cap = dynamic_cast<SOP_Capture *>(director->findNode("/obj/geo1/capture1"));
    ASSERT_NE(geo1, nullptr) << log.str();
    ASSERT_NE(cap, nullptr) << log.str();
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr) << log.str();
        EXPECT_EQ(shown->numPoints(), 12u);
        // The capture at frame 3 runs for the first frame asked.
        if (t == 0.0f) {
            EXPECT_NE(errorsOf(cap).find("Override file \"override.txt\" not found"),
                      std::string::npos)
                << errorsOf(cap);
        }
    }
    EXPECT_EQ(cap->getCaptureData().numRegions(), 2);
}

// A region whose shape changed since the capture stretches its points: the
// upper region's top radius grows from 0.7 to 1.05 while it turns.
TEST_F(SOP_CaptureProjectTest, ReshapedRegionStretchesItsPoints)
{
    load(theHierarchyParms,
         {{"obj/bone2/cregion.chn", "{\n    channel tcapx\n    {\n      segment { "
                                    "length = 1 value = 0.7 1.4 expr = linear() }\n    }\n}\n"}});
    const Region &r = theRegions[1];
    std::ostringstream now;
    now << "regionnow 1 " << r.c[0] << " " << r.c[1] << " " << r.c[2] << " " << r.th << " "
        << r.bh << " 1.05 " << r.tcap[1] << " " << r.tcap[2] << " " << r.bcap[0] << " "
        << r.bcap[1] << " " << r.bcap[2] << " " << r.w[0] << " " << r.w[1] << "\n";
    const Reference ref = reference(0.0f, 30.0f, {}, now.str());
    const Reference rigid = reference(0.0f, 30.0f);
    OP_Context c1(0.5f);
    GU_Detail *out = deform->getCookedGeo(c1);
    ASSERT_NE(out, nullptr) << errorsOf(deform);
    expectPositions(*out, ref);
    int stretched = 0;
    for (unsigned i = 0; i < out->numPoints(); i++)
        stretched += std::fabs(ref.positions.at(int(i)).x() - rigid.positions.at(int(i)).x()) >
                     1e-4f;
    EXPECT_GT(stretched, 0);
}

// Weights from the surface: the control points of a Bezier patch (bent
// out of its plane) weigh at their images on the surface, the point of
// the Bernstein sum at their Greville parameters (i / 3, j / 3).
TEST_F(SOP_CaptureProjectTest, SurfaceControlPointsWeighAtTheirImages)
{
    load("{\n    captframe\t( 1 )\n}\n",
         {{"obj/geo1/grid1.init", "type = grid\n"},
          {"obj/geo1/grid1.parm", "{\n    type\t( 3 )\n    size\t( 2 2 )\n    rows\t( 4 )\n"
                                  "    cols\t( 4 )\n}\n"},
          {"obj/geo1/twist1.init", "type = twist\n"},
          {"obj/geo1/twist1.parm", "{\n    paxis\t( 1 )\n    strength\t( 120 )\n}\n"},
          {"obj/geo1/twist1.def", "inputs\n{\n0\tgrid1\n}\nend\n"},
          {"obj/geo1/cregion1.init", "type = cregion\n"},
          {"obj/geo1/cregion1.parm", "{\n    orient\t( 1 )\n    theight\t( 1 )\n"
                                     "    bheight\t( 1 )\n    tcap\t( 1.1 0.3 0.9 )\n"
                                     "    bcap\t( 1.1 0.3 0.9 )\n}\n"},
          {"obj/geo1/capture1.def", "inputs\n{\n0\ttwist1\n1\tcregion1\n}\nend\n"}});
    OP_Context c0(0.0f);
    auto *twist = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/twist1"));
    ASSERT_NE(twist, nullptr);
    GU_Detail *in = twist->getCookedGeo(c0);
    ASSERT_NE(in, nullptr) << errorsOf(twist);
    ASSERT_EQ(in->numPrimitives(), 1u);
    auto *surf = dynamic_cast<GEO_Hull *>(in->primitive(0));
    ASSERT_NE(surf, nullptr);
    ASSERT_EQ(surf->getNumRows(), 4u);
    ASSERT_EQ(surf->getNumCols(), 4u);
    // The patch's control points in rows, then each point's image.
    std::ostringstream script;
    script.precision(9);
    script << "import numpy as np\nfrom scipy.special import comb\nP = np.array([";
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++) {
            const UT_Vector4 &p = surf->getVertex(r, c).getPt()->getPos();
            script << "[" << p.x() << "," << p.y() << "," << p.z() << "],";
        }
    script << "]).reshape(4, 4, 3)\n"
              "B = lambda i, t: comb(3, i) * t ** i * (1 - t) ** (3 - i)\n"
              "for r in range(4):\n"
              "    for c in range(4):\n"
              "        s = sum(B(i, r / 3) * B(j, c / 3) * P[i, j] for i in range(4) "
              "for j in range(4))\n"
              "        print('%.9g %.9g %.9g' % tuple(s))\n";
    kvtest::ScratchDir scratch;
    std::string images;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("img.py"), script.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + scratch.file("img.py") + "'", &images),
              0);
    std::vector<UT_Vector3> byPoint(in->numPoints());
    std::istringstream lines(images);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++) {
            float x, y, z;
            ASSERT_TRUE(bool(lines >> x >> y >> z));
            byPoint[unsigned(surf->getVertex(r, c).getPt()->getNum())] = UT_Vector3(x, y, z);
        }
    std::ostringstream spec;
    spec.precision(9);
    spec << "obj geo1 - 0 0 0 0 0\nregion geo1 1 0 0 0 1 1 1.1 0.3 0.9 1.1 0.3 0.9 1 0 0 0.75 0\n";
    for (const UT_Vector3 &p : byPoint)
        spec << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
    std::string out;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), spec.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/sop/capture_ref.py' '" + scratch.file("in.txt") +
                                     "'",
                                 &out),
              0);
    Reference ref;
    std::istringstream res(out);
    std::string kind;
    while (res >> kind) {
        int i;
        res >> i;
        if (kind == "w") {
            int r;
            float w;
            res >> r >> w;
            ref.weights[i].emplace_back(r, w);
        } else {
            float x, y, z;
            res >> x >> y >> z;
        }
    }
    GU_Detail *g = capture->getCookedGeo(c0);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    ASSERT_FALSE(ref.weights.empty());
    expectWeights(*g, ref);
    // The images are not the control points themselves: some weight
    // differs from one taken at the control point.
    int differs = 0;
    for (unsigned i = 0; i < in->numPoints(); i++) {
        const UT_Vector4 &p = in->point(i)->getPos();
        differs += (UT_Vector3(p.x(), p.y(), p.z()) - byPoint[i]).length() > 1e-3f;
    }
    EXPECT_GT(differs, 0);
}

// The weight table of many points is weighed against the memory budget
// before it widens.
TEST_F(SOP_CaptureProjectTest, WideTablesAreRefusedPastTheBudget)
{
    load(theHierarchyParms);
    command("opparm /obj/geo1/line1 points ( 2000 )");
    OP_Context c0(0.0f);
    ASSERT_NE(line->getCookedGeo(c0), nullptr);
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 4096);
    GU_Detail *g = capture->getCookedGeo(c0);
    UT_MemoryBudget::setLimit(0);
    EXPECT_EQ(g, nullptr);
    EXPECT_NE(errorsOf(capture).find("memory budget"), std::string::npos) << errorsOf(capture);
    ASSERT_NE(capture->getCookedGeo(c0), nullptr) << errorsOf(capture);
}

// The deform keeps each point's position and its region indices and
// weights (12 + 8 bytes a pair) between cooks: asked of the memory budget
// before they are made, refused with an error when there is no room (held
// data stays within the budget), counted while kept, and read again at the
// next cook with room even though the capture has not cooked since. A
// second deform of the same capture is given room for all a first one
// holds but half of its capture data.
TEST_F(SOP_CaptureProjectTest, KeptCaptureDataCountsAgainstTheMemoryBudget)
{
    load(theHierarchyParms);
    const int points = 2000;
    const double captureBytes = double(points) * (12 + 8);
    command("opparm /obj/geo1/line1 points ( " + std::to_string(points) + " )");
    OP_Context c0(0.0f);
    ASSERT_NE(capture->getCookedGeo(c0), nullptr) << errorsOf(capture);
    const int captureCooks = capture->getCookCount();
    int64_t before = UT_MemoryBudget::getHeld();
    ASSERT_NE(deform->getCookedGeo(c0), nullptr) << errorsOf(deform);
    const int64_t deformCost = UT_MemoryBudget::getHeld() - before;
    ASSERT_GT(double(deformCost), captureBytes);

    command("opcf /obj/geo1; opadd deform deform2; opwire capture1 -0 deform2");
    SOP_Node *second = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/deform2"));
    ASSERT_NE(second, nullptr) << log.str();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + deformCost -
                              int64_t(captureBytes / 2));
    GU_Detail *g = second->getCookedGeo(c0);
    const int64_t held = UT_MemoryBudget::getHeld(), limit = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(0);
    EXPECT_EQ(g, nullptr);
    EXPECT_LE(held, limit);
    // Refused before it was made (the refusal's own text), not found past
    // the budget after the cook.
    EXPECT_NE(errorsOf(second).find("Not enough memory budget"), std::string::npos)
        << errorsOf(second);

    before = UT_MemoryBudget::getHeld();
    command("opparm /obj/geo1/deform2 delColAtr ( 1 )");
    g = second->getCookedGeo(c0);
    ASSERT_NE(g, nullptr) << errorsOf(second);
    EXPECT_EQ(capture->getCookCount(), captureCooks);
    EXPECT_GE(double(UT_MemoryBudget::getHeld() - before), captureBytes);
    // At the capture pose the kept positions come back unmoved.
    GU_Detail *in = line->getCookedGeo(c0);
    ASSERT_EQ(g->numPoints(), in->numPoints());
    for (unsigned i = 0; i < g->numPoints(); i += 97) {
        EXPECT_NEAR(g->point(i)->getPos().x(), in->point(i)->getPos().x(), 1e-5f) << i;
        EXPECT_NEAR(g->point(i)->getPos().y(), in->point(i)->getPos().y(), 1e-5f) << i;
    }
}

// A point group limits the capture to its points (the others keep no
// pairs); display mode takes each object's display operator; an unknown
// group is SOP error 2 and nothing is captured.
TEST_F(SOP_CaptureProjectTest, GroupsAndDisplayRegions)
{
    load("{\n    group\t( 2-7 )\n    rootbone\t( bone1 )\n    captregionsop\t( 0 )\n"
         "    weightFrom\t( 1 )\n    captframe\t( 1 )\n}\n");
    Reference ref = reference(0.0f, 0.0f);
    for (auto it = ref.weights.begin(); it != ref.weights.end();)
        it = it->first >= 2 && it->first <= 7 ? std::next(it) : ref.weights.erase(it);
    ASSERT_FALSE(ref.weights.empty());
    OP_Context c0(0.0f);
    GU_Detail *g = capture->getCookedGeo(c0);
    ASSERT_NE(g, nullptr) << errorsOf(capture);
    expectWeights(*g, ref);
    EXPECT_NE(errorsOf(capture).find(std::to_string(ref.weights.size()) + " (of 12)"),
              std::string::npos)
        << errorsOf(capture);

    command("opparm /obj/geo1/capture1 group nosuch");
    EXPECT_EQ(capture->getCookedGeo(c0), nullptr);
    EXPECT_NE(errorsOf(capture).find("Invalid group (nosuch)."), std::string::npos)
        << errorsOf(capture);
}

// Deformed normals: a held model of points with normals; each normal
// turns by the inverse transpose of its regions' moves, blended by the
// weights (not made unit length).
TEST_F(SOP_CaptureProjectTest, NormalsTurnWithTheirRegions)
{
    std::ostringstream geo;
    geo.precision(9);
    geo << "PGEO V5\nNPoints 12 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
           "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
           "PointAttrib\nN 3 vector 0 0 0\n";
    for (int i = 0; i < 12; i++) {
        const float u = float(i) / 11;
        geo << 0.3f - 0.5f * u << " " << -0.4f + 3.0f * u << " " << 0.1f - 0.2f * u << " 1 ("
            << 1.0f - u << " " << 0.5f * u << " " << 0.25f + u << ")\n";
    }
    geo << "beginExtra\nendExtra\n";
    load(theHierarchyParms, {{"obj/geo1/line1.init", "type = model\n"},
                             {"obj/geo1/line1.parm", "{\n}\n"},
                             {"obj/geo1/line1.def", "flags = lock on\nend\n"},
                             {"obj/geo1/line1.data", geo.str()},
                             {"obj/geo1/deform1.parm", "{\n    donormal\t( 1 )\n}\n"}});
    OP_Context c1(0.5f);
    GU_Detail *in = line->getCookedGeo(c1);
    ASSERT_NE(in, nullptr) << errorsOf(line) << log.str();
    ASSERT_EQ(in->numPoints(), 12u);
    const int inN = in->findNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(inN, 0);
    std::ostringstream normals;
    normals.precision(9);
    for (unsigned i = 0; i < in->numPoints(); i++) {
        const float *n = in->point(i)->getData().floatAt(inN);
        normals << "nrm " << n[0] << " " << n[1] << " " << n[2] << "\n";
    }
    const Reference ref = reference(0.0f, 30.0f, {}, normals.str());
    ASSERT_EQ(ref.normals.size(), size_t(in->numPoints()));
    GU_Detail *out = deform->getCookedGeo(c1);
    ASSERT_NE(out, nullptr) << errorsOf(deform);
    const int outN = out->findNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(outN, 0);
    int turned = 0;
    for (unsigned i = 0; i < out->numPoints(); i++) {
        const float *n = out->point(i)->getData().floatAt(outN);
        const UT_Vector3 &want = ref.normals.at(int(i));
        EXPECT_NEAR(n[0], want.x(), 2e-5f) << i;
        EXPECT_NEAR(n[1], want.y(), 2e-5f) << i;
        EXPECT_NEAR(n[2], want.z(), 2e-5f) << i;
        const float *was = in->point(i)->getData().floatAt(inN);
        turned += std::fabs(n[0] - was[0]) > 1e-3f;
    }
    EXPECT_GT(turned, 0);
}

// The deform's own settings, the bones turned 30 degrees: by default the
// capture attributes go and the colours stay; with the capture attributes
// kept, a second deform below the first finds them and moves the points on
// from where the first left them; point colours go only when asked; a
// group that names nothing is SOP error 2 and gives no geometry.
TEST_F(SOP_CaptureProjectTest, DeformSettingsAndKeptAttributes)
{
    struct Case {
        const char *what;
        const char *parms;
        bool second; // a deform2 below deform1, shown
        bool keepsCapture, keepsColour, fails;
    } cases[] = {
        {"defaults", "{\n}\n", false, false, true, false},
        {"kept", "{\n    delCaptAtr\t( 0 )\n    delColAtr\t( 1 )\n}\n", true, true, false,
         false},
        {"bad group", "{\n    group\t( nosuch )\n}\n", false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entries more = {{"obj/geo1/deform1.parm", c.parms}};
        if (c.second) {
            more.push_back({"obj/geo1/deform1.def", "inputs\n{\n0\tcapture1\n}\nend\n"});
            more.push_back({"obj/geo1/deform2.init", "type = deform\n"});
            more.push_back({"obj/geo1/deform2.def",
                            "inputs\n{\n0\tdeform1\n}\nflags = display on\nend\n"});
        }
        load(theHierarchyParms, more);
        OP_Context c1(0.5f);
        const Reference ref = reference(0.0f, 30.0f);
        GU_Detail *in = line->getCookedGeo(c1);
        ASSERT_NE(in, nullptr);
        GU_Detail *out = deform->getCookedGeo(c1);
        if (c.fails) {
            EXPECT_EQ(out, nullptr);
            EXPECT_NE(errorsOf(deform).find("Invalid group (nosuch)."), std::string::npos)
                << errorsOf(deform);
            continue;
        }
        ASSERT_NE(out, nullptr) << errorsOf(deform);
        EXPECT_NE(errorsOf(deform).find("max number of regions per point: 2"), std::string::npos)
            << errorsOf(deform);
        EXPECT_EQ(out->findPointCaptureAttribute() >= 0, c.keepsCapture);
        EXPECT_EQ(out->findCaptureDataAttribute() >= 0, c.keepsCapture);
        EXPECT_EQ(out->attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX) != nullptr, c.keepsCapture);
        EXPECT_EQ(out->findDiffuseAttribute(GEO_POINT_DICT) >= 0, c.keepsColour);
        expectPositions(*out, ref);
        if (!c.second)
            continue;
        auto *second = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/deform2"));
        ASSERT_NE(second, nullptr) << log.str();
        GU_Detail *twice = second->getCookedGeo(c1);
        ASSERT_NE(twice, nullptr) << errorsOf(second);
        EXPECT_LT(twice->findPointCaptureAttribute(), 0);
        int differ = 0;
        for (unsigned i = 0; i < out->numPoints(); i++) {
            const UT_Vector4 &p = out->point(i)->getPos();
            const UT_Vector4 &q = twice->point(i)->getPos();
            differ += std::fabs(q.x() - p.x()) + std::fabs(q.y() - p.y()) > 1e-3f;
        }
        EXPECT_GT(differ, 0);
    }
}

} // namespace
