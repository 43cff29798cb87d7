// A project end to end: a geometry object holding surface operators, saved
// with our own CPIO writer, loaded through the director and cooked; the
// object shows its display SOP's geometry.

#include "obj/OBJ_Geometry.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "gu/GU_Detail.h"
#include "io/VFS_Archive.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"
#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"

// Builds geometry objects with surface operators inside, either by loading a project file through
// the command manager or by creating nodes directly, and then cooks them through the object or the
// SOP. The fixture adds temporary folders for the files and undoes the archive mount after each
// test.
class OBJ_GeometrySopTest : public ObjFixture {
public:
    void TearDown() override
    {
        // The mounted archive is reached through a free function and not owned by the fixture, so
        // it is cleared here, before the base teardown, to keep its entries from later tests. This
        // also runs after tests that mount nothing.
        vfsGetArchive(0)->clearAux();
        ObjFixture::TearDown();
    }
    static std::string boxFile()
    {
        std::string bytes;
        kvtest::readFile(kvtest::sourceDir() + "/tests/geo/data/box.kvg",
                         bytes);
        return bytes;
    }
    // Two folders, because their roles differ: scratch is handed to the command manager as the
    // synth's folder, while dir holds the project and a file that lies outside the permitted
    // places.
    kvtest::ScratchDir dir, scratch;
};

TEST_F(OBJ_GeometrySopTest, ProjectWithSurfaceOperatorsLoadsAndCooks)
{
    // One box in the synth's archive, one in its scratch folder; a disk
    // file outside both is refused, also when the object's display cooks
    // it after the load.
    VFS_Archive writer;
    const std::string box = boxFile();
    ASSERT_EQ(1, writer.addEntry("e2ebox.kvg", 8, box.data(), int(box.size())));
    const std::string synth = dir.file("e2e.kvs");
    UT_String messages;
    ASSERT_EQ(0, writer.write(synth.c_str(), &messages));
    // The archive and the scratch folder both have to be in place before the project is read,
    // since file1 and file2 name their files without a path.
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(synth.c_str()));
    director->getCommandManager()->setSynthScratchDir(scratch.path().c_str());
    ASSERT_TRUE(kvtest::writeFile(scratch.file("disk.kvg"), box));
    // The same file name as in the scratch folder, but given to file4 as a full path into the
    // other folder.
    const std::string onDisk = dir.file("disk.kvg");
    ASSERT_TRUE(kvtest::writeFile(onDisk, box));

    const std::string project = dir.file("p.kvn");
    {
        // The block closes the stream, so the whole project is on disk before kvnread opens it.
        std::ofstream f(project, std::ios::binary);
        // Only file1 and file2 feed the merge, and null1 behind it has the display flag. file3 and
        // file4 stay unconnected, so their failures do not disturb the geometry shown.
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/file1.init", "type = file\n"},
            {"obj/geo1/file1.parm", "{\n    file\t( e2ebox.kvg )\n}\n"},
            {"obj/geo1/file2.init", "type = file\n"},
            {"obj/geo1/file2.parm", "{\n    file\t( disk.kvg )\n}\n"},
            {"obj/geo1/file4.init", "type = file\n"},
            {"obj/geo1/file4.parm",
             "{\n    file\t( \"" + onDisk + "\" )\n}\n"},
            {"obj/geo1/file3.init", "type = file\n"},
            {"obj/geo1/file3.parm", "{\n    file\t( nowhere.kvg )\n}\n"},
            {"obj/geo1/merge1.init", "type = merge\n"},
            {"obj/geo1/merge1.def",
             "inputs\n{\n0\tfile1\n1\tfile2\n}\nend\n"},
            {"obj/geo1/null1.init", "type = null\n"},
            {"obj/geo1/null1.def",
             "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0,
                                           &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *null1 = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/null1"));
    auto *merge1 =
        dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/merge1"));
    ASSERT_NE(null1, nullptr);
    ASSERT_NE(merge1, nullptr);
    // The flag comes from the "display on" line in null1.def, so this also checks that the load
    // applied it.
    EXPECT_EQ(geo1->getDisplayChild(), null1);

    OP_Context ctx(0.0f);
    const GEO_Detail *shown = geo1->getDisplayGeometry(ctx.time);
    ASSERT_NE(shown, nullptr) << err.str();
    // Both inputs read the same box bytes: 8 points and 6 primitives each, doubled by the merge.
    EXPECT_EQ(shown->numPoints(), 16u);
    EXPECT_EQ(shown->numPrimitives(), 12u);
    // The null shows the merge's own detail.
    EXPECT_EQ(shown, static_cast<const GEO_Detail *>(merge1->getOutputDetail()));
    EXPECT_EQ(geo1->getPathGeometry(ctx), shown);

    auto *file3 = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/file3"));
    ASSERT_NE(file3, nullptr);
    // A file that is not found gives no geometry at all, rather than an empty detail, and leaves
    // exactly one error on the node.
    EXPECT_EQ(file3->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(file3->getErrorManager().getNumErrors(), 1);
    EXPECT_EQ(file3->getErrorManager().findError("Common", 3), 0);
    auto *file4 = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/file4"));
    ASSERT_NE(file4, nullptr);
    EXPECT_EQ(file4->getCookedGeo(ctx), nullptr);
    EXPECT_GE(file4->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

// Two boxes merged in a project: the default box and one whose x size is
// keyed, cooked at two times through the object's display geometry.
TEST_F(OBJ_GeometrySopTest, ProjectWithAnimatedBoxesCooksAtTwoTimes)
{
    const std::string project = dir.file("boxes.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box2.init", "type = box\n"},
            {"obj/geo1/box2.chn",
             "{\n    channel sizex\n    {\n      segment { length = 1 "
             "value = 1 3 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/merge1.init", "type = merge\n"},
            {"obj/geo1/merge1.def",
             "inputs\n{\n0\tbox1\n1\tbox2\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0,
                                           &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *box2 = director->findNode("/obj/geo1/box2");
    ASSERT_NE(box2, nullptr);
    // Makes sure the keyed channel was loaded; without it the size would not change between the
    // two times.
    ASSERT_NE(box2->getChannel("sizex"), nullptr);

    // The segment runs from 1 to 3 over one second, so at 0.5 the x size is 2 and the half width
    // 1. At time 0 both boxes reach 0.5.
    struct Frame {
        float t, halfX;
    } frames[] = {{0.0f, 0.5f}, {0.5f, 1.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(ctx.time);
        ASSERT_NE(shown, nullptr) << err.str();
        // A generated box has 24 points, four for each of its 6 faces, so two boxes give 48 points
        // and 12 primitives.
        EXPECT_EQ(shown->numPoints(), 48u);
        EXPECT_EQ(shown->numPrimitives(), 12u);
        // Starts far below any coordinate of the boxes, so the first point replaces it.
        float xmax = -1e30f;
        for (unsigned i = 0; i < shown->numPoints(); i++)
            xmax = std::max(xmax, shown->point(i)->getPos().x());
        EXPECT_FLOAT_EQ(xmax, f.halfX);
    }
}

namespace {

// A SOP that reads another object's display SOP with its transform and
// rotation angles while it cooks.
class ObjectReader : public SOP_Node {
public:
    ObjectReader(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    // Looks the object up by name and merges a copy of its display SOP's geometry into its own
    // detail. When nothing is found the detail stays empty, and the cook still succeeds.
    int cookGeometry(OP_Context &ctx) override
    {
        cooks++;
        // Without this a second cook would merge onto whatever the detail still holds.
        gdp->clear();
        found = getObjectSop(objectName, ctx, &xform, &angles[0], &angles[1],
                             &angles[2]);
        if (found)
            gdp->merge(*found->getCookedGeo(ctx));
        // Has to come before the severity is read, so that the returned value takes in the errors
        // collected here.
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // A plain field, not a parameter: changing it does not tell the node to cook again.
    const char *objectName = "target";
    SOP_Node *found = nullptr;
    UT_Matrix4 xform;
    float angles[3] = {0, 0, 0};
    int cooks = 0;
};

} // namespace

TEST_F(OBJ_GeometrySopTest, ObjectSopGivesTheTransformToTheReadersObject)
{
    OP_OperatorTable *sops = OPgetOperatorTable("Sop", "sop");
    // The type is added only when the table lacks it, so running the test again does not register
    // it twice.
    if (!sops->getOperatorType("objreader"))
        kvtest::addTestType(sops, new OP_OperatorType(
            "objreader", "Object reader",
            [](OP_Network *net, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new ObjectReader(net, name, type); },
            static_cast<PRM_Template *>(nullptr), 0, 0,
            static_cast<const OP_LocalVariable *>(nullptr),
            OP_TYPE_SORT_FIRST));
    OBJ_Node *arm = make("geo", "arm");
    OBJ_Node *target = make("geo", "target");
    setVec(arm, "t", 5, 0, 0);
    setVec(target, "t", 1, 2, 3);
    setVec(target, "r", 10, 20, 30);
    auto *box = static_cast<SOP_Node *>(target->createNode("box", "box1"));
    ASSERT_NE(box, nullptr);
    // The lookup goes by the display flag, so the target needs one SOP that carries it.
    box->setDisplay(1);
    auto *reader =
        static_cast<ObjectReader *>(arm->createNode("objreader", "reader"));
    ASSERT_NE(reader, nullptr);

    OP_Context ctx(0.0f);
    ASSERT_NE(reader->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(reader->found, box);
    EXPECT_EQ(reader->getOutputDetail()->numPoints(), 24u);
    // The target's origin seen from the reader's object.
    UT_Vector3 o = UT_Vector3(0, 0, 0) * reader->xform;
    // The target stands at (1, 2, 3) and the reader's object at (5, 0, 0), so the difference is
    // (-4, 2, 3).
    EXPECT_NEAR(o.x(), -4.0f, 1e-5);
    EXPECT_NEAR(o.y(), 2.0f, 1e-5);
    EXPECT_NEAR(o.z(), 3.0f, 1e-5);
    // The angles are the target's own rotation parameters, in degrees.
    EXPECT_FLOAT_EQ(reader->angles[0], 10.0f);
    EXPECT_FLOAT_EQ(reader->angles[1], 20.0f);
    EXPECT_FLOAT_EQ(reader->angles[2], 30.0f);

    // Moving the target cooks the reader again.
    target->setFloat("t", 2.0f, 0, 0);
    ASSERT_NE(reader->getCookedGeo(ctx), nullptr);
    // The test does not notify the reader itself; the change has to reach it from the target. A
    // count of 2 means one further cook and no more. The new x offset is 2 - 5 = -3.
    EXPECT_EQ(reader->cooks, 2);
    o = UT_Vector3(0, 0, 0) * reader->xform;
    EXPECT_NEAR(o.x(), -3.0f, 1e-5);

    // An object that is missing, or displays nothing: no SOP.
    reader->objectName = "nothing";
    // The field was changed behind the node's back, so this call is what makes it cook again.
    reader->opChanged(OP_PARM_CHANGED, 0);
    // The cook still yields a detail when the lookup fails; only the found pointer is null.
    ASSERT_NE(reader->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(reader->found, nullptr);
    make("geo", "empty");
    reader->objectName = "empty";
    reader->opChanged(OP_PARM_CHANGED, 0);
    ASSERT_NE(reader->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(reader->found, nullptr);
}

// Start-up plugs the surface family's material menu in: the geometry
// object's "material" menu lists "None" and the material composites.
TEST_F(OBJ_GeometrySopTest, MaterialParameterUsesTheSurfaceMaterialMenu)
{
    OBJ_Node *geo = make("geo", "geo1");
    PRM_ParmList *list = geo->getParmList();
    ASSERT_NE(list, nullptr);
    PRM_Parm *parm = list->getParmPtr(list->getParmIndex("material"));
    ASSERT_NE(parm, nullptr);
    PRM_ChoiceList *menu = parm->getTemplate()->getChoiceListPtr();
    ASSERT_NE(menu, nullptr);
    // Filled in by getChoiceNames, which takes the pointer by reference.
    PRM_Name *items = nullptr;
    menu->getChoiceNames(items, geo);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0].getToken(), "");
    EXPECT_STREQ(items[0].getLabel(), "None");
    // A null token ends the list. This test makes no material, so the list stops right after
    // "None".
    EXPECT_EQ(items[1].getToken(), nullptr);
}
