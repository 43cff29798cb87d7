// Random structured programs (nested branches, bounded loops, inline
// bodies with returninline and break, an exported parameter) run over
// random inputs and masks, optimised and unoptimised, against the
// per-element reference interpreter of qel_ref.py.
#include "tests/qel/QEL_TestOps.h"
#include "tests/support/KvTestSupport.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

using namespace qeltest;

namespace {

struct Case {
    int id = 0;
    std::vector<std::string> args;
    std::vector<uint8_t> mask;
    std::vector<float> in;
    std::vector<std::string> out;
    std::vector<std::string> e;
    std::string text;
};

std::vector<std::string> splitWords(const std::string &line)
{
    std::istringstream is(line);
    std::vector<std::string> w;
    std::string s;
    while (is >> s)
        w.push_back(s);
    return w;
}

std::vector<Case> readCases(const std::string &all)
{
    std::vector<Case> cases;
    std::istringstream is(all);
    std::string line;
    Case c;
    bool inText = false;
    while (std::getline(is, line)) {
        if (inText) {
            if (line == "end") {
                cases.push_back(c);
                c = Case();
                inText = false;
            } else {
                c.text += line + "\n";
            }
            continue;
        }
        std::vector<std::string> w = splitWords(line);
        if (w.empty())
            continue;
        std::vector<std::string> rest(w.begin() + 1, w.end());
        if (w[0] == "program")
            c.id = std::stoi(w[1]);
        else if (w[0] == "args")
            c.args = rest;
        else if (w[0] == "mask")
            for (auto &s : rest)
                c.mask.push_back((uint8_t)std::stoi(s));
        else if (w[0] == "in")
            for (auto &s : rest)
                c.in.push_back(std::stof(s));
        else if (w[0] == "out")
            c.out = rest;
        else if (w[0] == "e")
            c.e = rest;
        else if (w[0] == "text")
            inText = true;
    }
    return cases;
}

bool sameFloat(float a, const std::string &want)
{
    float w = std::stof(want);
    return a == w || (std::isnan(a) && std::isnan(w));
}

// Runs one case; returns "" or a description of the first difference.
std::string runCase(QEL_Context &ctx, const Case &c, int level)
{
    QELsetOptimizeLevel(level);
    QEL_Code *code = loadText(ctx, c.text);
    if (!code)
        return "load failed: " + MessageLog::all();
    code->setName("prop");
    std::vector<std::string> words{"prop"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<const char *> argv;
    for (auto &w : words)
        argv.push_back(w.c_str());
    static const char *const writable[] = {"out", nullptr};
    std::unique_ptr<QEL_Instance> inst(
        code->createInstance((int)argv.size(), argv.data(), nullptr, writable, 256));
    QELsetOptimizeLevel(1);
    if (!inst)
        return "no instance: " + MessageLog::all();
    int n = (int)c.in.size();
    std::vector<float> in = c.in, out(n, -1.0f);
    QEL_DataSegment *seg = inst->getData();
    QEL_Mask mask(n);
    mask.clear();
    mask.setBytes(c.mask.data());
    int depth = QEL_Mask::stackDepth();
    seg->beginRun(true);
    seg->allocOutputs();
    int p = seg->findSymbol("P"), o = seg->findSymbol("out");
    if (p >= 0)
        seg->setValue(p, in.data());
    if (o >= 0)
        seg->setValue(o, out.data());
    bool ran = inst->execute(mask);
    int varying = 0;
    void **e = inst->findExport("e", QEL_TYPE_FLOAT, varying);
    std::vector<float> ev(n, 0.0f);
    if (e && *e)
        for (int i = 0; i < n; i++)
            ev[i] = static_cast<float *>(*e)[varying ? i : 0];
    seg->freeOutputs();
    seg->endRun(true);
    if (getenv("QEL_PROP_DUMP") && atoi(getenv("QEL_PROP_DUMP")) == c.id)
        inst->dump(true);
    if (!ran)
        return "run failed: " + MessageLog::all();
    if (QEL_Mask::stackDepth() != depth)
        return "mask stack not balanced";
    if (!e)
        return "no exported output <e>";
    for (int i = 0; i < n; i++) {
        if (c.mask[i])
            continue;
        if (!sameFloat(out[i], c.out[i]))
            return "element " + std::to_string(i) + ": out " + std::to_string(out[i]) +
                   " expected " + c.out[i];
        if (!sameFloat(ev[i], c.e[i]))
            return "element " + std::to_string(i) + ": <e> " + std::to_string(ev[i]) +
                   " expected " + c.e[i];
    }
    return "";
}

TEST(QEL_PropertyTest, RandomProgramsAgreeWithTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                      "/tests/qel/qel_ref.py' gen 20261214 400 '" + dir.file("cases.txt") + "'";
    ASSERT_EQ(kvtest::runCommand(cmd), 0);
    std::string all;
    ASSERT_TRUE(kvtest::readFile(dir.file("cases.txt"), all));
    std::vector<Case> cases = readCases(all);
    ASSERT_EQ(cases.size(), 400u);
    MessageLog log;
    std::unique_ptr<QEL_Context> ctx(newTestContext());
    int failures = 0;
    const char *only = getenv("QEL_PROP_ONLY");
    for (const Case &c : cases) {
        if (only && atoi(only) != c.id)
            continue;
        for (int level : {1, 0}) {
            std::string why = runCase(*ctx, c, level);
            if (!why.empty() && failures++ < 5)
                ADD_FAILURE() << "program " << c.id << " (optimise " << level << "): " << why
                              << "\n" << c.text;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Writing a program and reading the text back gives the same cells.
TEST(QEL_PropertyTest, WriterThenReaderIsAFixedPoint)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                      "/tests/qel/qel_ref.py' gen 99 100 '" + dir.file("cases.txt") + "'";
    ASSERT_EQ(kvtest::runCommand(cmd), 0);
    std::string all;
    ASSERT_TRUE(kvtest::readFile(dir.file("cases.txt"), all));
    MessageLog log;
    QELsetVaryingSize(256);
    std::unique_ptr<QEL_Context> ctx(new FamilyContext);
    for (const Case &c : readCases(all)) {
        SCOPED_TRACE(c.id);
        QEL_Code *code = loadText(*ctx, c.text);
        ASSERT_TRUE(code) << MessageLog::all();
        std::ostringstream os;
        ASSERT_EQ(code->write(os), 1);
        QEL_Code *back = loadText(*ctx, os.str());
        ASSERT_TRUE(back) << MessageLog::all() << os.str();
        const auto &a = code->getCells(), &b = back->getCells();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            ASSERT_TRUE(a[i].op == b[i].op && a[i].value == b[i].value &&
                        a[i].count == b[i].count && a[i].flags == b[i].flags)
                << "cell " << i;
        std::ostringstream again;
        back->write(again);
        // Apart from the time stamp line, the text is the same.
        EXPECT_EQ(os.str().substr(os.str().find('\n')), again.str().substr(again.str().find('\n')));
    }
}

} // namespace
