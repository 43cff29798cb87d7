// Projects of the hole, fractal, triangle strip and wireframe operator
// tests: nodes of one geometry object as archive members, and the
// reference script tests/sop/sopholes_ref.py.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sop/SopProjectRef.h"
#include "tests/support/KvTestSupport.h"

namespace sopholes {

using soppacktest::Members;

// One node of /obj/geo1: its type, parameter lines, input lines, and an
// optional channel file.
inline Members node(const std::string &name, const std::string &type, const std::string &parms,
                    const std::string &inputs, const std::string &channels = "",
                    bool display = false)
{
    Members m = {{"obj/geo1/" + name + ".init", "type = " + type + "\n"}};
    if (!parms.empty())
        m.push_back({"obj/geo1/" + name + ".parm", "{\n" + parms + "}\n"});
    if (!channels.empty())
        m.push_back({"obj/geo1/" + name + ".chn", channels});
    if (!inputs.empty() || display)
        m.push_back({"obj/geo1/" + name + ".def",
                     (inputs.empty() ? std::string() : "inputs\n{\n" + inputs + "}\n") +
                         (display ? "flags = display on\n" : "") + "end\n"});
    return m;
}

// A channel going linearly from a to b over the first second.
inline std::string linearChannel(const std::string &parm, double a, double b)
{
    std::ostringstream s;
    s << "{\n    channel " << parm << "\n    {\n      segment { length = 1 value = " << a
      << " " << b << " expr = linear() }\n    }\n}\n";
    return s.str();
}

inline Members project(const std::vector<Members> &nodes)
{
    Members all = {{"obj/geo1.init", "type = geo\n"}};
    for (const Members &m : nodes)
        all.insert(all.end(), m.begin(), m.end());
    return all;
}

// Runs the reference script on input; its lines by case name.
inline std::map<std::string, std::vector<double>> reference(const std::string &input)
{
    std::map<std::string, std::vector<double>> rows;
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), input))
        return rows;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/sopholes_ref.py' '" + dir.file("in.txt") + "'",
                           &out) != 0)
        return rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string name;
        w >> name;
        for (double v; w >> v;)
            rows[name].push_back(v);
    }
    return rows;
}

} // namespace sopholes
