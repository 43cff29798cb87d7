// The error manager: the record limit, the severity, moving records between
// managers, the combined texts, the printing adders and the stream checks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "io/VFS_Install.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PerfMonitor.h"
#include "util/UT_String.h"

namespace {

std::string str(const UT_String &s) { return s.buffer() ? s.buffer() : "<null>"; }

const char *const theIndent = "         ";

// Adds records of the given severities (family "Common", code 5, argument
// "a<i>" for the i-th record).
void addSeverities(UT_ErrorManager &m, std::initializer_list<int> severities)
{
    int i = 0;
    for (int s : severities) {
        std::string arg = "a" + std::to_string(i++);
        m.addRecord(new UT_Error("Common", 5, arg.c_str(), s));
    }
}

std::string severities(const UT_ErrorManager &m)
{
    std::string s;
    for (int i = 0; i < m.getNumErrors(); ++i)
        s += std::to_string(m.getError(i)->getSeverity());
    return s;
}

class UT_ErrorManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        VFSinstall(); // message texts come through the archive layer
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        UTunsetEnv("KELVO_PATH");
        UTgetErrorManager()->clearErrors();
    }
};

} // namespace

TEST_F(UT_ErrorManagerTest, FortyRecordRule)
{
    UT_ErrorManager m;
    EXPECT_EQ(0, m.getSeverity());
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(2, m.addWarning("Common", 5, "w"));
    EXPECT_EQ(40, m.getNumErrors());
    // A record more severe than all held is kept whatever the count.
    EXPECT_EQ(3, m.addError("Common", 5, "e"));
    EXPECT_EQ(41, m.getNumErrors());
    EXPECT_EQ(3, m.addWarning("Common", 5, "w"));
    EXPECT_EQ(3, m.addError("Common", 5, "e"));
    EXPECT_EQ(41, m.getNumErrors());
    EXPECT_EQ(4, m.addFatal("Common", 5, "f"));
    EXPECT_EQ(42, m.getNumErrors());
    EXPECT_EQ(4, m.getError(41)->getSeverity());
    m.clearErrors();
    EXPECT_EQ(0, m.getNumErrors());
    EXPECT_EQ(0, m.getSeverity());
}

TEST_F(UT_ErrorManagerTest, RemovingRecomputesTheSeverity)
{
    UT_ErrorManager m;
    addSeverities(m, {2, 3, 2});
    UT_Error *error = m.getError(1);
    EXPECT_EQ(1, m.removeError(1));
    delete error; // the caller owns a removed record
    EXPECT_TRUE(m.isStale());
    EXPECT_EQ(2, m.getSeverity());
    EXPECT_FALSE(m.isStale());
    EXPECT_EQ("22", severities(m));
    EXPECT_EQ(-1, m.removeError(2));
    EXPECT_EQ(-1, m.removeError(-1));
}

TEST_F(UT_ErrorManagerTest, LimitComparesWithTheRecordsStillHeld)
{
    // After the only error is removed from 40 warnings, a new error is more
    // severe than every record held and must be kept. The stale highest
    // severity is recomputed before the comparison: compared with the
    // removed error's severity, the new error would be dropped unseen.
    UT_ErrorManager m;
    for (int i = 0; i < 40; ++i)
        m.addWarning("Common", 5, "w");
    m.addError("Common", 5, "e");
    UT_Error *error = m.getError(40);
    m.removeError(40);
    delete error;
    EXPECT_EQ(3, m.addRecord(new UT_Error("Common", 6, "again", 3)));
    EXPECT_EQ(41, m.getNumErrors());
    EXPECT_EQ(40, m.findError("Common", 6));
}

TEST_F(UT_ErrorManagerTest, Flags)
{
    UT_ErrorManager m;
    EXPECT_TRUE(m.isUnchanged());
    m.addMessage("Common", 5, "m");
    EXPECT_FALSE(m.isUnchanged());
    UT_String out;
    m.getErrorMessages(out, 0, 1);
    EXPECT_TRUE(m.isUnchanged());
    m.addMessage("Common", 5, "m");
    m.clearErrors();
    EXPECT_TRUE(m.isUnchanged());
    m.setUnchanged(0);
    EXPECT_FALSE(m.isUnchanged());
    m.setStale(1);
    EXPECT_TRUE(m.isStale());
}

TEST_F(UT_ErrorManagerTest, StealErrors)
{
    struct Case {
        int first, last, severity;
        std::string moved, left;
    };
    const Case cases[] = {
        {-5, 1000, 0, "23212", ""},
        {-5, 1000, 2, "222", "31"},
        {1, 3, 2, "2", "2312"},
        {1, 4, 2, "22", "231"},
        {2, 2, 0, "2", "2312"},
        {0, -1, 3, "3", "2212"},
        {1, 1, 1, "", "23212"},
        {6, 9, 0, "", "23212"},
    };
    for (const Case &c : cases) {
        UT_ErrorManager source, target;
        addSeverities(source, {2, 3, 2, 1, 2});
        source.setUnchanged(0);
        int n = target.stealErrors(source, c.first, c.last, c.severity);
        EXPECT_EQ((int)c.moved.size(), n) << c.first << ".." << c.last;
        EXPECT_EQ(c.moved, severities(target)) << c.first << ".." << c.last;
        EXPECT_EQ(c.left, severities(source)) << c.first << ".." << c.last;
        int highest = 0;
        for (char s : c.left)
            highest = std::max(highest, s - '0');
        EXPECT_EQ(highest, source.getSeverity());
        EXPECT_EQ(n > 0, source.isUnchanged() != 0);
    }

    // Records keep their order, and the limit applies to the target.
    UT_ErrorManager source, target;
    for (int i = 0; i < 39; ++i)
        target.addWarning("Common", 5, "t");
    addSeverities(source, {2, 2, 2});
    EXPECT_EQ(3, target.stealErrors(source, 0, -1, 0));
    EXPECT_EQ(40, target.getNumErrors());
    EXPECT_STREQ("a0", target.getError(39)->getArgument());
    EXPECT_EQ(0, source.getNumErrors());

    // A manager does not steal from itself: each record would be taken out
    // and added back by the record limit, so a manager full of warnings
    // with one error on top would drop every warning it re-adds.
    UT_ErrorManager self;
    addSeverities(self, {2, 3});
    EXPECT_EQ(0, self.stealErrors(self, 0, -1, 0));
    EXPECT_EQ("23", severities(self));
}

TEST_F(UT_ErrorManagerTest, FindError)
{
    UT_ErrorManager m;
    std::string family = "OP"; // compared by text, not by pointer
    m.addWarning("Common", 5, "a");
    m.addWarning(family.c_str(), 5, "b");
    m.addWarning("OP", 5, "c");
    EXPECT_EQ(0, m.findError("Common", 5));
    EXPECT_EQ(1, m.findError("OP", 5));
    EXPECT_EQ(-1, m.findError("OP", 6));
    EXPECT_EQ(-1, m.findError("SOP", 5));
    EXPECT_EQ(-1, m.findError(nullptr, 5));
}

TEST_F(UT_ErrorManagerTest, ErrorMessages)
{
    UT_ErrorManager m;
    m.addError("Common", 5, "e");
    m.addWarning("Common", 6, "w1");
    m.addWarning("Common", 3, "w2");
    UT_String out;
    EXPECT_EQ(2, m.getErrorMessages(out, 2, 1));
    EXPECT_EQ(std::string("Warning: Unexpected End Of Stream: w1.\n") +
                  theIndent + "Unable to read file (w2)",
              str(out));

    // All severities: a record of another severity follows directly.
    EXPECT_EQ(3, m.getErrorMessages(out, 0, 1));
    EXPECT_EQ(std::string("  Error: Loading from stream failed (ref: e).") +
                  "Warning: Unexpected End Of Stream: w1.\n" + theIndent +
                  "Unable to read file (w2)",
              str(out));
    EXPECT_EQ(3, m.getErrorMessages(out, 0, 0));
    EXPECT_EQ("Loading from stream failed (ref: e).Unexpected End Of Stream: "
              "w1.\nUnable to read file (w2)",
              str(out));

    // A continuing record whose code is missing contributes nothing.
    m.addWarning("Common", 999, "x");
    EXPECT_EQ(2, m.getErrorMessages(out, 2, 1));
    EXPECT_EQ(0, m.getErrorMessages(out, 1, 1));
    EXPECT_EQ("", str(out));
}

TEST_F(UT_ErrorManagerTest, PrintingAdders)
{
    UT_ErrorManager m;
    struct Case {
        const char *name;
        int (*add)(UT_ErrorManager &);
        std::string printed;
        int severity;
    };
    const Case cases[] = {
        {"message", [](UT_ErrorManager &e) { return e.addMessage("Common", 3, "f"); },
         "", 1},
        {"warning", [](UT_ErrorManager &e) { return e.addWarning("Common", 3, "f"); },
         "", 2},
        {"common warning", [](UT_ErrorManager &e) { return e.commonWarning(3, "f"); },
         "", 2},
        {"error", [](UT_ErrorManager &e) { return e.addError("Common", 3, "f"); },
         "  Error: Unable to read file (f) \n\r", 3},
        {"common error", [](UT_ErrorManager &e) { return e.commonError(3, "f"); },
         "  Error: Unable to read file (f) \n\r", 3},
        {"fatal", [](UT_ErrorManager &e) { return e.addFatal("Common", 3, "f"); },
         "FATAL ERROR: Fatal error: Unable to read file (f) \n\r", 4},
        {"system",
         [](UT_ErrorManager &e) {
             errno = ENOENT;
             return e.systemError("f");
         },
         "SYSTEM ERROR: " + std::string(std::strerror(ENOENT)) + " (f) \n\r", 3},
        {"record", [](UT_ErrorManager &e) {
             return e.addRecord(new UT_Error("Common", 3, "f", 3)); },
         "", 3},
    };
    for (const Case &c : cases) {
        UT_ErrorManager one;
        testing::internal::CaptureStderr();
        int severity = c.add(one);
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStderr()) << c.name;
        EXPECT_EQ(c.severity, severity) << c.name;
        ASSERT_EQ(1, one.getNumErrors()) << c.name;
        EXPECT_EQ(c.severity, one.getError(0)->getSeverity()) << c.name;
    }
    UT_ErrorManager sys;
    errno = ENOENT;
    testing::internal::CaptureStderr();
    sys.systemError("f");
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ("System", sys.getError(0)->getFamily());
    EXPECT_EQ(ENOENT, sys.getError(0)->getCode());
}

// An error's argument is often outside text (a file name, a node name, an
// expression): on the error stream, which a terminal or a log reads, its
// control characters (escapes, bells, carriage returns, deletes) become
// blanks; line feeds and tabs, which message texts of several lines hold,
// stay. The record keeps the argument as given.
TEST_F(UT_ErrorManagerTest, PrintedErrorsCarryNoControlCharacters)
{
    const char *argument = "a\x1b]0;owned\x07" "b\rc\x7f\x1b[2Jd\te";
    UT_ErrorManager m;
    testing::internal::CaptureStderr();
    m.addError("Common", 3, argument);
    EXPECT_EQ("  Error: Unable to read file (a ]0;owned b c  [2Jd\te) \n\r",
              testing::internal::GetCapturedStderr());
    ASSERT_EQ(1, m.getNumErrors());
    EXPECT_STREQ(argument, m.getError(0)->getArgument());
    // C1 controls too, as a byte of their own or in UTF-8.
    UT_ErrorManager c1;
    testing::internal::CaptureStderr();
    c1.addError("Common", 3, "x\x9b" "2Jy\xc2\x9b" "0m");
    EXPECT_EQ("  Error: Unable to read file (x 2Jy  0m) \n\r",
              testing::internal::GetCapturedStderr());
}

// A piece of work run again and again prints an error once while it
// repeats: the run after one without it prints it again, and a second
// text prints on its own. The records are kept whether printed or not.
TEST_F(UT_ErrorManagerTest, RepeatedErrorsPrintOnceUntilTheyChange)
{
    const std::string open = "  Error: Unable to read file (a) \n\r";
    const std::string other = "  Error: Unable to read file (b) \n\r";
    struct Run {
        const char *args; // the arguments of the errors the run adds
        std::string printed;
    } runs[] = {
        {"a", open},
        {"a", ""},
        {"aa", ""}, // twice in one run
        {"", ""},
        {"a", open}, // back after a run without it
        {"ab", other},
        {"b", ""},
        {"a", open},
    };
    std::vector<std::string> reported;
    int i = 0;
    for (const Run &r : runs) {
        SCOPED_TRACE(i++);
        UT_ErrorManager m;
        testing::internal::CaptureStderr();
        {
            UT_ErrorRepeatScope scope(reported);
            for (const char *a = r.args; *a; a++) {
                const char arg[2] = {*a, 0};
                m.addError("Common", 3, arg);
            }
            // A nested piece of work has its own texts.
            std::vector<std::string> inner;
            UT_ErrorRepeatScope nested(inner);
            if (*r.args)
                UTaddError("Common", 3, "a");
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, r.printed + (*r.args ? open : ""));
        EXPECT_EQ(m.getNumErrors(), (int)std::strlen(r.args));
    }
    // Outside every scope each error prints.
    testing::internal::CaptureStderr();
    UTaddError("Common", 3, "a");
    UTaddError("Common", 3, "a");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), open + open);
}

TEST_F(UT_ErrorManagerTest, GlobalManager)
{
    UT_ErrorManager *g = UTgetErrorManager();
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(g, UTgetErrorManager());
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, UTaddMessage("Common", 1, 0));
    EXPECT_EQ(2, UTaddWarning("Common", 2, 0));
    EXPECT_EQ(2, UTaddCommonWarning(6, "x"));
    EXPECT_EQ(3, UTaddCommonError(16, "hdr"));
    EXPECT_EQ(3, UTaddError("OP", 5, 0));
    errno = EACCES;
    EXPECT_EQ(3, UTaddSystemError("p"));
    EXPECT_EQ(4, UTaddFatal("OP", 4, 0));
    EXPECT_EQ(4, UTaddErrorRecord(new UT_Error("SOP", 1, "", 1)));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              printed.find("  Error: Bad header in CPIO packet (hdr) \n\r"));
    EXPECT_EQ(8, g->getNumErrors());
    EXPECT_EQ(3, UTfindError("Common", 16));
    EXPECT_EQ(-1, UTfindError("Common", 17));
    EXPECT_EQ(4, UTgetErrorSeverity());
}

TEST_F(UT_ErrorManagerTest, CheckInStream)
{
    struct Case {
        const char *name;
        const char *input;
        int reads; // words read before the check
        bool readInt;
        int eofIsOk;
        int expect;
        int code; // "Common" code added, 0 for none
    };
    const Case cases[] = {
        {"good", "a b", 1, false, 0, 1, 0},
        {"eof allowed", "a", 2, false, 1, 1, 0},
        {"eof not allowed", "a", 2, false, 0, 0, 6},
        {"parse failure", "abc", 0, true, 1, 0, 5},
    };
    for (const Case &c : cases) {
        UTgetErrorManager()->clearErrors();
        std::istringstream is(c.input);
        std::string word;
        for (int i = 0; i < c.reads; ++i)
            is >> word;
        if (c.readInt) {
            int v;
            is >> v;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.expect, UTcheckInStream(is, "Clip Load", c.eofIsOk, " (x)"))
            << c.name;
        testing::internal::GetCapturedStderr();
        if (c.code == 0) {
            EXPECT_EQ(0, UTgetErrorManager()->getNumErrors()) << c.name;
            continue;
        }
        ASSERT_EQ(1, UTgetErrorManager()->getNumErrors()) << c.name;
        UT_Error *e = UTgetErrorManager()->getError(0);
        EXPECT_EQ(c.code, e->getCode()) << c.name;
        EXPECT_EQ(3, e->getSeverity()) << c.name;
        EXPECT_STREQ("Common", e->getFamily());
        EXPECT_STREQ("Clip Load (x)", e->getArgument()) << c.name;
    }
    UTgetErrorManager()->clearErrors();
    std::istringstream bad("");
    bad.setstate(std::ios::badbit);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, UTcheckInStream(bad, "L", 0, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ("L", UTgetErrorManager()->getError(0)->getArgument());
}

TEST_F(UT_ErrorManagerTest, CheckOutStream)
{
    std::ostringstream good;
    errno = 0;
    EXPECT_EQ(1, UTcheckOutStream(good, "String Save", 0));
    EXPECT_EQ(0, UTgetErrorManager()->getNumErrors());

    std::string nospace = std::strerror(ENOSPC);
    struct Case {
        const char *label, *path;
        std::string argument;
    };
    const Case cases[] = {
        {"CPIO Packet Open Write", nullptr,
         "CPIO Packet Open Write <" + nospace + "> "},
        {"Save", "", "Save <" + nospace + "> "},
        {"Save", "/tmp/a.kvs", "Save <" + nospace + "> /tmp/a.kvs"},
        {nullptr, "p", " <" + nospace + "> p"},
    };
    for (const Case &c : cases) {
        UTgetErrorManager()->clearErrors();
        std::ostringstream failed;
        failed.setstate(std::ios::failbit);
        errno = ENOSPC;
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, UTcheckOutStream(failed, c.label, c.path));
        std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(1, UTgetErrorManager()->getNumErrors());
        UT_Error *e = UTgetErrorManager()->getError(0);
        EXPECT_EQ(4, e->getCode());
        EXPECT_EQ(3, e->getSeverity());
        EXPECT_EQ(c.argument, e->getArgument());
        EXPECT_EQ("  Error: Saving to stream failed (ref: " + c.argument +
                      "). \n\r",
                  printed);
    }
}

namespace {

struct MonitorLog {
    int calls = 0;
    std::string text;
    int kind = -1, first = -1;
    bool event = true;
};

void logToMonitorLog(int kind, void *data, const char *text, UT_PerfEvent *event,
                     int first)
{
    MonitorLog *log = static_cast<MonitorLog *>(data);
    ++log->calls;
    log->kind = kind;
    log->text = text ? text : "<null>";
    log->event = event != nullptr;
    log->first = first;
}

} // namespace

TEST_F(UT_ErrorManagerTest, ErrorsAreLoggedToThePerformanceMonitor)
{
    UT_PerfMonitor *monitor = UTgetPerfMonitor();
    const int saved = monitor->getFlags();
    MonitorLog log;
    monitor->setCallback(logToMonitorLog, &log);
    const int on = UT_PerfMonitor::FLAG_ENABLED | UT_PerfMonitor::FLAG_ERRORS;

    UT_ErrorManager m;
    testing::internal::CaptureStderr();
    monitor->setFlags(saved | on);
    m.addError("Common", 3, "f");
    EXPECT_EQ(1, log.calls);
    EXPECT_EQ(0, log.kind);
    EXPECT_EQ("  Error: Unable to read file (f)", log.text);
    EXPECT_FALSE(log.event);
    EXPECT_EQ(1, log.first);
    m.commonError(16, "h");
    EXPECT_EQ(2, log.calls);
    EXPECT_EQ("  Error: Bad header in CPIO packet (h)", log.text);
    // Only errors are logged, and only with both switches on.
    m.addWarning("Common", 3, "f");
    m.addFatal("Common", 3, "f");
    errno = ENOENT;
    m.systemError("f");
    EXPECT_EQ(2, log.calls);
    monitor->setFlags((saved | on) & ~UT_PerfMonitor::FLAG_ERRORS);
    m.addError("Common", 3, "f");
    monitor->setFlags((saved | on) & ~UT_PerfMonitor::FLAG_ENABLED);
    m.addError("Common", 3, "f");
    EXPECT_EQ(2, log.calls);
    testing::internal::GetCapturedStderr();

    monitor->setCallback(nullptr, nullptr);
    monitor->setFlags(saved);
}
