// The material operator: its parameter layout, the material names each
// primitive carries (later pairs win, the table compacted), its reports,
// the rewrite of old material lists by the cooks, the
// dependency on the materials, and a project cooked at two frames.
#include "sop/SOP_Material.h"

#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "tests/sop/GroupOpFixture.h"
#include "tests/sop/SopLayout.h"

namespace {

using groupoptest::GroupOpFixture;

// The material name of every primitive ("" for none).
std::vector<std::string> materialsOf(const GU_Detail &d)
{
    std::vector<std::string> out(d.numPrimitives());
    const GB_Attribute *a = d.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX);
    if (!a)
        return out;
    const int off = d.primitiveAttribs().offsetOf(a);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const int k = d.primitive(i)->getData().intAt(off)[0];
        if (k >= 0 && k < a->getIndexSize())
            out[i] = a->getIndexString(k);
    }
    return out;
}

std::vector<std::string> tableOf(const GU_Detail &d)
{
    std::vector<std::string> out;
    if (const GB_Attribute *a = d.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX))
        for (int i = 0; i < a->getIndexSize(); i++)
            out.push_back(a->getIndexString(i));
    return out;
}

class SOP_MaterialTest : public GroupOpFixture {
protected:
    void SetUp() override
    {
        GroupOpFixture::SetUp();
        // Two Phong materials in "/comp/mat".
        run("opcf /comp\nopadd comp mat\nopcf /comp/mat\nopadd phong red\nopadd phong blue\n"
            "opcf /obj/geo1");
    }
    // Polygons, groups "a" (0-9) and "b" (5-14), into "m".
    void sphereGroupsAndMaterial()
    {
        run("opadd sphere s1\nopparm s1 type poly rows 3 cols 8\n"
            "opadd group ga\nopwire s1 -0 ga\nopparm ga crname a enable 1 pattern 0-9\n"
            "opadd group gb\nopwire ga -0 gb\nopparm gb crname b enable 1 pattern 5-14\n"
            "opadd material m\nopwire gb -0 m");
    }
};

TEST_F(SOP_MaterialTest, LayoutFollowsTheParameterTable)
{
    std::vector<std::string> want;
    for (int i = 1; i <= 6; i++) {
        want.push_back("grp" + std::to_string(i) + "|0x3|1|-||*");
        want.push_back("mat" + std::to_string(i) + "|0x3|1|-||*");
    }
    PRM_Template *t = SOPgetMaterialTemplates();
    EXPECT_EQ(soppacktest::describeAll(t), want);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const PRM_Template &m = t[2 * i + 1];
        EXPECT_EQ(m.getExtendedType(), 7);
        ASSERT_NE(m.getSpareData(), nullptr);
        EXPECT_STREQ(static_cast<const char *>(m.getSpareData()), "/comp");
        EXPECT_EQ(m.getChoiceListPtr()->getType(), 1);
        EXPECT_EQ(m.getChoiceListPtr(), t[1].getChoiceListPtr());
    }
}

TEST_F(SOP_MaterialTest, LaterPairsWinAndTheTableIsCompacted)
{
    sphereGroupsAndMaterial();
    GU_Detail *in = cookNode("gb");
    ASSERT_NE(in, nullptr);
    const unsigned n = in->numPrimitives();
    ASSERT_GE(n, 16u);
    struct Case {
        const char *parms;
        std::vector<std::string> (*want)(unsigned);
        std::vector<std::string> table;
    } cases[] = {
        {"grp1 a mat1 mat/red grp2 b mat2 mat/blue",
         [](unsigned i) {
             return std::vector<std::string>{i < 5 ? "mat/red" : i < 15 ? "mat/blue" : ""};
         },
         {"mat/red", "mat/blue"}},
        // Red no longer shows: its name leaves the table.
        {"grp1 b mat1 mat/red grp2 b mat2 mat/blue",
         [](unsigned i) { return std::vector<std::string>{i >= 5 && i < 15 ? "mat/blue" : ""}; },
         {"mat/blue"}},
        // An empty group names every primitive; the whole list is kept.
        {"grp1 '' mat1 'mat/red mat/blue' grp2 '' mat2 ''",
         [](unsigned) { return std::vector<std::string>{"mat/red mat/blue"}; },
         {"mat/red mat/blue"}},
        {"grp1 a mat1 '' grp2 b mat2 '' grp6 '0' mat6 mat/red",
         [](unsigned i) { return std::vector<std::string>{i == 0 ? "mat/red" : ""}; },
         {"mat/red"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        EXPECT_EQ(run(std::string("opparm m ") + c.parms), "");
        GU_Detail *d = cookNode("m");
        ASSERT_NE(d, nullptr) << errorsOf(node("m"));
        std::vector<std::string> want;
        for (unsigned i = 0; i < n; i++)
            want.push_back(c.want(i)[0]);
        EXPECT_EQ(materialsOf(*d), want);
        EXPECT_EQ(tableOf(*d), c.table);
        EXPECT_EQ(errorsOf(node("m")), "");
    }
    // A primitive keeps the material it came with unless a pair names it.
    run("opparm m grp1 a mat1 mat/red grp2 '' mat2 '' grp6 '' mat6 ''\n"
        "opadd material m2\nopwire m -0 m2\nopparm m2 grp1 b mat1 mat/blue");
    GU_Detail *d = cookNode("m2");
    ASSERT_NE(d, nullptr) << errorsOf(node("m2"));
    std::vector<std::string> want;
    for (unsigned i = 0; i < n; i++)
        want.push_back(i < 5 ? "mat/red" : i < 15 ? "mat/blue" : "");
    EXPECT_EQ(materialsOf(*d), want);
}

TEST_F(SOP_MaterialTest, ReportsNameTheMissing)
{
    sphereGroupsAndMaterial();
    struct Case {
        const char *parms;
        int severity;
        const char *text;
    } cases[] = {
        {"grp1 a mat1 'mat/red mat/nosuch'", UT_SEVERITY_WARNING, "Invalid source mat/nosuch"},
        {"grp1 a mat1 'mat/red:3'", UT_SEVERITY_NONE, ""},
        // A group that matches nothing stops the pairs without an error.
        {"grp1 a mat1 mat/red grp2 nosuch mat2 mat/blue", UT_SEVERITY_NONE, ""},
        {"grp1 a mat1 mat/red grp2 '*nosuch*' mat2 mat/blue", UT_SEVERITY_NONE, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm m grp2 '' mat2 '' ") + c.parms);
        EXPECT_EQ(cookSeverity("m"), c.severity) << errorsOf(node("m"));
        EXPECT_NE(errorsOf(node("m")).find(c.text), std::string::npos) << errorsOf(node("m"));
    }
    // The pair before the group that matched nothing stays assigned.
    run("opparm m grp1 a mat1 mat/red grp2 nosuch mat2 mat/blue");
    GU_Detail *stopped = cookNode("m");
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(materialsOf(*stopped)[0], "mat/red");
    // A stop also leaves the table uncompacted: a later node that paints
    // every primitive blue keeps the red it came with in its table until
    // its pairs all run.
    run("opadd material m3\nopwire m -0 m3\nopparm m3 grp1 '' mat1 mat/blue grp2 nosuch "
        "mat2 mat/red");
    GU_Detail *painted = cookNode("m3");
    ASSERT_NE(painted, nullptr) << errorsOf(node("m3"));
    EXPECT_EQ(materialsOf(*painted),
              std::vector<std::string>(painted->numPrimitives(), "mat/blue"));
    EXPECT_EQ(tableOf(*painted), (std::vector<std::string>{"mat/red", "mat/blue"}));
    run("opparm m3 grp2 '' mat2 ''");
    painted = cookNode("m3");
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(tableOf(*painted), std::vector<std::string>{"mat/blue"});
    run("opdel m3");
    // A missing material still leaves the whole list on the primitives.
    run("opparm m grp2 '' mat2 '' grp1 a mat1 'mat/red mat/nosuch'");
    GU_Detail *d = cookNode("m");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(materialsOf(*d)[0], "mat/red mat/nosuch");
    // A list is read as a name pattern: each bracket stands for the names
    // it expands to, and those are the words rewritten and looked up.
    run("opparm m grp1 a mat1 'mat/re[d] no[1-2]'");
    std::ostringstream notices;
    {
        kvtest::StreamRedirect toNotices(std::cerr, notices);
        d = cookNode("m");
    }
    ASSERT_NE(d, nullptr);
    UT_String stored;
    node("m")->evalString(stored, "mat1", 0, 0.0f, 0);
    EXPECT_STREQ(stored.buffer(), "mat/red mat/no1 mat/no2");
    EXPECT_NE(notices.str().find("(mat/re[d] no[1-2]) to (mat/red mat/no1 mat/no2)"),
              std::string::npos)
        << notices.str();
    const std::string errors = errorsOf(node("m"));
    for (const char *word : {"mat/no1", "mat/no2"}) {
        SCOPED_TRACE(word);
        EXPECT_NE(errors.find(std::string("Invalid source ") + word), std::string::npos)
            << errors;
    }
    EXPECT_EQ(errors.find("mat/re"), std::string::npos) << errors;
    EXPECT_EQ(materialsOf(*d)[0], "mat/red mat/no1 mat/no2");
}

// A material list the memory budget refuses is the node's error, not a
// cook that succeeds with the primitives' materials dropped to "none".
TEST_F(SOP_MaterialTest, RefusedMaterialNameIsTheNodesError)
{
    sphereGroupsAndMaterial();
    ASSERT_NE(cookNode("gb"), nullptr);
    // (A list is evaluated up to 16383 characters: the room left is made
    // smaller than that instead.)
    const std::string longName(16000, 'm');
    EXPECT_EQ(run("opparm m grp1 ''"), "");
    node("m")->setString(UT_String(longName.c_str()), "mat1", 0, 0);
    int severity;
    {
        kvtest::BudgetRoom room(12 * 1024);
        severity = cookSeverity("m");
    }
    EXPECT_EQ(severity, UT_SEVERITY_ERROR);
    EXPECT_NE(errorsOf(node("m")).find("Not enough memory budget"), std::string::npos);
    // With the budget back the same list (its word made a path under the
    // material network) is every primitive's material.
    GU_Detail *d = cookNode("m");
    ASSERT_NE(d, nullptr);
    for (const std::string &m : materialsOf(*d))
        EXPECT_TRUE(m == "mat/" + longName) << m.size();
}

// The material's cook is a dependency: changing a material cooks the
// geometry again.
TEST_F(SOP_MaterialTest, ChangedMaterialCooksTheGeometryAgain)
{
    sphereGroupsAndMaterial();
    run("opparm m mat1 mat/red");
    ASSERT_NE(cookNode("m"), nullptr);
    const int cooks = node("m")->getCookCount();
    ASSERT_NE(cookNode("m"), nullptr);
    EXPECT_EQ(node("m")->getCookCount(), cooks);
    OP_Node *red = director->findNode("/comp/mat/red");
    ASSERT_NE(red, nullptr);
    EXPECT_NE(node("m")->dependencyKinds(red) & OP_DEP_DATA, 0u);
    run("opparm /comp/mat/red diff 0.25 0.5 0.75");
    ASSERT_NE(cookNode("m"), nullptr);
    EXPECT_GT(node("m")->getCookCount(), cooks);
}

// Lists of the old form are rewritten by the cooks: a bare name goes into
// "mat/", "_no_material_" goes, and the notice names the node; a list set
// after the load is rewritten by the next cook.
TEST_F(SOP_MaterialTest, OldListsAreRewrittenWhenTheNodeCooks)
{
    std::ostringstream notices;
    auto toNotices = std::make_unique<kvtest::StreamRedirect>(std::cerr, notices);
    load({
        {"obj/geo2.init", "type = geo\n"},
        {"obj/geo2/s1.init", "type = sphere\n"},
        {"obj/geo2/s1.parm", "{\n    type\t( 1 )\n    rows\t( 6 )\n    cols\t( 8 )\n}\n"},
        {"obj/geo2/ga.init", "type = group\n"},
        {"obj/geo2/ga.parm", "{\n    crname\t( a )\n    enable\t( 2 )\n    size\t( 1 4 4 )\n}\n"},
        {"obj/geo2/ga.chn", "{\n    channel tx\n    {\n      segment { length = 1 "
                            "value = -0.5 0.5 expr = linear() }\n    }\n}\n"},
        {"obj/geo2/ga.def", "inputs\n{\n0\ts1\n}\nend\n"},
        {"obj/geo2/m.init", "type = material\n"},
        {"obj/geo2/m.parm",
         "{\n    mat1\t( red )\n    mat2\t( \"_no_material_ mat/blue\" )\n"
         "    grp3\t( a )\n    mat3\t( mat/red )\n}\n"},
        {"obj/geo2/m.def", "inputs\n{\n0\tga\n}\nflags = display on\nend\n"},
    });
    SOP_Node *m = sop("/obj/geo2/m");
    ASSERT_NE(m, nullptr) << loadErrors.str();
    {
        UT_String stored;
        m->evalString(stored, "mat1", 0, 0.0f);
        EXPECT_STREQ(stored.buffer(), "red");
    }
    ASSERT_NE(cook("/obj/geo2/m", 0.0f), nullptr) << errorsOf(m);
    toNotices.reset();
    struct Want {
        const char *parm, *value;
    } wants[] = {{"mat1", "mat/red"}, {"mat2", "mat/blue"}, {"mat3", "mat/red"}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.parm);
        UT_String v;
        m->evalString(v, w.parm, 0, 0.0f);
        EXPECT_STREQ(v.buffer(), w.value);
    }
    const std::string text = notices.str();
    EXPECT_NE(text.find("warning sop material geo2/m parm changed from"), std::string::npos)
        << text;
    EXPECT_NE(text.find("(red) to (mat/red)"), std::string::npos) << text;
    EXPECT_NE(text.find("(_no_material_ mat/blue) to (mat/blue)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(mat/red) to"), std::string::npos) << text;

    // Cooked at two frames (the box of group "a" moves): the primitives of
    // "a" carry the third pair's list, the others the second's.
    std::vector<std::string> seen[2];
    int k = 0;
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *d = cook("/obj/geo2/m", t);
        ASSERT_NE(d, nullptr) << errorsOf(m);
        GU_Detail *grouped = cook("/obj/geo2/ga", t);
        ASSERT_NE(grouped, nullptr);
        const GB_PrimitiveGroup *a = grouped->primitiveGroups().find("a");
        ASSERT_NE(a, nullptr);
        std::vector<std::string> want;
        for (unsigned i = 0; i < grouped->numPrimitives(); i++)
            want.push_back(a->contains(grouped->primitive(i)) ? "mat/red" : "mat/blue");
        seen[k++] = materialsOf(*d);
        EXPECT_EQ(seen[k - 1], want);
        EXPECT_EQ(tableOf(*d), (std::vector<std::string>{"mat/red", "mat/blue"}));
    }
    EXPECT_NE(seen[0], seen[1]);

    // Set after the load, a bare name is rewritten by the next cook.
    run("opcf /obj/geo2\nopparm m mat1 blue mat2 '' mat3 ''");
    std::ostringstream later;
    GU_Detail *d = nullptr;
    {
        kvtest::StreamRedirect toLater(std::cerr, later);
        d = cook("/obj/geo2/m", 1.0f);
    }
    ASSERT_NE(d, nullptr);
    UT_String v;
    m->evalString(v, "mat1", 0, 0.0f);
    EXPECT_STREQ(v.buffer(), "mat/blue");
    EXPECT_NE(later.str().find("(blue) to (mat/blue)"), std::string::npos) << later.str();
    // The lookup uses the rewritten list (this project has no "blue").
    EXPECT_NE(errorsOf(m).find("Invalid source mat/blue"), std::string::npos) << errorsOf(m);
    EXPECT_EQ(materialsOf(*d), std::vector<std::string>(d->numPrimitives(), "mat/blue"));

    // A list that expands is read expanded: "$OS" on node "m" is the bare
    // name "m", so the next cook stores and assigns the plain text "mat/m".
    m->setString(UT_String("$OS"), "mat1", 0, 0.0f);
    std::ostringstream expanded;
    {
        kvtest::StreamRedirect toExpanded(std::cerr, expanded);
        d = cook("/obj/geo2/m", 2.0f);
    }
    ASSERT_NE(d, nullptr);
    UT_String raw;
    m->evalString(raw, "mat1", 0, 2.0f, 0);
    EXPECT_STREQ(raw.buffer(), "mat/m");
    const std::string notice = expanded.str();
    EXPECT_NE(notice.find("warning sop material geo2/m parm changed from \n(m) to (mat/m) \n"),
              std::string::npos)
        << notice;
    EXPECT_EQ(notice.find("parm changed"), notice.rfind("parm changed")) << notice;
    EXPECT_NE(errorsOf(m).find("Invalid source mat/m"), std::string::npos) << errorsOf(m);
    EXPECT_EQ(materialsOf(*d), std::vector<std::string>(d->numPrimitives(), "mat/m"));
}

} // namespace
