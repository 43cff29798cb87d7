// Networks of the switch, sub-network, transform, vertex, instance and
// object merge tests: projects written with our archive writer and loaded
// through the director, commands run in the project, and the reference
// script tests/sop/sopnet_ref.py run on records.
#pragma once

#include <sstream>
#include <string>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/support/KvTestSupport.h"

namespace sopnettest {

using soppacktest::Members;
using soppacktest::RefRows;

// The init, parameter and wiring members of one node of obj/geo<object>.
inline Members node(const std::string &object, const std::string &name,
                    const std::string &type, const std::string &parms,
                    const std::string &inputs = "", bool display = false)
{
    const std::string base = "obj/" + object + "/" + name;
    Members m = {{base + ".init", "type = " + type + "\n"}};
    if (!parms.empty())
        m.push_back({base + ".parm", "{\n" + parms + "}\n"});
    std::string def;
    if (!inputs.empty())
        def += "inputs\n{\n" + inputs + "}\n";
    if (display)
        def += "flags = display on\n";
    if (!def.empty())
        m.push_back({base + ".def", def + "end\n"});
    return m;
}

inline void append(Members &to, const Members &more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A channel member whose one segment runs linearly from a to b over the
// first second.
inline std::string linearChannel(const std::string &parm, double a, double b)
{
    std::ostringstream s;
    s << "{\n    channel " << parm << "\n    {\n      segment { length = 1 value = "
      << a << " " << b << " expr = linear() }\n    }\n}\n";
    return s.str();
}

class NetFixture : public soppacktest::ProjectFixture {
public:
    // Runs a command in the project; its error text.
    std::string run(const std::string &command)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(command.c_str(), 0, &out, &err, 1);
        return err.str();
    }
    // Runs the reference script; its output lines grouped by record id.
    static bool netReference(const std::string &input, RefRows &rows)
    {
        kvtest::ScratchDir scratch;
        if (!kvtest::writeFile(scratch.file("in.txt"), input))
            return false;
        const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                                "/tests/sop/sopnet_ref.py' '" +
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
            std::string id;
            double v;
            if (!(words >> id))
                continue;
            std::vector<double> values;
            while (words >> v)
                values.push_back(v);
            rows[id].push_back(values);
        }
        return true;
    }
    // The positions of a detail's points as reference lines.
    static std::string pointLines(const GU_Detail &d)
    {
        std::ostringstream s;
        s.precision(9);
        s << d.numPoints() << "\n";
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            s << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        return s.str();
    }
    // Every point of d against the rows, within tol.
    static ::testing::AssertionResult pointsMatch(
        const GU_Detail &d, const std::vector<std::vector<double>> &rows,
        double tol = 1e-4)
    {
        if (rows.size() != d.numPoints())
            return ::testing::AssertionFailure()
                   << rows.size() << " reference rows for " << d.numPoints()
                   << " points";
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            for (int k = 0; k < 3; k++)
                if (!(std::fabs(p(k) - rows[i][k]) <= tol))
                    return ::testing::AssertionFailure()
                           << "point " << i << " axis " << k << ": " << p(k)
                           << " vs " << rows[i][k];
        }
        return ::testing::AssertionSuccess();
    }
};

} // namespace sopnettest
