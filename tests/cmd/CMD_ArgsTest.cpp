// Option parsing, usage reports, error prefixes and earlier definitions of
// a command, seen through commands installed by the test.
#include "tests/cmd/CmdTestFixture.h"

#include "cmd/CMD_Args.h"

namespace {

// Prints each option found among a, b and c with its arguments joined by "=", then "|" and the
// words left over, so "kvopt -c 1 2 z" gives "c=1=2 | z". It writes at least the "|", so empty
// output in a case means the command never ran.
void
showOptions(CMD_Args &args)
{
    std::ostream &os = args.out();
    for (char c : std::string("abc")) {
        if (!args.found(c))
            continue;
        os << c;
        // The loop ends at the first null argument; the bound of 4 lies above the two that "c::"
        // takes, so a surplus argument would show.
        for (int k = 0; k < 4 && args.argp(c, k); ++k)
            os << "=" << args.argp(c, k);
        os << " ";
    }
    os << "|";
    for (int i = 1; i < args.argc(); ++i)
        os << " " << args.argv(i);
    os << "\n";
}

// Writes two messages and a usage report in one run, to show that only the first carries the
// script's file and line.
void
complainTwice(CMD_Args &args)
{
    args.err(1) << "first\n";
    args.err(1) << "second\n";
    args.showUsage();
}

void
older(CMD_Args &args)
{
    args.out() << "older " << args.getCommand()->getName() << "\n";
}

void
newer(CMD_Args &args)
{
    args.out() << "newer\n";
    args.callPrevious();
}

void
showRange(CMD_Args &args)
{
    float start, end, step;
    CMDgetManager()->getFrameRange(args, 'f', 'i', start, end, step);
    args.out() << start << " " << end << " " << step << "\n";
}

// The manager's own name gives these commands a set of their own, apart from those of other tests'
// managers.
class CMD_ArgsTest : public CmdTestFixture {
public:
    const char *managerName() const override { return "kvargs"; }
    void SetUp() override
    {
        CmdTestFixture::SetUp();
        mgr().installCommand("kvopt", "ab:c::", showOptions, CMD_SYNTH_ALLOWED);
        mgr().installCommand("kvcomplain", "", complainTwice, CMD_SYNTH_ALLOWED);
        // The order matters: the second installation becomes the current definition, and
        // callPrevious in it reaches this one.
        mgr().installCommand("kvtwice", "", older, CMD_SYNTH_ALLOWED);
        mgr().installCommand("kvtwice", "", newer, CMD_SYNTH_ALLOWED);
        mgr().installCommand("kvrange", "f::i:", showRange, CMD_SYNTH_ALLOWED);
    }
};

// Parsing stops at the first plain word, a lone "-" or "--", and of these only "--" is removed. In
// "-az" the unknown z leaves the whole word as an argument, yet a stays set.
TEST_F(CMD_ArgsTest, Options)
{
    struct Case {
        const char *line;
        const char *out;
        const char *err;
    } cases[] = {
        {"kvopt x y", "| x y\n", ""},
        {"kvopt -a x", "a | x\n", ""},
        {"kvopt -bval y", "b=val | y\n", ""},
        {"kvopt -b val y", "b=val | y\n", ""},
        {"kvopt -ab v w", "a b=v | w\n", ""},
        {"kvopt -c 1 2 z", "c=1=2 | z\n", ""},
        {"kvopt -c1 2 z", "c=1=2 | z\n", ""},
        {"kvopt -a -- -b", "a | -b\n", ""},
        {"kvopt -a - x", "a | - x\n", ""},
        {"kvopt -az x", "a | -az x\n", ""},
        {"kvopt x -a", "| x -a\n", ""},
        {"kvopt -b", "", "Invalid option for command\n"},
        {"kvopt -c 1", "", "Invalid option for command\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(c.out, out());
        EXPECT_EQ(c.err, err());
    }
}

TEST_F(CMD_ArgsTest, PrefixOncePerCommandInScripts)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("c.cmd");
    ASSERT_TRUE(kvtest::writeFile(path, "\nkvcomplain\n"));
    run("cmdread " + path);
    EXPECT_EQ(path + " (2): first\nsecond\nkvcomplain:  Invalid usage\n", err());
    run("kvcomplain");
    EXPECT_EQ("first\nsecond\nkvcomplain:  Invalid usage\n", err());
}

TEST_F(CMD_ArgsTest, ReplacedCommandCallsItsPreviousDefinition)
{
    run("kvtwice");
    EXPECT_EQ("newer\nolder kvtwice\n", out());
    CMD_Args args;
    args.showUsage();  // no command record: goes to standard error
}

// The step takes its sign from the range's direction: -2 over 1 to 10 becomes 2, while 5 to 5 has
// no direction and keeps -2. A step of 0 becomes 1.
TEST_F(CMD_ArgsTest, FrameRanges)
{
    struct Case {
        const char *line;
        const char *out;
    } cases[] = {
        {"kvrange", "1 1 1\n"},
        {"kvrange -f 1 10", "1 10 1\n"},
        {"kvrange -f 10 1", "10 1 -1\n"},
        {"kvrange -f 1 10 -i 0", "1 10 1\n"},
        {"kvrange -f 1 10 -i -2", "1 10 2\n"},
        {"kvrange -f 5 5 -i -2", "5 5 -2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(c.out, out());
    }
    // Frames count from 1, so 0.5 * 60 + 1 = 31, and without -f both ends are the current frame.
    mgr().setEvaluateTime(0.5f);  // frame 31 at 60 frames a second
    run("kvrange");
    EXPECT_EQ("31 31 1\n", out());
}

} // namespace
