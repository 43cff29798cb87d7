// A surface network in a project file written with our own CPIO writer,
// loaded through the director as the player loads synths, and the pack's
// reference script (tests/sop/soppack_ref.py) run on records.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "sop/SOP_Node.h"
#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpProjectWriter.h"

namespace soppacktest {

using Members = std::vector<std::pair<std::string, std::string>>;
using RefRows = std::map<std::string, std::vector<std::vector<double>>>;

class ProjectFixture : public ObjFixture {
public:
    // Writes members into a project file and reads it as "kvnread" does.
    void load(const Members &members)
    {
        const std::string project = dir.file("p.kvn");
        {
            std::ofstream f(project, std::ios::binary);
            f << optest::writeArchive(members);
        }
        // A project is a synth's content: the files beside it are the
        // synth's own, in its scratch folder.
        director->getCommandManager()->setSynthScratchDir(dir.path().c_str());
        std::ostringstream out;
        director->getCommandManager()->execute(("kvnread " + project).c_str(),
                                               0, &out, &loadErrors, 1);
    }
    SOP_Node *sop(const char *path)
    {
        return dynamic_cast<SOP_Node *>(director->findNode(path));
    }
    GU_Detail *cook(const char *path, float t)
    {
        SOP_Node *n = sop(path);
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
    // Runs the reference script; its output lines grouped by record id.
    static bool reference(const std::string &input, RefRows &rows)
    {
        kvtest::ScratchDir scratch;
        if (!kvtest::writeFile(scratch.file("in.txt"), input))
            return false;
        const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                                "/tests/sop/soppack_ref.py' '" +
                                scratch.file("in.txt") + "' '" +
                                scratch.file("out.txt") + "'";
        if (kvtest::runCommand(cmd) != 0)
            return false;
        std::string out;
        if (!kvtest::readFile(scratch.file("out.txt"), out))
            return false;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id, word;
            if (!(words >> id))
                continue;
            std::vector<double> values;
            while (words >> word)
                values.push_back(word == "faces" ? -1.0 : std::stod(word));
            rows[id].push_back(values);
        }
        return true;
    }

    kvtest::ScratchDir dir;
    std::ostringstream loadErrors;
};

} // namespace soppacktest
