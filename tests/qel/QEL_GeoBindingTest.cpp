// Programs run over the points of a detail through the geometry binding:
// batches, globals loaded and stored, normals computed for reading and
// recomputed after moves, exports turned into attributes, and other point
// attributes bound to parameters.
#include "tests/qel/QEL_LibHarness.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_GeoBinding.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace qellibtest;

namespace {

class QEL_GeoBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELsetVaryingSize(256);
        QELinstallLibrary();
        ctx = std::make_unique<QEL_GeoContext>("Sop");
        ctx->addOpGroups(QEL_GROUP_ALL);
        QELaddGeoOps(*ctx, 1);
    }

    // Loads the text and runs it once over every point of gdp.
    bool cook(GU_Detail &gdp, const std::string &text, std::vector<const char *> args = {"t"},
              std::vector<const GU_Detail *> inputs = {})
    {
        auto code = std::make_unique<QEL_Code>(*ctx);
        if (!code->loadText(text.c_str()))
            return false;
        code->setName("t");
        QEL_Code *c = ctx->adoptCode(std::move(code));
        std::unique_ptr<QEL_GlobalDecls> decls = QELmakeAttribDecls(gdp, 222);
        std::unique_ptr<QEL_Instance> inst(c->createInstance(
            (int)args.size(), args.data(), decls.get(), QELgetGeoWritableGlobals(), 256));
        if (!inst)
            return false;
        QEL_GeoData data;
        QEL_AttribBinding attribs(222);
        data.bindInstance(inst.get());
        attribs.match(gdp, *inst);
        for (size_t k = 0; k < inputs.size(); k++)
            data.setInput((int)k, inputs[k]);
        return QELrunGeoProgram(*inst, data, attribs, gdp, nullptr, 1.0f, 25.0f, 1.0f / 24) != 0;
    }

    static void points(GU_Detail &gdp, int n)
    {
        for (int i = 0; i < n; i++)
            gdp.appendPoint()->setPos(UT_Vector4((float)i, 0.5f * i, 0, 1));
    }
    // A square in the XY plane.
    static void square(GU_Detail &gdp)
    {
        GEO_Primitive *p = GU_PrimPoly::build(&gdp, 4, 0, 1);
        const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (unsigned i = 0; i < 4; i++)
            p->getVertex(i).getPt()->setPos(UT_Vector4(xy[i][0], xy[i][1], 0, 1));
    }
    static const float *pointFloats(const GU_Detail &gdp, int pt, const char *name, int size,
                                    int type)
    {
        int off = gdp.pointAttribs().getOffset(name, size, type);
        if (off < 0)
            return nullptr;
        return reinterpret_cast<const float *>(gdp.point((unsigned)pt)->getData().data() + off);
    }

    MessageSink sink;
    std::unique_ptr<QEL_Context> ctx;
};

// 257 points run as one batch of 256 and one of 1: every point gets its own
// number and position back.
TEST_F(QEL_GeoBindingTest, BatchesCoverEveryPoint)
{
    GU_Detail gdp;
    points(gdp, 257);
    ASSERT_TRUE(cook(gdp, "_decl f float local\n_decl one vector const 1 0 0\n"
                          "set@FI f ptnum\nset@VF Cd f\nadd P one\n"));
    for (int i : {0, 1, 255, 256}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gdp.point((unsigned)i)->getPos().x(), (float)i + 1);
        EXPECT_EQ(gdp.point((unsigned)i)->getPos().y(), 0.5f * i);
        const float *cd = pointFloats(gdp, i, "Cd", 12, GB_ATTRIB_FLOAT);
        ASSERT_TRUE(cd);
        EXPECT_EQ(cd[2], (float)i);
    }
    // An empty detail runs no batch.
    GU_Detail empty;
    EXPECT_TRUE(cook(empty, "_decl one vector const 1 0 0\nadd P one\n"));
}

// Reading N on a detail without normals sees computed ones and leaves no
// attribute; moving P without writing N recomputes the normals, also on a
// detail that had none. The turned square's normal lies along y.
TEST_F(QEL_GeoBindingTest, NormalsForReadingAndAfterMoves)
{
    GU_Detail read;
    square(read);
    ASSERT_TRUE(cook(read, "set Cd N\n"));
    EXPECT_LT(read.pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR), 0);
    const float *cd = pointFloats(read, 0, "Cd", 12, GB_ATTRIB_FLOAT);
    ASSERT_TRUE(cd);
    EXPECT_EQ(std::fabs(cd[2]), 1.0f);

    // (x, y, z) -> (x, z, y): the square turns into the XZ plane.
    const std::string turn = "_decl x float local\n_decl y float local\n_decl z float local\n"
                             "assign@FFFV x y z P\nset@VFFF P x z y\n";
    GU_Detail moved;
    square(moved);
    moved.computeNormals(0, nullptr, nullptr);
    ASSERT_TRUE(cook(moved, turn));
    const float *n = pointFloats(moved, 2, "N", 12, GB_ATTRIB_VECTOR);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::fabs(n[1]), 1.0f);
    EXPECT_EQ(n[2], 0.0f);

    GU_Detail bare;
    square(bare);
    ASSERT_TRUE(cook(bare, turn));
    EXPECT_EQ(bare.point(2)->getPos().z(), 1.0f);
    n = pointFloats(bare, 2, "N", 12, GB_ATTRIB_VECTOR);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::fabs(n[1]), 1.0f);
    EXPECT_EQ(n[2], 0.0f);

    // Writing N keeps the attribute with the written values.
    GU_Detail written;
    square(written);
    ASSERT_TRUE(cook(written, "_decl up vector const 0 5 0\nset N up\n"));
    n = pointFloats(written, 1, "N", 12, GB_ATTRIB_VECTOR);
    ASSERT_TRUE(n);
    EXPECT_EQ(n[1], 5.0f);
}

// A program that reads N while it moves P sees the normals of the points
// before the move, with or without normals on the detail, and the detail
// keeps what it had: no normals, or the moved square's. The reference is
// the square's Newell normal worked out here, before and after the turn
// into the XZ plane.
TEST_F(QEL_GeoBindingTest, ReadingNWhileMovingSeesTheNormalsBefore)
{
    const std::string program =
        "_decl x float local\n_decl y float local\n_decl z float local\n"
        "set Cd N\nassign@FFFV x y z P\nset@VFFF P x z y\n";
    // The Newell normal of a polygon, divided by its length.
    auto newell = [](const float (*p)[3], int count) {
        double n[3] = {0, 0, 0};
        for (int k = 0; k < count; k++) {
            const float *a = p[k], *b = p[(k + 1) % count];
            n[0] += double(a[2] + b[2]) * (b[1] - a[1]);
            n[1] += double(a[0] + b[0]) * (b[2] - a[2]);
            n[2] += double(a[1] + b[1]) * (b[0] - a[0]);
        }
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return std::vector<float>{float(n[0] / len), float(n[1] / len), float(n[2] / len)};
    };
    const float before[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    float after[4][3];
    for (int i = 0; i < 4; i++)
        after[i][0] = before[i][0], after[i][1] = before[i][2], after[i][2] = before[i][1];
    const std::vector<float> nBefore = newell(before, 4), nAfter = newell(after, 4);
    for (bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "with normals" : "without normals");
        GU_Detail gdp;
        square(gdp);
        if (normals)
            gdp.computeNormals(0, nullptr, nullptr);
        ASSERT_TRUE(cook(gdp, program));
        for (unsigned i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const UT_Vector4 p = gdp.point(i)->getPos();
            EXPECT_EQ(p.x(), after[i][0]);
            EXPECT_EQ(p.y(), after[i][1]);
            EXPECT_EQ(p.z(), after[i][2]);
            const float *cd = pointFloats(gdp, (int)i, "Cd", 12, GB_ATTRIB_FLOAT);
            ASSERT_TRUE(cd);
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(cd[k], nBefore[(size_t)k]) << k;
            const float *n = pointFloats(gdp, (int)i, "N", 12, GB_ATTRIB_VECTOR);
            if (!normals) {
                EXPECT_EQ(n, nullptr);
                continue;
            }
            ASSERT_TRUE(n);
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(n[k], nAfter[(size_t)k]) << k;
        }
    }
}

// Exports become point attributes named after the parameter: a varying
// value per point, a uniform one on every point, none for a string.
TEST_F(QEL_GeoBindingTest, ExportsBecomeAttributes)
{
    GU_Detail gdp;
    points(gdp, 300);
    ASSERT_TRUE(cook(gdp, "_decl k float export 0\n_decl u float export 0\n"
                          "_decl s string export abc\n_decl five float const 5\n"
                          "set@FI k ptnum\nset u five\n"));
    for (int i : {0, 299}) {
        const float *k = pointFloats(gdp, i, "k", 4, GB_ATTRIB_FLOAT);
        const float *u = pointFloats(gdp, i, "u", 4, GB_ATTRIB_FLOAT);
        ASSERT_TRUE(k && u);
        EXPECT_EQ(*k, (float)i);
        EXPECT_EQ(*u, 5.0f);
    }
    for (const GB_Attribute *a = gdp.pointAttribs().head(); a; a = a->nextAttrib())
        EXPECT_STRNE(a->getName(), "s");
}

// Every export widens every point: at most 256 of them are added, and a
// program of more adds none and does not run (thousands of exports from a
// synth would multiply the geometry's memory).
TEST_F(QEL_GeoBindingTest, ExportsAreBounded)
{
    for (int k : {256, 257}) {
        SCOPED_TRACE(k);
        GU_Detail gdp;
        points(gdp, 10);
        std::string text;
        for (int i = 0; i < k; i++)
            text += "_decl k" + std::to_string(i) + " float export 0\n";
        static std::string messages;
        messages.clear();
        QEL_MessageHandler saved = QELgetErrorHandler();
        QELsetErrorHandler([](const char *m) { messages += m; });
        const bool ran = cook(gdp, text);
        QELsetErrorHandler(saved);
        EXPECT_EQ(ran, k <= QEL_GEO_MAX_EXPORTS) << messages;
        EXPECT_EQ(pointFloats(gdp, 9, "k0", 4, GB_ATTRIB_FLOAT) != nullptr,
                  k <= QEL_GEO_MAX_EXPORTS);
        if (k > QEL_GEO_MAX_EXPORTS) {
            EXPECT_NE(messages.find("257 exported attributes on 10 points are more than 256 "
                                    "attributes"),
                      std::string::npos)
                << messages;
        }
    }
}

// A parameter of a point attribute's name and type reads the attribute.
TEST_F(QEL_GeoBindingTest, AttributesBindToParameters)
{
    GU_Detail gdp;
    points(gdp, 3);
    const float def = 0;
    int off = gdp.pointAttribs().addAttribute("mass", 4, GB_ATTRIB_FLOAT, &def);
    for (int i = 0; i < 3; i++)
        *reinterpret_cast<float *>(gdp.point((unsigned)i)->getData().data() + off) = 10.0f + i;
    ASSERT_TRUE(cook(gdp, "_decl mass float parm 1\nset@VF Cd mass\n"));
    for (int i = 0; i < 3; i++) {
        const float *cd = pointFloats(gdp, i, "Cd", 12, GB_ATTRIB_FLOAT);
        ASSERT_TRUE(cd);
        EXPECT_EQ(cd[0], 10.0f + i);
    }
}

// Groups made by newgroup keep the points every batch of the cook adds;
// a uniform point number adds nothing; ingroup reads membership.
TEST_F(QEL_GeoBindingTest, GroupFunctions)
{
    GU_Detail gdp;
    points(gdp, 300);
    ASSERT_TRUE(cook(gdp, "_decl g string const all\n_decl h string const none\n"
                          "_decl zero int const 0\n"
                          "newgroup@S g\naddgroup@SI g ptnum\naddgroup@SI h zero\n"));
    const GB_PointGroup *all = gdp.pointGroups().find("all");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->entries(), 300);
    const GB_PointGroup *none = gdp.pointGroups().find("none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->entries(), 0);
    ASSERT_TRUE(cook(gdp, "_decl g string const all\n_decl k int export 0\n"
                          "_decl one int const 1\n_decl n int local\n"
                          "set n ptnum\nadd n one\ningroup@ISI k g n\n"));
    const int off = gdp.pointAttribs().getOffset("k", 4, GB_ATTRIB_INT);
    ASSERT_GE(off, 0);
    auto k = [&](int pt) {
        return *reinterpret_cast<const int32_t *>(gdp.point((unsigned)pt)->getData().data() + off);
    };
    EXPECT_EQ(k(0), 1);
    EXPECT_EQ(k(298), 1);
    EXPECT_EQ(k(299), 0); // point 300 is past the detail
}

// newgroup and addgroup make (or empty) their group even where no element
// of the run is active: returninline disables every element before them.
TEST_F(QEL_GeoBindingTest, GroupsAreMadeWithEveryElementInactive)
{
    GU_Detail gdp;
    points(gdp, 4);
    GB_PointGroup *old = gdp.pointGroups().newGroup("g", 0);
    ASSERT_TRUE(old);
    old->add(gdp.point(1), 0);
    ASSERT_TRUE(cook(gdp, "_decl g string const g\n_decl h string const h\n"
                          "pushinline :p\nreturninline\n"
                          "newgroup@S g\naddgroup@SI h ptnum\n:p\npopinline\n"));
    const GB_PointGroup *g = gdp.pointGroups().find("g");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->entries(), 0); // emptied by its first use in the cook
    const GB_PointGroup *h = gdp.pointGroups().find("h");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->entries(), 0); // made, but no active element added a point
}

// import reads the input's points: "Pw" as a vector4 with w, a point past
// the input's end gives 0 and a zero value, an unconnected input 0 and the
// value as it was. A vector attribute shorter than the value gives its
// bytes and zeros for the rest: reading the value's full size would run
// past the attribute into the next one or off the point's data.
TEST_F(QEL_GeoBindingTest, ImportFromInputs)
{
    GU_Detail input;
    points(input, 3);
    input.point(1)->getPos().w() = 2.0f;
    const float def[2] = {0, 0};
    const int shortOff = input.pointAttribs().addAttribute("s2", 8, GB_ATTRIB_VECTOR, def);
    if (shortOff >= 0)
        for (unsigned i = 0; i < 3; i++) {
            float *v = reinterpret_cast<float *>(input.point(i)->getData().data() + shortOff);
            v[0] = 7.0f, v[1] = 8.0f;
        }
    GU_Detail gdp;
    points(gdp, 5);
    ASSERT_TRUE(cook(gdp,
                     "_decl pw vector4 export 9 9 9 9\n_decl ok int export 0\n"
                     "_decl sv vector export 9 9 9\n_decl sok int export 0\n"
                     "_decl far int export 0\n_decl farv float export 9\n"
                     "_decl name string const Pw\n_decl sname string const s2\n"
                     "_decl zero int const 0\n_decl two int const 2\n"
                     "import@ISPI ok name pw zero\nimport@ISVI sok sname sv zero\n"
                     "import@ISFI far sname farv two\n",
                     {"t"}, {&input}));
    auto at = [&](const char *name, int size, int type, int pt) {
        const int off = gdp.pointAttribs().getOffset(name, size, type);
        EXPECT_GE(off, 0) << name;
        return gdp.point((unsigned)pt)->getData().data() + off;
    };
    const float *pw1 = reinterpret_cast<const float *>(at("pw", 16, GB_ATTRIB_FLOAT, 1));
    EXPECT_EQ(std::vector<float>(pw1, pw1 + 4), (std::vector<float>{1, 0.5f, 0, 2}));
    EXPECT_EQ(*reinterpret_cast<const int32_t *>(at("ok", 4, GB_ATTRIB_INT, 1)), 1);
    const float *pw4 = reinterpret_cast<const float *>(at("pw", 16, GB_ATTRIB_FLOAT, 4));
    EXPECT_EQ(std::vector<float>(pw4, pw4 + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(*reinterpret_cast<const int32_t *>(at("ok", 4, GB_ATTRIB_INT, 4)), 0);
    if (shortOff >= 0) {
        const float *sv = reinterpret_cast<const float *>(at("sv", 12, GB_ATTRIB_FLOAT, 0));
        EXPECT_EQ(std::vector<float>(sv, sv + 3), (std::vector<float>{7, 8, 0}));
    }
    // Input 2 is not connected.
    EXPECT_EQ(*reinterpret_cast<const int32_t *>(at("far", 4, GB_ATTRIB_INT, 0)), 0);
    EXPECT_EQ(*reinterpret_cast<const float *>(at("farv", 4, GB_ATTRIB_FLOAT, 0)), 9.0f);
}

// Over several batches and a short last one, every point reads its own
// values: import without a number takes the point the slot runs, and
// ptnum and P are that point's (the batches are runs of the detail's
// point array read in place).
TEST_F(QEL_GeoBindingTest, EveryBatchRunsItsOwnPoints)
{
    const int n = 3 * 256 + 37;
    GU_Detail input;
    for (int i = 0; i < n; i++)
        input.appendPoint()->setPos(UT_Vector4(0, 0, (float)(3 * i), 1));
    GU_Detail gdp;
    points(gdp, n);
    ASSERT_TRUE(cook(gdp,
                     "_decl iv vector export 0 0 0\n_decl ok int export 0\n"
                     "_decl num int export -1\n_decl px float export -1\n"
                     "_decl name string const P\n_decl zero int const 0\n"
                     "import@ISVI ok name iv zero\nset num ptnum\nset px P\n",
                     {"t"}, {&input}));
    const int vOff = gdp.pointAttribs().getOffset("iv", 12, GB_ATTRIB_FLOAT);
    const int numOff = gdp.pointAttribs().getOffset("num", 4, GB_ATTRIB_INT);
    ASSERT_GE(vOff, 0);
    ASSERT_GE(numOff, 0);
    int wrong = 0;
    for (int i = 0; i < n; i++) {
        const char *block = gdp.point((unsigned)i)->getData().data();
        float v[3];
        int32_t num;
        std::memcpy(v, block + vOff, sizeof(v));
        std::memcpy(&num, block + numOff, sizeof(num));
        const float *px = pointFloats(gdp, i, "px", 4, GB_ATTRIB_FLOAT);
        if (v[2] != (float)(3 * i) || num != i || !px || *px != (float)i)
            wrong++;
    }
    EXPECT_EQ(wrong, 0);
}

// The geometry functions are registered in this order, with their
// argument counts, flags (keep for the group makers, always-varying for
// import), optimiser classes and written arguments, one masked function
// each; the functions reading inputs only when the context asks for them.
TEST_F(QEL_GeoBindingTest, GeometryOpsAreRegisteredInOrderWithTheirSettings)
{
    const int dflt[] = {0, QEL_REFLIST_END};
    const int none[] = {QEL_REFLIST_END};
    const int box[] = {0, 1, QEL_REFLIST_END};
    const int imp[] = {0, -3, QEL_REFLIST_END};
    struct Row {
        std::string text;
        int args;
        bool inputs;
        unsigned flags;
        int cls;
        const int *refs;
    };
    std::vector<Row> rows = {
        {"newgroup@S", 1, false, 0x100000, 16, none},
        {"addgroup@SI", 2, false, 0x100000, 16, none},
        {"ingroup@ISI", 3, false, 0, 1, dflt},
        {"relbbox@VV", 2, false, 0, 1, dflt},
        {"getbbox@VV", 2, false, 0, 16, box},
        {"isconnected@II", 2, true, 0, 16, dflt},
        {"npoints@II", 2, true, 0, 16, dflt},
    };
    for (const char *t : {"I", "F", "V", "P", "3", "4"})
        rows.push_back({std::string("import@IS") + t + "I", 4, true, 0x10, 16,
                        imp});
    for (const char *t : {"I", "F", "V", "P", "3", "4"})
        rows.push_back({std::string("import@IS") + t + "II", 5, true, 0x10, 16,
                        imp});
    auto refList = [](const int *l) {
        std::vector<int> v;
        for (; l && *l != QEL_REFLIST_END; l++)
            v.push_back(*l);
        return v;
    };
    QEL_GeoContext pop("Pop");
    QELaddGeoOps(pop, 0);
    for (int withInputs : {1, 0}) {
        SCOPED_TRACE(withInputs);
        QEL_Context &c = withInputs ? *ctx : pop;
        int last = -1;
        for (const Row &r : rows) {
            SCOPED_TRACE(r.text);
            QEL_Op *op = c.findOp(r.text.c_str());
            if (r.inputs && !withInputs) {
                EXPECT_EQ(op, nullptr);
                continue;
            }
            ASSERT_NE(op, nullptr);
            EXPECT_GT(op->getIndex(), last);
            last = op->getIndex();
            EXPECT_EQ(op->getArgCount(), r.args);
            EXPECT_EQ(op->getFlags(), r.flags);
            EXPECT_EQ(op->getOptClass(), r.cls);
            EXPECT_EQ(refList(op->getRefList()), refList(r.refs));
            EXPECT_NE(op->getMasked(), nullptr);
            // No row has its own three-sample or unmasked function: the
            // op falls back to the masked one for both.
            EXPECT_EQ(op->getThreeSample(), op->getMasked());
            EXPECT_EQ(op->getUnmasked(), op->getMasked());
            EXPECT_EQ(op->getCodeHook(), nullptr);
            EXPECT_EQ(op->getGlobals(), nullptr);
        }
    }
}

TEST_F(QEL_GeoBindingTest, BoundingBoxFunctions)
{
    GU_Detail gdp;
    points(gdp, 5); // x 0..4, y 0..2, z 0
    ASSERT_TRUE(cook(gdp, "_decl r vector export 0 0 0\nrelbbox@VV r P\n"));
    const int off = gdp.pointAttribs().getOffset("r", 12, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    const float *r = reinterpret_cast<const float *>(gdp.point(2)->getData().data() + off);
    EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{0.5f, 0.5f, 0}));
}

// The box and input functions, and import with a point number: getbbox
// writes the processed points' box, isconnected and npoints answer per
// input (0 for one not connected), the numbered form reads the point it
// names for every element, and "P" asked as a vector4 is not the position
// (only "P" as a vector and "Pw" as a vector4 are): it names a 16-byte
// float attribute of the input.
TEST_F(QEL_GeoBindingTest, BoxInputsAndNumberedImports)
{
    GU_Detail input;
    points(input, 3); // (i, i / 2, 0, 1)
    const float def[4] = {0, 0, 0, 0};
    const int p4Off = input.pointAttribs().addAttribute("P", 16, GB_ATTRIB_FLOAT, def);
    ASSERT_GE(p4Off, 0);
    for (unsigned i = 0; i < 3; i++) {
        float *v = reinterpret_cast<float *>(input.point(i)->getData().data() + p4Off);
        for (int a = 0; a < 4; a++)
            v[a] = 10.0f * (float)i + (float)a;
    }
    GU_Detail gdp;
    points(gdp, 5); // x 0..4, y 0..2, z 0
    ASSERT_TRUE(cook(gdp,
                     "_decl lo vector export 9 9 9\n_decl hi vector export 9 9 9\n"
                     "_decl c0 int export 9\n_decl c1 int export 9\n"
                     "_decl n0 int export 9\n_decl n1 int export 9\n"
                     "_decl p4 vector4 export 9 9 9 9\n_decl p4ok int export 9\n"
                     "_decl iv vector export 9 9 9\n_decl ivok int export 9\n"
                     "_decl name string const P\n_decl zero int const 0\n"
                     "_decl one int const 1\n_decl two int const 2\n"
                     "_decl neg int const -1\n_decl nv vector export 9 9 9\n"
                     "_decl nok int export 9\nimport@ISVII nok name nv zero neg\n"
                     "getbbox@VV lo hi\nisconnected@II c0 zero\nisconnected@II c1 one\n"
                     "npoints@II n0 zero\nnpoints@II n1 one\n"
                     "import@ISPI p4ok name p4 zero\nimport@ISVII ivok name iv zero two\n",
                     {"t"}, {&input}));
    auto floats = [&](const char *name, int size, int pt) {
        const float *f = pointFloats(gdp, pt, name, size, GB_ATTRIB_FLOAT);
        EXPECT_TRUE(f) << name;
        return f ? std::vector<float>(f, f + size / 4) : std::vector<float>();
    };
    auto integer = [&](const char *name, int pt) {
        const int off = gdp.pointAttribs().getOffset(name, 4, GB_ATTRIB_INT);
        EXPECT_GE(off, 0) << name;
        return off < 0 ? -99
                       : *reinterpret_cast<const int32_t *>(
                             gdp.point((unsigned)pt)->getData().data() + off);
    };
    for (int pt : {0, 1, 4}) {
        SCOPED_TRACE(pt);
        EXPECT_EQ(floats("lo", 12, pt), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(floats("hi", 12, pt), (std::vector<float>{4, 2, 0}));
        EXPECT_EQ(integer("c0", pt), 1);
        EXPECT_EQ(integer("c1", pt), 0);
        EXPECT_EQ(integer("n0", pt), 3);
        EXPECT_EQ(integer("n1", pt), 0);
        EXPECT_EQ(integer("ivok", pt), 1);
        EXPECT_EQ(floats("iv", 12, pt), (std::vector<float>{2, 1, 0}));
        // A negative point number names no point: 0 and a zero value.
        EXPECT_EQ(integer("nok", pt), 0);
        EXPECT_EQ(floats("nv", 12, pt), (std::vector<float>{0, 0, 0}));
    }
    // The unnumbered form reads the input point of the element's own
    // number: points 0 to 2 exist, 3 and 4 are past the input's end.
    for (int pt = 0; pt < 5; pt++) {
        SCOPED_TRACE(pt);
        const float b = 10.0f * (float)pt;
        EXPECT_EQ(integer("p4ok", pt), pt < 3 ? 1 : 0);
        EXPECT_EQ(floats("p4", 16, pt), pt < 3 ? (std::vector<float>{b, b + 1, b + 2, b + 3})
                                               : (std::vector<float>{0, 0, 0, 0}));
    }
}

// A per-point program over 300 points equals numpy doing the same maths
// (float64 functions rounded to float32 where the ops round).
TEST_F(QEL_GeoBindingTest, PointProgramMatchesNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    GU_Detail gdp;
    for (int i = 0; i < 300; i++)
        gdp.appendPoint()->setPos(
            UT_Vector4((float)(i % 37) * 0.37f - 5.0f, (float)(i % 11) * 1.3f - 7.0f, 0, 1));
    ASSERT_TRUE(cook(gdp, "_decl two float const 2\n_decl x float local\n_decl y float local\n"
                          "_decl z float local\n_decl r float local\n"
                          "assign@FFFV x y z P\nsin@FF r x\nmul@FF r two\nabs@FF y y\n"
                          "sqrt@FF y y\nadd@FF r y\npow@FFF z r two\nset@VFFF Cd r y z\n"));
    std::string out;
    ASSERT_EQ(kvtest::runCommand(
                  "/usr/bin/python3 -c \"import numpy as np\n"
                  "f32=np.float32; f64=np.float64\n"
                  "for i in range(300):\n"
                  "  x=f32(f32(i%37)*f32(0.37)-f32(5)); y=f32(f32(i%11)*f32(1.3)-f32(7))\n"
                  "  r=f32(np.sin(f64(x))); r=f32(r*f32(2)); y=f32(abs(y)); y=f32(np.sqrt(f64(y)))\n"
                  "  r=f32(r+y); z=f32(np.power(f64(r),2.0))\n"
                  "  print(*[np.float32(v).view(np.uint32) for v in (r,y,z)])\"",
                  &out),
              0);
    std::istringstream is(out);
    const int off = gdp.pointAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    for (int i = 0; i < 300; i++) {
        uint32_t want[3];
        ASSERT_TRUE(is >> want[0] >> want[1] >> want[2]);
        const float *cd =
            reinterpret_cast<const float *>(gdp.point((unsigned)i)->getData().data() + off);
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(fw(cd[c]), want[c]) << "point " << i << " component " << c;
    }
}

} // namespace

// Vertex and primitive attributes declare and bind like point ones:
// vertex records per element, primitive records per run. Records are
// numbered point, vertex, primitive; the offset lists hold every float of
// the records; bindPrimitive points symbols at the primitive's values and
// gives a string record the text its index names.
TEST_F(QEL_GeoBindingTest, VertexAndPrimitiveRecords)
{
    GU_Detail gdp;
    square(gdp);
    square(gdp);
    const float zero[3] = {0, 0, 0};
    gdp.pointAttribs().addAttribute("mass", 4, GB_ATTRIB_FLOAT, zero);
    gdp.vertexAttribs().addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero);
    const int wOff = gdp.primitiveAttribs().addAttribute("w", 4, GB_ATTRIB_FLOAT, zero);
    const int32_t noIndex = -1;
    const int nameOff = gdp.primitiveAttribs().addAttribute("name", 4, GB_ATTRIB_INDEX, &noIndex);
    GB_Attribute *nameAttr = gdp.primitiveAttribs().find("name", 4, GB_ATTRIB_INDEX);
    ASSERT_TRUE(nameAttr);
    nameAttr->addIndexString("left");
    nameAttr->addIndexString("right");
    for (unsigned p = 0; p < 2; p++) {
        char *block = gdp.primitive(p)->getData().data();
        const float w = 2.5f + (float)p;
        std::memcpy(block + wOff, &w, 4);
        const int32_t index = p == 0 ? 1 : 7; // 7 is outside the table
        std::memcpy(block + nameOff, &index, 4);
    }

    // Decls: point and vertex attributes Variable, primitive ones Uniform;
    // a dictionary class whose mask is 0 adds nothing.
    std::unique_ptr<QEL_GlobalDecls> decls = QELmakeAttribDecls(gdp, 222, 222, 222 | 32);
    ASSERT_TRUE(decls);
    ASSERT_EQ(decls->entries(), 4);
    EXPECT_STREQ(decls->getName(1), "uv");
    EXPECT_EQ(decls->getStorage(1), QEL_STORE_GVARIABLE);
    EXPECT_STREQ(decls->getName(3), "name");
    EXPECT_EQ(decls->getType(3), QEL_TYPE_STRING);
    EXPECT_EQ(decls->getStorage(3), QEL_STORE_GUNIFORM);
    EXPECT_FALSE(QELmakeAttribDecls(gdp, 0, 0, 0));
    EXPECT_EQ(QELaddAttribDecls(*decls, gdp.vertexAttribs(), false, 222), 0); // listed once

    auto code = std::make_unique<QEL_Code>(*ctx);
    ASSERT_TRUE(code->loadText("_decl mass float parm 0\n_decl uv vector parm 0 0 0\n"
                               "_decl w float parm 0\n_decl name string parm x\n"
                               "_decl o float export 0\nset o w\nadd o mass\n"));
    code->setName("t");
    QEL_Code *c = ctx->adoptCode(std::move(code));
    const char *args[] = {"t"};
    std::unique_ptr<QEL_Instance> inst(
        c->createInstance(1, args, decls.get(), QELgetGeoWritableGlobals(), 256));
    ASSERT_TRUE(inst);
    QEL_DataSegment &seg = *inst->getData();
    EXPECT_EQ(seg.getStorage(seg.findSymbol("w")), QEL_STORE_GUNIFORM);

    QEL_AttribBinding all(222, 222, 222 | 32);
    all.match(gdp, *inst);
    ASSERT_EQ(all.entries(QEL_AttribBinding::POINT), 1);
    ASSERT_EQ(all.entries(QEL_AttribBinding::VERTEX), 1);
    ASSERT_EQ(all.entries(QEL_AttribBinding::PRIMITIVE), 2);
    EXPECT_EQ(all.record(QEL_AttribBinding::VERTEX, 0).sequence, 1);
    EXPECT_EQ(all.record(QEL_AttribBinding::PRIMITIVE, 1).sequence, 3);
    std::vector<void *> values(9, &values);
    all.sizeValueArray(values);
    EXPECT_EQ(values, std::vector<void *>(2, nullptr));
    const GB_AttribOffsetList &vo = all.getVertexOffsets();
    const int uvOff = gdp.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT);
    ASSERT_EQ(vo.entries(), 3);
    EXPECT_EQ(vo(0), uvOff);
    EXPECT_EQ(vo(2), uvOff + 8);
    EXPECT_EQ(all.getPointOffsets().entries(), 1);

    // A string primitive record is only accepted where its type bit is set.
    QEL_AttribBinding noStrings(0, 0, 222);
    noStrings.match(gdp, *inst);
    EXPECT_EQ(noStrings.entries(QEL_AttribBinding::PRIMITIVE), 1);
    EXPECT_EQ(noStrings.record(QEL_AttribBinding::PRIMITIVE, 0).sequence, 0);

    // Merging: records held already keep their number, new ones follow.
    QEL_AttribBinding merged(222);
    merged.match(gdp, *inst);
    merged.merge(all);
    ASSERT_EQ(merged.entries(QEL_AttribBinding::POINT), 1);
    ASSERT_EQ(merged.entries(QEL_AttribBinding::PRIMITIVE), 2);
    EXPECT_EQ(merged.record(QEL_AttribBinding::VERTEX, 0).sequence, 1);
    EXPECT_EQ(merged.record(QEL_AttribBinding::PRIMITIVE, 0).sequence, 2);
    merged.merge(all); // nothing new
    EXPECT_EQ(merged.entries(QEL_AttribBinding::PRIMITIVE), 2);

    const int w = seg.findSymbol("w"), name = seg.findSymbol("name");
    all.bindPrimitive(seg, *gdp.primitive(0));
    EXPECT_EQ(*static_cast<const float *>(seg.getValue(w)), 2.5f);
    ASSERT_TRUE(seg.getValue(name));
    EXPECT_STREQ(static_cast<const char *>(seg.getValue(name)), "right");
    const int strings = QELstringCount();
    all.bindPrimitive(seg, *gdp.primitive(1));
    EXPECT_EQ(*static_cast<const float *>(seg.getValue(w)), 3.5f);
    EXPECT_EQ(seg.getValue(name), nullptr);
    EXPECT_EQ(QELstringCount(), strings - 1); // "right" released, nothing new held
}

namespace {

// Positions (x, y, z), weights and N of every point of a detail.
std::vector<float> restoredValues(const GU_Detail &gdp)
{
    std::vector<float> out;
    const int n = gdp.pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR);
    for (unsigned i = 0; i < gdp.numPoints(); i++) {
        const GEO_Point *p = gdp.point(i);
        const UT_Vector4 &v = p->getPos();
        out.insert(out.end(), {v.x(), v.y(), v.z(), v.w()});
        const float *nv = p->getData().floatAt(n);
        out.insert(out.end(), nv, nv + 3);
    }
    return out;
}

// Every point's position and N set from k, the weight from w.
void scramble(GU_Detail &gdp, float k, float w)
{
    const int n = gdp.pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR);
    for (unsigned i = 0; i < gdp.numPoints(); i++) {
        GEO_Point *p = gdp.point(i);
        p->setPos(UT_Vector4(k * i, k + i, -k, w));
        float *nv = p->getData().floatAt(n);
        nv[0] = k, nv[1] = k * i, nv[2] = 2 * k;
    }
}

} // namespace

// What a restore puts back comes from the values it saved from the source:
// the positions without the weights (or the other way), the named ranges.
// The saved values serve again while the source's version stays, are taken
// anew when it changes (or is -1), and ranges that cut into an attribute
// or details that differ are refused.
TEST_F(QEL_GeoBindingTest, RestorePutsBackSavedValuesByVersion)
{
    GU_Detail from;
    points(from, 300);
    const int n = from.addNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(n, 0);
    scramble(from, 1.0f, 1.0f);
    GU_Detail to;
    to.copy(from);
    const std::vector<float> first = restoredValues(from);

    QEL_GeoWrites writes;
    writes.positions = true;
    writes.ranges = {{n, 12}};
    QEL_GeoData data;
    struct Step {
        const char *name;
        float sourceK; // the source's values before the call (0: as they are)
        int version;
        bool wantFirst; // the first values come back, else the source's now
    } steps[] = {
        {"saved", 0, 5, true},
        {"same version, source not read", 3.0f, 5, true},
        {"new version", 0, 6, false},
        {"no version", 4.0f, -1, false},
        {"no version again", 5.0f, -1, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.sourceK != 0)
            scramble(from, s.sourceK, 1.0f);
        const std::vector<float> source = restoredValues(from);
        scramble(to, 9.0f, 2.0f);
        ASSERT_TRUE(data.setRestore(&to, &from, writes, s.version));
        EXPECT_TRUE(data.restorePending());
        data.completeRestore();
        EXPECT_FALSE(data.restorePending());
        std::vector<float> want = s.wantFirst ? first : source;
        // The weights were not written: they stay as the run left them.
        for (size_t i = 3; i < want.size(); i += 7)
            want[i] = 2.0f;
        EXPECT_EQ(restoredValues(to), want);
    }

    // Only the weights.
    QEL_GeoWrites weights;
    weights.weights = true;
    scramble(from, 1.0f, 0.25f);
    scramble(to, 9.0f, 2.0f);
    const std::vector<float> before = restoredValues(to);
    ASSERT_TRUE(data.setRestore(&to, &from, weights, 1));
    data.completeRestore();
    std::vector<float> want = before;
    for (size_t i = 3; i < want.size(); i += 7)
        want[i] = 0.25f;
    EXPECT_EQ(restoredValues(to), want);

    QEL_GeoWrites inside;
    inside.ranges = {{n + 4, 4}};
    EXPECT_FALSE(data.setRestore(&to, &from, inside, 1));
    GU_Detail fewer;
    points(fewer, 299);
    fewer.addNormalAttribute(GEO_POINT_DICT);
    EXPECT_FALSE(data.setRestore(&fewer, &from, writes, 1));
    EXPECT_FALSE(data.restorePending());
}

// qelinfo -s and -p print the "Sop" and "Pop" contexts, each made on first
// use: also before any program of the family was loaded; with no family
// letter every family is listed, Sop before Pop.
class QEL_GeoContextListingTest : public kvtest::WiredTree {
protected:
    void TearDown() override
    {
        QELfreeSopContext();
        QELfreePopContext();
        kvtest::WiredTree::TearDown();
    }
    std::string qelinfo(const char *line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << line;
        return out.str();
    }
};

TEST_F(QEL_GeoContextListingTest, QelinfoMakesTheGeometryContexts)
{
    struct Case {
        const char *line, *context;
    } cases[] = {{"qelinfo -s", "QEL context Sop\n"}, {"qelinfo -p", "QEL context Pop\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QELfreeSopContext();
        QELfreePopContext();
        const std::string text = qelinfo(c.line);
        EXPECT_EQ(text.find(c.context), 0u) << text;
        // Both families share the point globals and the geometry functions.
        EXPECT_NE(text.find("vector P (varying, writable)"), std::string::npos) << text;
        EXPECT_NE(text.find("int Npt (uniform)"), std::string::npos) << text;
    }
    QELfreeSopContext();
    QELfreePopContext();
    const std::string all = qelinfo("qelinfo");
    const size_t sop = all.find("QEL context Sop\n"), pop = all.find("QEL context Pop\n");
    ASSERT_NE(sop, std::string::npos) << all;
    ASSERT_NE(pop, std::string::npos) << all;
    EXPECT_LT(sop, pop);
}

// The fixed point globals as the geometry language declares them, by
// index: name, type code, storage class and access bits (1 read, 2 write);
// indices outside the table answer an empty name and zeros.
TEST_F(QEL_GeoBindingTest, PointGlobalsTable)
{
    struct Row {
        const char *name;
        int type, storage, access;
    };
    const Row rows[] = {
        {"P", 2, 8, 3},      {"Pw", 3, 8, 3},    {"v", 2, 8, 3},     {"accel", 2, 8, 3},
        {"age", 3, 8, 3},    {"life", 3, 8, 3},  {"pstate", 4, 8, 3}, {"id", 4, 8, 3},
        {"ptnum", 4, 8, 1},  {"Cd", 2, 8, 3},    {"N", 2, 8, 3},     {"Npt", 4, 7, 1},
        {"Time", 3, 7, 1},   {"Frame", 3, 7, 1}, {"TimeInc", 3, 7, 1},
    };
    ASSERT_EQ(ctx->getNumGlobals(), 15);
    for (int i = 0; i < 15; i++) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(ctx->getGlobalName(i), rows[i].name);
        EXPECT_EQ(ctx->getGlobalType(i), rows[i].type);
        EXPECT_EQ(ctx->getGlobalStorage(i), rows[i].storage);
        EXPECT_EQ(ctx->getGlobalAccess(i), rows[i].access);
    }
    for (int i : {-1, 15, 1000}) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(ctx->getGlobalName(i), "");
        EXPECT_EQ(ctx->getGlobalType(i), 0);
        EXPECT_EQ(ctx->getGlobalStorage(i), 0);
        EXPECT_EQ(ctx->getGlobalAccess(i), 0);
    }
    // The writable rows, from "N" down to "P".
    const char *const writable[] = {"N",    "Cd",  "id",    "pstate", "life",
                                    "age",  "accel", "v",   "Pw",     "P"};
    const char *const *got = QELgetGeoWritableGlobals();
    for (int i = 0; i < 10; i++)
        EXPECT_STREQ(got[i], writable[i]) << i;
    EXPECT_EQ(got[10], nullptr);
}

// Globals only read take the point's attribute, or the row's default when
// the detail lacks it (id -1, Cd white, the rest 0); "age" and "life" are
// the two floats of "life"; the uniform globals hold the count and the
// times handed to the run. A program that only reads adds no attribute.
TEST_F(QEL_GeoBindingTest, ReadGlobalsTakeAttributesOrDefaults)
{
    const std::string program =
        "_decl eid int export 0\n_decl ecd vector export 0 0 0\n"
        "_decl eage float export 0\n_decl elife float export 0\n"
        "_decl ev vector export 0 0 0\n_decl eacc vector export 0 0 0\n"
        "_decl eps int export 0\n_decl enpt int export 0\n"
        "_decl etime float export 0\n_decl eframe float export 0\n"
        "_decl einc float export 0\n"
        "set eid id\nset ecd Cd\nset eage age\nset elife life\nset ev v\n"
        "set eacc accel\nset eps pstate\nset enpt Npt\nset etime Time\n"
        "set eframe Frame\nset einc TimeInc\n";
    auto readBack = [&](const GU_Detail &gdp, int pt, const char *name, int size, int type) {
        std::vector<float> out(size_t(size / 4), -99.0f);
        const int off = gdp.pointAttribs().getOffset(name, size, type);
        EXPECT_GE(off, 0) << name;
        if (off >= 0)
            std::memcpy(out.data(), gdp.point((unsigned)pt)->getData().data() + off,
                        size_t(size));
        return out;
    };
    auto readInt = [&](const GU_Detail &gdp, int pt, const char *name) {
        int32_t v = -99;
        const int off = gdp.pointAttribs().getOffset(name, 4, GB_ATTRIB_INT);
        EXPECT_GE(off, 0) << name;
        if (off >= 0)
            std::memcpy(&v, gdp.point((unsigned)pt)->getData().data() + off, 4);
        return v;
    };

    {
        SCOPED_TRACE("absent attributes");
        GU_Detail gdp;
        points(gdp, 3);
        ASSERT_TRUE(cook(gdp, program));
        for (const char *name : {"id", "Cd", "life", "v", "accel", "pstate"}) {
            for (const GB_Attribute *a = gdp.pointAttribs().head(); a; a = a->nextAttrib())
                EXPECT_STRNE(a->getName(), name);
        }
        EXPECT_EQ(readInt(gdp, 2, "eid"), -1);
        EXPECT_EQ(readBack(gdp, 2, "ecd", 12, GB_ATTRIB_FLOAT), (std::vector<float>{1, 1, 1}));
        EXPECT_EQ(readBack(gdp, 2, "eage", 4, GB_ATTRIB_FLOAT)[0], 0.0f);
        EXPECT_EQ(readBack(gdp, 2, "elife", 4, GB_ATTRIB_FLOAT)[0], 0.0f);
        EXPECT_EQ(readBack(gdp, 2, "ev", 12, GB_ATTRIB_FLOAT), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(readBack(gdp, 2, "eacc", 12, GB_ATTRIB_FLOAT), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(readInt(gdp, 2, "eps"), 0);
        EXPECT_EQ(readInt(gdp, 2, "enpt"), 3);
        EXPECT_EQ(readBack(gdp, 0, "etime", 4, GB_ATTRIB_FLOAT)[0], 1.0f);
        EXPECT_EQ(readBack(gdp, 0, "eframe", 4, GB_ATTRIB_FLOAT)[0], 25.0f);
        EXPECT_EQ(readBack(gdp, 0, "einc", 4, GB_ATTRIB_FLOAT)[0], 1.0f / 24);
    }
    {
        SCOPED_TRACE("present attributes");
        GU_Detail gdp;
        points(gdp, 2);
        GEO_PointAttribDict &dict = gdp.pointAttribs();
        const float life[2] = {2.5f, 7.0f}, cd[3] = {0.1f, 0.2f, 0.3f}, v[3] = {4, 5, 6};
        const int32_t id = 42, ps = 3;
        dict.addAttribute("life", 8, GB_ATTRIB_FLOAT, life);
        dict.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, cd);
        dict.addAttribute("v", 12, GB_ATTRIB_VECTOR, v);
        dict.addAttribute("id", 4, GB_ATTRIB_INT, &id);
        dict.addAttribute("pstate", 4, GB_ATTRIB_INT, &ps);
        ASSERT_TRUE(cook(gdp, program));
        EXPECT_EQ(readInt(gdp, 1, "eid"), 42);
        EXPECT_EQ(readInt(gdp, 1, "eps"), 3);
        EXPECT_EQ(readBack(gdp, 1, "ecd", 12, GB_ATTRIB_FLOAT),
                  (std::vector<float>{0.1f, 0.2f, 0.3f}));
        EXPECT_EQ(readBack(gdp, 1, "eage", 4, GB_ATTRIB_FLOAT)[0], 2.5f);
        EXPECT_EQ(readBack(gdp, 1, "elife", 4, GB_ATTRIB_FLOAT)[0], 7.0f);
        EXPECT_EQ(readBack(gdp, 1, "ev", 12, GB_ATTRIB_FLOAT), (std::vector<float>{4, 5, 6}));
        EXPECT_EQ(readInt(gdp, 1, "enpt"), 2);
    }
}

// A global written but not read is stored for every slot of the batch,
// and the attribute it needs is added with the row's default before the
// run: writing only "age" adds "life" whose second float stays 0.
TEST_F(QEL_GeoBindingTest, WrittenGlobalsAddTheirAttribute)
{
    GU_Detail gdp;
    points(gdp, 300);
    ASSERT_TRUE(cook(gdp, "_decl f float local\nset@FI f ptnum\nset age f\n"));
    const int off = gdp.pointAttribs().getOffset("life", 8, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    for (int i : {0, 255, 256, 299}) {
        SCOPED_TRACE(i);
        float life[2];
        std::memcpy(life, gdp.point((unsigned)i)->getData().data() + off, sizeof(life));
        EXPECT_EQ(life[0], (float)i);
        EXPECT_EQ(life[1], 0.0f);
    }
}
