// The point and primitive operators' common test parts: a project written
// with our own CPIO writer and loaded through the director, edited with
// the network commands (opadd, opwire, opparm, chadd, chkey), a source
// operator "pointsrc" whose cook runs a builder the test gives it and
// counts its cooks, and the reference script tests/sop/point_ref.py.
#pragma once

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "geo/GEO_Face.h"
#include "gu/GU_Detail.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"
#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace soppointtest {

using Members = std::vector<std::pair<std::string, std::string>>;
using RefRows = std::map<std::string, std::vector<double>>;

// A source whose geometry the test builds.
class PointSource : public SOP_Node {
public:
    PointSource(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    int cookGeometry(OP_Context &) override
    {
        cooks++;
        gdp->clear();
        if (build)
            build(*gdp);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    void touch() { opChanged(OP_PARM_CHANGED, 0); }
    std::function<void(GU_Detail &)> build;
    int cooks = 0;
};

inline void addSourceType()
{
    OP_OperatorTable *t = SOPgetOperatorTable();
    if (t->getOperatorType("pointsrc"))
        return;
    kvtest::addTestType(t, new OP_OperatorType(
        "pointsrc", "Point source",
        [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
            return new PointSource(net, name, type);
        },
        static_cast<PRM_Template *>(nullptr), 0, 0,
        static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
}

// Points of gdp at the given positions, joined by one polygon (closed, or
// open) when poly is set.
inline void addPoints(GU_Detail &gdp, const std::vector<UT_Vector3> &pts, int poly,
                      int closed = 1)
{
    std::vector<GEO_Point *> made;
    for (const UT_Vector3 &p : pts) {
        GEO_Point *pt = gdp.appendPoint();
        pt->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1.0f));
        made.push_back(pt);
    }
    if (!poly)
        return;
    auto *face = static_cast<GEO_Face *>(gdp.appendPrimitive(GEOPRIMPOLY));
    for (GEO_Point *pt : made)
        face->appendVertex(pt);
    if (closed)
        face->close();
}

class PointProject : public ObjFixture {
public:
    void SetUp() override
    {
        ObjFixture::SetUp();
        addSourceType();
    }
    // Loads geo1 with the sources and the extra members given, then makes
    // current the network /obj/geo1.
    void load(const Members &extra)
    {
        Members members = {{"obj/geo1.init", "type = geo\n"}};
        members.insert(members.end(), extra.begin(), extra.end());
        const std::string project = dir.file("p.kvn");
        {
            std::ofstream f(project, std::ios::binary);
            f << optest::writeArchive(members);
        }
        run("kvnread " + project);
        run("opcf /obj/geo1");
    }
    std::string run(const std::string &command)
    {
        std::ostringstream out;
        director->getCommandManager()->execute(command.c_str(), 0, &out, &errors, 1);
        return out.str();
    }
    // The expression text on a parameter component, through a channel.
    void expression(const std::string &node, const std::string &parm, const std::string &text)
    {
        run("chadd " + node + " " + parm);
        run("chkey -t 0 -F '" + text + "' " + node + "/" + parm);
    }
    SOP_Node *sop(const std::string &name)
    {
        return dynamic_cast<SOP_Node *>(director->findNode(("/obj/geo1/" + name).c_str()));
    }
    PointSource *source(const std::string &name)
    {
        return dynamic_cast<PointSource *>(sop(name));
    }
    GU_Detail *cook(const std::string &name, float t = 0.0f)
    {
        SOP_Node *n = sop(name);
        if (!n)
            return nullptr;
        OP_Context ctx(t);
        return n->getCookedGeo(ctx);
    }
    static std::string errorsOf(SOP_Node *n)
    {
        UT_String s;
        n->getErrorManager().getErrorMessages(s);
        return s.buffer() ? s.buffer() : "";
    }
    static UT_Vector3 pos(const GU_Detail &d, int i)
    {
        const UT_Vector4 &p = d.point((unsigned)i)->getPos();
        return UT_Vector3(p.x(), p.y(), p.z());
    }
    static UT_Vector3 pointVector(const GU_Detail &d, const char *name, int type, int i)
    {
        const int off = d.pointAttribs().getOffset(name, 12, type);
        if (off < 0)
            return UT_Vector3(-99, -99, -99);
        const float *f = d.point((unsigned)i)->getData().floatAt(off);
        return UT_Vector3(f[0], f[1], f[2]);
    }
    // Runs tests/sop/point_ref.py over the records; answers by record id.
    static bool reference(const std::string &records, RefRows &rows)
    {
        kvtest::ScratchDir scratch;
        if (!kvtest::writeFile(scratch.file("in.txt"), records))
            return false;
        const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                                "/tests/sop/point_ref.py' '" + scratch.file("in.txt") + "' '" +
                                scratch.file("out.txt") + "'";
        if (kvtest::runCommand(cmd) != 0)
            return false;
        std::ifstream f(scratch.file("out.txt"));
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream words(line);
            std::string id;
            double v;
            if (!(words >> id))
                continue;
            while (words >> v)
                rows[id].push_back(v);
        }
        return true;
    }

    kvtest::ScratchDir dir;
    std::ostringstream errors;
};

} // namespace soppointtest
