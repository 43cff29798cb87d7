// The clip operator: its parameter layout, the kept side of the plane
// against a numpy half-space clip of the input box, the groups of "All
// Primitives", its errors, and a project loaded through the director with
// an animated distance.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Clip.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ch/CH_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "io/VFS_Archive.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/gu/GQ_TestMeshes.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;

// What the reference script reports for one plane. Index 0 is the side above and 1 the side below;
// lo and hi are the smallest and largest signed distance from the plane among the vertices of that
// side.
struct ClipRef {
    double area[2];   // above, below
    double lo[2], hi[2];
    int pieces[2];    // input polygons with a part of non-zero area there
};

// n . p + d of every vertex of the primitive.
void
clipValues(const GEO_Primitive *p, const UT_Vector3 &n, float d, double &lo, double &hi)
{
    // lo and hi are widened, not reset, so one pair can gather the extremes of many primitives.
    // The caller starts them at 1e30 and -1e30.
    for (int i = 0; i < p->getVertexCount(); i++) {
        const UT_Vector4 &q = p->getVertex(unsigned(i)).getPos();
        double v = double(n.x()) * q.x() + double(n.y()) * q.y() + double(n.z()) * q.z() + d;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// Half the length of the summed cross products of neighbouring vertices, which gives the area of a
// flat polygon in any plane, convex or not. The unit square sums to (0, 0, 2), so its area is 1.
// An edge walked once each way cancels out, so the bridge to a hole adds nothing.
double
clipArea(const GEO_Primitive *p)
{
    double s[3] = {0, 0, 0};
    int m = p->getVertexCount();
    for (int i = 0; i < m; i++) {
        const UT_Vector4 &a = p->getVertex(unsigned(i)).getPos();
        // The modulo joins the last vertex back to the first.
        const UT_Vector4 &b = p->getVertex(unsigned((i + 1) % m)).getPos();
        s[0] += double(a.y()) * b.z() - double(a.z()) * b.y();
        s[1] += double(a.z()) * b.x() - double(a.x()) * b.z();
        s[2] += double(a.x()) * b.y() - double(a.y()) * b.x();
    }
    return 0.5 * std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
}

// One plane and the side to keep. dir is passed on as given, of any length. A case handed to
// clipReference needs a unique name without spaces, because the script's answer is read back word
// by word and keyed by that name.
struct ClipCase {
    const char *name;
    float dir[3];
    float dist;
    int keep;
};

// The reference of every case over the polygons of input.
std::map<std::string, ClipRef>
clipReference(const GU_Detail &input, const std::vector<ClipCase> &cases)
{
    // The script's input is text: a line for each case, then a line for each polygon. The stream
    // writes six significant digits, which is exact for the box's corners but would round longer
    // coordinates.
    std::ostringstream in;
    for (const ClipCase &c : cases)
        in << "case " << c.name << " " << c.dir[0] << " " << c.dir[1] << " " << c.dir[2] << " "
           << c.dist << "\n";
    // Each primitive gets a line of its own because the script counts pieces per input polygon.
    for (unsigned i = 0; i < input.numPrimitives(); i++) {
        const GEO_Primitive *p = input.primitive(i);
        in << "poly";
        for (int k = 0; k < p->getVertexCount(); k++) {
            const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
            in << " " << q.x() << " " << q.y() << " " << q.z();
        }
        in << "\n";
    }
    kvtest::ScratchDir dir;
    std::map<std::string, ClipRef> refs;
    // Any failure, in writing the file or in running the script, returns an empty map. Callers
    // compare the map's size with the number of cases, so a missing reference cannot pass for a
    // match.
    if (!kvtest::writeFile(dir.file("clip.txt"), in.str()))
        return refs;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/clip_ref.py' '" + dir.file("clip.txt") + "'",
                           &out) != 0)
        return refs;
    std::istringstream rs(out);
    std::string name;
    while (rs >> name) {
        ClipRef r;
        // The order is fixed by the script: area, lo and hi above, the same three below, then the
        // two piece counts.
        rs >> r.area[0] >> r.lo[0] >> r.hi[0] >> r.area[1] >> r.lo[1] >> r.hi[1] >>
            r.pieces[0] >> r.pieces[1];
        refs[name] = r;
    }
    return refs;
}

// The unit normal that distances are measured along. Only the direction is scaled, not the
// distance: (0, 2, 0) has s = 4 and k = 0.5 and becomes (0, 1, 0), while dist keeps its value.
UT_Vector3
clipNormal(const float dir[3])
{
    UT_Vector3 n(dir[0], dir[1], dir[2]);
    float s = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    // A zero vector is returned as it is rather than divided by zero, and one already of unit
    // length is left alone to avoid needless rounding.
    if (s > 1.1754944e-38f && s != 1.0f) {
        float k = 1.0f / std::sqrt(s);
        n = UT_Vector3(dir[0] * k, dir[1] * k, dir[2] * k);
    }
    return n;
}

// Most tests build one box and clip with clipOfBox and then run many planes through the same clip
// with setCase, so every case after the first is also a recook with changed parameters.
class SOP_ClipTest : public SopFixture {
protected:
    // A consolidated box 2 x 4 x 2 about the origin, wired into a clip.
    SOP_Node *clipOfBox()
    {
        SOP_Node *box = make("box");
        box->setFloat("size", 2, 0, 0);
        box->setFloat("size", 4, 1, 0);
        box->setFloat("size", 2, 2, 0);
        box->setInt("consolidatepts", 1, 0, 0);
        box->setInt("texture", 0, 0, 0);
        // Kept so that a test can cook the uncut box and hand its polygons to the reference.
        input = box;
        SOP_Node *clip = make("clip");
        clip->setInput(0, box);
        return clip;
    }
    // Sets the direction, distance and kept side only. The group, the "newg" toggle and the group
    // names stay as the test last left them, also from one case to the next.
    static void setCase(SOP_Node *clip, const ClipCase &c)
    {
        for (int i = 0; i < 3; i++)
            clip->setFloat("dir", c.dir[i], i, 0);
        clip->setFloat("dist", c.dist, 0, 0);
        clip->setInt("clipop", c.keep, 0, 0);
    }
    // The box of the latest clipOfBox call, null before the first.
    SOP_Node *input = nullptr;
};

TEST_F(SOP_ClipTest, ParameterLayout)
{
    struct Row {
        const char *token;
        unsigned type;
        int size;
        const char *defaults;
    } rows[] = {
        {"group", 0x3, 1, ""},
        {"clipop", 0x1, 1, "0"},
        {"dist", 0x202, 1, "0"},
        {"dir", 0x612, 3, "0 1 0"},
        {"newg", 0x101, 1, "0"},
        {"above", 0x3, 1, "above_plane"},
        {"below", 0x3, 1, "below_plane"},
        {"parm", 0, 1, nullptr}, // the terminating template
    };
    const PRM_Template *t = SOPgetClipTemplates();
    // The last row is the terminator, so a parameter added at the end of the list fails here as
    // well as one changed in the middle.
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        // The terminating row has no defaults to compare.
        if (!r.defaults)
            continue;
        std::string got;
        // Joins the component defaults with spaces, so dir reads "0 1 0". A missing default gives
        // -99, which cannot be taken for a real 0. The conversion to int drops fractions, so rows
        // can hold whole numbers only.
        for (int k = 0; k < r.size; k++) {
            const PRM_Default *d = t[i].getDefault(k);
            if (k)
                got += " ";
            if (r.type == 0x3)
                got += d && d->getString() ? d->getString() : "";
            else
                got += std::to_string(int(d ? d->getFloat() : -99));
        }
        EXPECT_EQ(got, r.defaults);
    }
    // Compares addresses: the parameter must use the shared primitive group menu itself, not a
    // list with the same entries.
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPprimGroupMenu());
    const PRM_ChoiceList *keep = t[1].getChoiceListPtr();
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->getType(), 0x1001);
    // The order is part of the check, since a menu value is set by index in these tests and by
    // token in the project test.
    EXPECT_EQ(listedTokens(keep->getItems(), 10), (std::vector<std::string>{"above", "below",
                                        "both"}));
    const PRM_Range *range = t[2].getRangePtr();
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->getMinFlags(), PRM_RANGE_UI);
    EXPECT_EQ(range->getMaxFlags(), PRM_RANGE_UI);
    EXPECT_EQ(range->getMinValue(), -5);
    EXPECT_EQ(range->getMaxValue(), 5);
    // Every parameter but dist, at index 2, goes without a range.
    for (int i : {0, 1, 3, 4, 5, 6})
        EXPECT_EQ(t[i].getRangePtr(), nullptr) << i;
}

// The script clips the box's own cooked polygons, and each result is compared by total area, by
// its reach on either side of the plane and by polygon count. Together these catch a wrong side, a
// shifted plane and a lost or doubled piece without depending on the order of vertices.
TEST_F(SOP_ClipTest, KeptSideMatchesANumpyHalfSpaceClip)
{
    const std::vector<ClipCase> cases = {
        {"defaults", {0, 1, 0}, 0, SOP_CLIP_ABOVE},
        {"distance_1", {0, 1, 0}, 1, SOP_CLIP_ABOVE},
        {"direction_020", {0, 2, 0}, 0, SOP_CLIP_ABOVE},
        {"below", {0, 1, 0}, 0, SOP_CLIP_BELOW},
        {"oblique_below", {1, 1, 0.5f}, 0.5f, SOP_CLIP_BELOW},
        {"oblique", {1, 1, 0.5f}, -0.25f, SOP_CLIP_ABOVE},
    };
    SOP_Node *clip = clipOfBox();
    GU_Detail *in = input->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->numPrimitives(), 6u);
    std::map<std::string, ClipRef> refs = clipReference(*in, cases);
    ASSERT_EQ(refs.size(), cases.size());
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.name);
        setCase(clip, c);
        GU_Detail *d = clip->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(clip);
        const ClipRef &r = refs[c.name];
        // Turns the kept side into the index used by ClipRef.
        const int side = c.keep == SOP_CLIP_ABOVE ? 0 : 1;
        // The extremes are distances only if the normal has unit length, so it is normalised here
        // while the operator gets the raw direction.
        UT_Vector3 n = clipNormal(c.dir);
        double area = 0, lo = 1e30, hi = -1e30;
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            area += clipArea(d->primitive(i));
            clipValues(d->primitive(i), n, c.dist, lo, hi);
        }
        EXPECT_NEAR(area, r.area[side], 1e-4);
        EXPECT_NEAR(lo, r.lo[side], 1e-5);
        EXPECT_NEAR(hi, r.hi[side], 1e-5);
        // One polygon for each input polygon with a part on the kept side.
        EXPECT_EQ(int(d->numPrimitives()), r.pieces[side]);
        EXPECT_EQ(clip->getErrorManager().getSeverity(), 0);
    }
    // Distance 1 cuts at y = -1 and direction (0, 2, 0) acts as (0, 1, 0).
    EXPECT_NEAR(refs["distance_1"].lo[0], 0, 1e-6);
    // Above y = -1 the top keeps 2 * 2 = 4 and each of the four sides is 2 wide and 3 high, 28 in
    // all. The cut itself gets no lid, or the area would be 32.
    EXPECT_NEAR(refs["distance_1"].area[0], 4 + 3 * 2 * 4, 1e-6);
    EXPECT_NEAR(refs["direction_020"].area[0], refs["defaults"].area[0], 1e-9);
}

// With both sides kept, the groups are the only record of which piece lies where, so each side is
// measured through its group and compared with the matching half of the reference.
TEST_F(SOP_ClipTest, AllPrimitivesFilesBothSidesIntoGroups)
{
    // In the "edge" case the farthest corner lies at (1 + 2) / sqrt(2) = 2.1213 along the unit
    // normal, and the distance takes just that away, leaving the whole box at or under the plane.
    const std::vector<ClipCase> cases = {
        {"level", {0, 1, 0}, 0.5f, SOP_CLIP_BOTH},
        {"slanted", {1, 2, 0}, 0, SOP_CLIP_BOTH},
        {"oblique", {1, 1, 0.5f}, -0.25f, SOP_CLIP_BOTH},
        // Along the box's edge at x = 1, y = 2: nothing is cut, the box is
        // below.
        {"edge", {1, 1, 0}, -2.12132034f, SOP_CLIP_BOTH},
    };
    SOP_Node *clip = clipOfBox();
    clip->setInt("newg", 1, 0, 0);
    GU_Detail *in = input->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    std::map<std::string, ClipRef> refs = clipReference(*in, cases);
    ASSERT_EQ(refs.size(), cases.size());
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.name);
        setCase(clip, c);
        GU_Detail *d = clip->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(clip);
        GB_PrimitiveGroup *groups[2] = {d->primitiveGroups().find("above_plane"),
                                        d->primitiveGroups().find("below_plane")};
        // Both groups must exist even when one side is empty, as the one above is in the "edge"
        // case.
        ASSERT_NE(groups[0], nullptr);
        ASSERT_NE(groups[1], nullptr);
        const ClipRef &r = refs[c.name];
        UT_Vector3 n = clipNormal(c.dir);
        double total = 0;
        for (int side = 0; side < 2; side++) {
            SCOPED_TRACE(side ? "below" : "above");
            double area = 0, lo = 1e30, hi = -1e30;
            int pieces = 0;
            for (unsigned i = 0; i < d->numPrimitives(); i++) {
                const GEO_Primitive *p = d->primitive(i);
                if (!groups[side]->contains(p))
                    continue;
                // No piece may be in both groups. With the entry count checked after the loop,
                // this puts every primitive in exactly one.
                EXPECT_FALSE(groups[1 - side]->contains(p));
                // No polygon of no area (a piece cut again on its own edge).
                EXPECT_GT(clipArea(p), 1e-6) << "primitive " << i;
                pieces++;
                area += clipArea(p);
                clipValues(p, n, c.dist, lo, hi);
            }
            EXPECT_EQ(pieces, r.pieces[side]);
            EXPECT_NEAR(area, r.area[side], 1e-4);
            // A side without pieces leaves lo and hi at their starting values, so there is nothing
            // to compare.
            if (pieces) {
                EXPECT_NEAR(lo, r.lo[side], 1e-5);
                EXPECT_NEAR(hi, r.hi[side], 1e-5);
            }
            total += area;
        }
        // Nothing was deleted: the box's whole surface, in one group each.
        EXPECT_NEAR(total, 2 * (2 * 4) * 2 + 2 * 2 * 2, 1e-4);
        EXPECT_EQ(unsigned(groups[0]->entries() + groups[1]->entries()), d->numPrimitives());
    }

    // An empty above name: only the below group.
    clip->setString(UT_String(""), "above", 0, 0);
    GU_Detail *d = clip->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(clip);
    EXPECT_NE(d->primitiveGroups().find("below_plane"), nullptr);
    // The same clip made both groups in the cooks before this one, so a count of one also shows
    // that the old above group does not linger.
    EXPECT_EQ(d->primitiveGroups().numNonInternal(), 1);
}

// "Create Groups" makes a group only for a side whose name is given; a
// keep other than "All Primitives" makes none.
TEST_F(SOP_ClipTest, GroupsOnlyForNamedSides)
{
    struct Case {
        const char *what;
        const char *above, *below;
        int keep;
        std::vector<std::string> groups;
    } cases[] = {
        {"no above name", "", "below_plane", SOP_CLIP_BOTH, {"below_plane"}},
        {"no below name", "up", "", SOP_CLIP_BOTH, {"up"}},
        {"neither", "", "", SOP_CLIP_BOTH, {}},
        {"keep above", "above_plane", "below_plane", SOP_CLIP_ABOVE, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new clip for each case, so that no group or name carries over from the one before.
        SOP_Node *clip = clipOfBox();
        // Distance 0.5 cuts the box at y = -0.5, so both sides have polygons and a named group
        // cannot come out empty.
        setCase(clip, {c.what, {0, 1, 0}, 0.5f, c.keep});
        clip->setInt("newg", 1, 0, 0);
        clip->setString(UT_String(c.above), "above", 0, 0);
        clip->setString(UT_String(c.below), "below", 0, 0);
        GU_Detail *d = clip->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(clip);
        EXPECT_EQ(d->primitiveGroups().numNonInternal(), int(c.groups.size()));
        for (const std::string &name : c.groups) {
            const GB_Group *g = d->primitiveGroups().find(name.c_str());
            ASSERT_NE(g, nullptr) << name;
            EXPECT_GT(g->entries(), 0) << name;
        }
    }
}

// Above Plane and Below Plane are read at time 0: at frame 3 the groups
// keep the names made from $F at frame 1.
TEST_F(SOP_ClipTest, GroupNamesAreReadAtTimeZero)
{
    SOP_Node *clip = clipOfBox();
    setCase(clip, {"both", {0, 1, 0}, 0.5f, SOP_CLIP_BOTH});
    clip->setInt("newg", 1, 0, 0);
    clip->setString(UT_String("up$F"), "above", 0, 0);
    clip->setString(UT_String("down$F"), "below", 0, 0);
    // Time 0 is frame 1, so frame 3 starts (3 - 1) frames later: at 24 frames a second that is 2 /
    // 24 = 0.083 seconds.
    OP_Context frame3(2.0f / OPgetRootManager()->getFramesPerSecond());
    GU_Detail *d = clip->getCookedGeo(frame3);
    ASSERT_NE(d, nullptr) << errors(clip);
    EXPECT_NE(d->primitiveGroups().find("up1"), nullptr);
    EXPECT_NE(d->primitiveGroups().find("down1"), nullptr);
    // A name made at the cooked frame would end in 3, so these two would exist if the names
    // followed time.
    EXPECT_EQ(d->primitiveGroups().find("up3"), nullptr);
    EXPECT_EQ(d->primitiveGroups().find("down3"), nullptr);
}

TEST_F(SOP_ClipTest, ErrorsLeaveTheInputUncut)
{
    struct Case {
        const char *what;
        const char *group;
        int keep, newg;
        int code;
    } cases[] = {
        {"group naming nothing", "nosuch", SOP_CLIP_ABOVE, 0, SOP_ERR_BAD_GROUP},
        // The first clip has made "above_plane" and "below_plane" already.
        {"group names taken", "", SOP_CLIP_BOTH, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first clip creates the two default group names on its output, and the second then
        // meets them on its input.
        SOP_Node *first = make("clip");
        first->setInput(0, geo(4));
        first->setInt("clipop", SOP_CLIP_BOTH, 0, 0);
        first->setInt("newg", 1, 0, 0);
        GU_Detail *in = first->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr) << errors(first);
        ASSERT_EQ(in->primitiveGroups().numNonInternal(), 2);
        SOP_Node *clip = make("clip");
        clip->setInput(0, first);
        clip->setFloat("dist", -1.5f, 0, 0);
        clip->setFloat("dir", 1, 0, 0);
        // The default direction is (0, 1, 0), so y has to be cleared as well as x set to get a
        // plane facing along x.
        clip->setFloat("dir", 0, 1, 0);
        clip->setString(UT_String(c.group), "group", 0, 0);
        clip->setInt("clipop", c.keep, 0, 0);
        clip->setInt("newg", c.newg, 0, 0);
        // An error yields no geometry at all, not a partly cut result.
        EXPECT_EQ(clip->getCookedGeo(ctx), nullptr);
        EXPECT_GE(clip->getErrorManager().findError("SOP", c.code), 0) << errors(clip);
    }
    // With the error gone the same plane cuts the triangle at x = 1.5.
    SOP_Node *clip = make("clip");
    clip->setInput(0, geo(4));
    clip->setFloat("dist", -1.5f, 0, 0);
    clip->setFloat("dir", 1, 0, 0);
    clip->setFloat("dir", 0, 1, 0);
    GU_Detail *d = clip->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(clip);
    ASSERT_EQ(d->numPrimitives(), 1u);
    for (int i = 0; i < d->primitive(0)->getVertexCount(); i++)
        EXPECT_GE(d->primitive(0)->getVertex(unsigned(i)).getPos().x(), 1.5f - 1e-6f);
}

// A project written with our archive writer: a box clipped with a keyed
// distance, loaded through the director and cooked at two frames.
class SOP_ClipProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_ClipProjectTest, AnimatedDistanceCooksAtTwoFrames)
{
    const std::string project = dir.file("clip.kvn");
    {
        // The stream must close before the command reads the file, hence the block around it.
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm", "{\n    size\t( 2 4 2 )\n    consolidatepts\t( 1 )\n}\n"},
            {"obj/geo1/clip1.init", "type = clip\n"},
            {"obj/geo1/clip1.parm", "{\n    dir\t( 0 1 0 )\n    clipop\t( above )\n}\n"},
            {"obj/geo1/clip1.chn",
             "{\n    channel dist\n    {\n      segment { length = 1 "
             "value = 0 1.5 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/clip1.def", "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *clip = dynamic_cast<SOP_Clip *>(director->findNode("/obj/geo1/clip1"));
    ASSERT_NE(clip, nullptr) << err.str();
    // Proves that the channel file was loaded. The frame at t = 0 would pass without it, since the
    // distance there is 0 either way.
    ASSERT_NE(clip->getChannel("dist"), nullptr);

    // The reference over the box's own polygons, one case per frame.
    auto *box = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/box1"));
    ASSERT_NE(box, nullptr);
    OP_Context c0(0.0f);
    // The box has no animation, so its polygons at time 0 serve as the reference input for both
    // frames.
    GU_Detail *in = box->getCookedGeo(c0);
    ASSERT_NE(in, nullptr);
    // The distances are worked out from the key values: linear from 0 to 1.5 over one second gives
    // 0.75 at t = 0.5.
    struct Frame {
        float t, dist;
        const char *name;
    } frames[] = {{0.0f, 0.0f, "t0"}, {0.5f, 0.75f, "t05"}};
    std::vector<ClipCase> cases;
    for (const Frame &f : frames)
        cases.push_back({f.name, {0, 1, 0}, f.dist, SOP_CLIP_ABOVE});
    std::map<std::string, ClipRef> refs = clipReference(*in, cases);
    ASSERT_EQ(refs.size(), 2u);
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        // Goes through the object rather than the clip, so the display flag set in the clip's .def
        // is tested too.
        const GEO_Detail *shown = geo1->getDisplayGeometry(ctx.time);
        ASSERT_NE(shown, nullptr) << err.str();
        double area = 0, lo = 1e30, hi = -1e30;
        UT_Vector3 n(0, 1, 0);
        for (unsigned i = 0; i < shown->numPrimitives(); i++) {
            area += clipArea(shown->primitive(i));
            clipValues(shown->primitive(i), n, f.dist, lo, hi);
        }
        // Index 0 because both frames keep the side above.
        EXPECT_NEAR(area, refs[f.name].area[0], 1e-4);
        EXPECT_NEAR(lo, refs[f.name].lo[0], 1e-5);
        EXPECT_NEAR(hi, refs[f.name].hi[0], 1e-5);
    }
}

} // namespace

namespace {

// Planes a synth may give through expressions: infinite or not-a-number
// distances and directions cook to an end, leaving finite geometry.
TEST_F(SOP_ClipTest, NonFinitePlanesCookToAnEnd)
{
    // There is no reference for these planes. The test asks only that each cook ends without
    // failing and that whatever geometry remains is finite.
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char *what;
        float dir[3];
        float dist;
    } cases[] = {
        {"infinite distance", {0, 1, 0}, inf},
        {"minus infinite distance", {0, 1, 0}, -inf},
        {"nan distance", {0, 1, 0}, nan},
        {"nan direction", {nan, 1, 0}, 0},
        {"infinite direction", {inf, 0, 0}, 0},
        {"zero direction", {0, 0, 0}, 0},
    };
    SOP_Node *clip = clipOfBox();
    // Turned on for the whole run, so keeping both sides also files pieces into groups by these
    // planes.
    clip->setInt("newg", 1, 0, 0);
    for (const Case &c : cases)
        for (int keep : {SOP_CLIP_ABOVE, SOP_CLIP_BELOW, SOP_CLIP_BOTH}) {
            SCOPED_TRACE(std::string(c.what) + " keep " + std::to_string(keep));
            setCase(clip, {c.what, {c.dir[0], c.dir[1], c.dir[2]}, c.dist, keep});
            GU_Detail *d = clip->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errors(clip);
            // The box has six polygons, so none may be split in two by such a plane.
            EXPECT_LE(d->numPrimitives(), 6u);
            for (unsigned i = 0; i < d->numPoints(); i++) {
                const UT_Vector4 &p = d->point(i)->getPos();
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) &&
                            std::isfinite(p.z()));
            }
        }
}

} // namespace

namespace {

// A disc with a hole (two circles joined by the hole operator's bridge)
// clipped through the hole, through the bridge alone and beside both: the
// kept pieces against shapely's cut of the disc and its hole
// (tests/gu/cut_ref.py), the hole kept in the piece that holds it.
TEST_F(SOP_ClipTest, AHoledDiscKeepsItsHoleWhereverThePlaneFalls)
{
    // The smaller circle, radius 0.5 about (0.3, 0.2), lies well inside the larger one of radius
    // 2, so the hole operator can join the two.
    SOP_Node *outer = make("circle");
    outer->setInt("type", 1, 0, 0);
    outer->setFloat("rad", 2, 0, 0);
    outer->setFloat("rad", 2, 1, 0);
    outer->setInt("divs", 12, 0, 0);
    SOP_Node *inner = make("circle");
    inner->setInt("type", 1, 0, 0);
    inner->setFloat("rad", 0.5f, 0, 0);
    inner->setFloat("rad", 0.5f, 1, 0);
    inner->setInt("divs", 8, 0, 0);
    inner->setFloat("t", 0.3f, 0, 0);
    inner->setFloat("t", 0.2f, 1, 0);
    SOP_Node *merge = make("merge");
    merge->setInput(0, outer);
    merge->setInput(1, inner);
    SOP_Node *hole = make("hole");
    hole->setInput(0, merge);
    SOP_Node *clip = make("clip");
    clip->setInput(0, hole);

    // The merged circles before bridging: primitive 0 is the outline and 1 the hole, in the order
    // of the merge's inputs. The reference is given these separate rings, not the bridged polygon.
    GU_Detail *loops = merge->getCookedGeo(ctx);
    ASSERT_NE(loops, nullptr) << errors(merge);
    ASSERT_EQ(loops->numPrimitives(), 2u);
    GU_Detail *holed = hole->getCookedGeo(ctx);
    ASSERT_NE(holed, nullptr) << errors(hole);
    ASSERT_EQ(holed->numPrimitives(), 1u);
    // The bridge's ends: the two points the polygon walks twice.
    std::map<const GEO_Point *, int> uses;
    const GEO_Primitive *disc = holed->primitive(0);
    // Counts how often the polygon visits each point. The bridge is walked out and back, so 12 + 8
    // points give 22 vertices, and the two extra visits fall on its ends.
    for (int i = 0; i < disc->getVertexCount(); i++)
        uses[disc->getVertex(unsigned(i)).getPt()]++;
    std::vector<UT_Vector3> ends;
    for (const auto &u : uses)
        if (u.second == 2)
            ends.push_back(UT_Vector3(u.first->getPos().x(), u.first->getPos().y(), 0));
    ASSERT_EQ(ends.size(), 2u);
    const UT_Vector3 centre(0.3f, 0.2f, 0);
    // a: the end on the outline, h: the end on the hole.
    UT_Vector3 a = ends[0], h = ends[1];
    // The end nearer the hole's centre belongs to the hole; the map is ordered by address, so the
    // two may come in either order.
    if ((a - centre).length() < (h - centre).length())
        std::swap(a, h);
    // The unit direction from the hole to the outline, used below as a plane normal.
    UT_Vector3 along = a - h;
    along.normalize();

    struct Case {
        std::string name;
        UT_Vector3 n;
        float d;
        int bridged; // kept pieces that hold the hole
    };
    std::vector<std::vector<UT_Vector3>> rings(2);
    // The hole's corner furthest along x.
    float holeRight = -1e9f;
    // Copies the two rings for the reference and finds the hole's largest x from the cooked
    // points, so that the touching plane passes through the corner's own value.
    for (unsigned p = 0; p < 2; p++)
        for (int i = 0; i < loops->primitive(p)->getVertexCount(); i++) {
            const UT_Vector4 &q = loops->primitive(p)->getVertex(unsigned(i)).getPos();
            rings[p].push_back(UT_Vector3(q.x(), q.y(), q.z()));
            if (p == 1)
                holeRight = std::max(holeRight, q.x());
        }
    const UT_Vector3 mid = (a + h) * 0.5f;
    // A distance of -dot(n, p) puts the plane through p, so the second case cuts the bridge at its
    // middle, at right angles. The third faces away from the bridge and keeps only what lies 1.5
    // or more from the origin on the far side.
    const std::vector<Case> planes = {
        {"through the hole", {1, 0, 0}, -0.3f, 0},
        {"through the bridge alone", along, -float(dot(along, mid)), 1},
        {"beside hole and bridge", -along, -1.5f, 1},
        // The piece on the hole's side holds it, joined to its outline at
        // the corner.
        {"touching the hole's corner", {1, 0, 0}, -holeRight, 1},
    };
    std::ostringstream in;
    // Nine digits carry a float through text unchanged; the circles' corners, unlike the box's,
    // need them.
    in.precision(9);
    // The rings are written again after every plane, and the answers refer to a plane by its
    // position in this list.
    for (const Case &c : planes) {
        gqtest::cutRefPlane(in, c.n, c.d);
        gqtest::cutRefPolygon(in, rings);
    }
    std::string out;
    ASSERT_TRUE(gqtest::runCutReference(in.str(), out));
    // Areas of the pieces of each case and side.
    std::map<std::pair<size_t, int>, std::vector<double>> ref;
    std::istringstream rs(out);
    // Each output line is one piece: a word, the plane's index, the side as 1 or -1, and the area.
    for (std::string line; std::getline(rs, line);) {
        std::istringstream w(line);
        std::string word;
        size_t index = 0;
        int side = 0;
        double area = 0;
        w >> word >> index >> side >> area;
        ref[{index, side}].push_back(area);
    }
    for (size_t ci = 0; ci < planes.size(); ci++) {
        const Case &c = planes[ci];
        for (int keep : {SOP_CLIP_ABOVE, SOP_CLIP_BELOW}) {
            SCOPED_TRACE(c.name + (keep == SOP_CLIP_ABOVE ? ", above" : ", below"));
            setCase(clip, {"", {c.n.x(), c.n.y(), c.n.z()}, c.d, keep});
            GU_Detail *d = clip->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errors(clip);
            // A side for which the reference listed no pieces gives an empty list here, so the
            // clip must give none either.
            std::vector<double> want = ref[{ci, keep == SOP_CLIP_ABOVE ? 1 : -1}];
            std::vector<double> got;
            int bridged = 0;
            const float sign = keep == SOP_CLIP_ABOVE ? 1.0f : -1.0f;
            for (unsigned i = 0; i < d->numPrimitives(); i++) {
                const GEO_Primitive *p = d->primitive(i);
                got.push_back(clipArea(p));
                std::map<const GEO_Point *, int> seen;
                for (int v = 0; v < p->getVertexCount(); v++) {
                    const UT_Vector4 &q = p->getVertex(unsigned(v)).getPos();
                    // Every kept vertex must lie on the kept side within rounding. The z term is
                    // left out because the discs lie in z = 0.
                    EXPECT_GE(sign * (c.n.x() * q.x() + c.n.y() * q.y() + c.d), -1e-5f);
                    seen[p->getVertex(unsigned(v)).getPt()]++;
                }
                // A piece with fewer distinct points than vertices walks some point twice, which
                // marks it as holding the hole through a bridge.
                bridged += int(seen.size()) < p->getVertexCount();
            }
            // The clip and the reference may list pieces in different orders, so the areas are
            // matched by size.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); k++)
                EXPECT_NEAR(got[k], want[k], 1e-4);
            // The hole stays on the side that holds it.
            const bool holeKept = sign * (dot(c.n, centre) + c.d) > 0;
            // The plane through the hole passes through its centre, where rounding may tip
            // holeKept either way; that case expects 0 on both sides, so the outcome does not
            // matter.
            EXPECT_EQ(bridged, holeKept ? c.bridged : 0);
        }
    }
}

} // namespace
