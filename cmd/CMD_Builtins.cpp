// The commands of the language itself: aliases, echo, variables, reading
// lines, scripts, conditions and loops, the prompt, times and the current
// folder.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cmd/CMD_Loop.h"
#include "cmd/CMD_Manager.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Session.h"
#include "sys/SYS_Time.h"
#include "util/UT_Winamp.h"
#include "util/UT_NumberString.h"

namespace {

// Handlers receive only their arguments, so they reach the shared manager here. The pointer is not
// tested: the manager must exist before a builtin runs.
CMD_Manager &
mgr()
{
    return *CMDgetManager();
}

// Words from..count-1 joined by single blanks, cut at limit characters.
template <class WordAt>
std::string
joinWordRange(int from, int count, size_t limit, WordAt wordAt)
{
    std::string text;
    // The limit is checked after each word is added: with limit 5, the words abc and def grow to
    // "abc def" and come back as "abc d". A range that starts at or past count gives an empty
    // text.
    for (int i = from; i < count; ++i) {
        if (i > from)
            text += ' ';
        text += wordAt(i);
        if (text.size() >= limit) {
            text.resize(limit);
            break;
        }
    }
    return text;
}

std::string
joinWords(CMD_Args &args, int from, size_t limit)
{
    return joinWordRange(from, args.argc(), limit,
                         [&args](int i) { return args.argv(i); });
}

// The error stream of a command after its source's prefix: through its
// argument object when it has one (which writes the prefix once).
std::ostream &
errorOf(CMD_Manager &m, CMD_Args *args)
{
    // Quick commands run without an argument object; their errors go through the manager instead.
    return args ? args->err(1) : m.err(1);
}

// set name = words: the name is checked, the words joined into the value.
template <class WordAt>
void
assignWords(CMD_Manager &m, CMD_Args *args, int count, int local,
            WordAt wordAt)
{
    const char *name = wordAt(1);
    if (!m.isValidVariableName(name)) {
        errorOf(m, args) << "Invalid variable name (" << name << ")\n";
        return;
    }
    // Words 0 to 2 are the command, the name and the = sign, so the value starts at word 3: "set a
    // = b c" stores "b c", and "set a =" stores an empty text.
    std::string value =
        joinWordRange(3, count, CMD_Manager::MAX_EXPANDED, wordAt);
    m.setVariable(name, value.c_str(), local);
}

CMD_Source *
sourceOf(CMD_Args &args)
{
    // Arguments that were given no source act on the manager's top source.
    return args.getSource() ? args.getSource() : mgr().getTopSource();
}

void
cmdAlias(CMD_Args &args)
{
    CMD_Manager &m = mgr();
    // With -u each remaining word names an alias to remove. Otherwise the word count picks the
    // form: one word lists the aliases, two print one value, three or more define an alias. An
    // unknown name prints nothing.
    if (args.found('u')) {
        for (int i = 1; i < args.argc(); ++i)
            m.removeAlias(args.argv(i));
        return;
    }
    if (args.argc() == 1) {
        if (args.found('s'))
            return;
        std::vector<CMD_Alias *> all;
        m.getAliases().entries(all);
        for (CMD_Alias *a : all)
            args.out() << a->name << "\t" << a->value << "\n";
        return;
    }
    if (args.argc() == 2) {
        if (const char *v = m.getAlias(args.argv(1)))
            args.out() << v << "\n";
        return;
    }
    const char *name = args.argv(1);
    // This is a warning only: the alias is still set below.
    if (m.findCommand(name, 1) >= 0)
        args.err(1) << "Warning:  alias for '" << name
                    << "' overrides internal command\n";
    m.setAlias(name, joinWords(args, 2, CMD_Manager::MAX_EXPANDED).c_str());
}

void
cmdEcho(CMD_Args &args)
{
    // (size_t)-1 is the largest size there is, so the echoed text is not cut.
    args.out() << joinWords(args, 1, (size_t)-1);
    if (!args.found('n'))
        args.out() << "\n";
}

void
cmdClear(CMD_Args &)
{
    mgr().callClear();
}

void
cmdExit(CMD_Args &)
{
    mgr().exitScript();
}

void
cmdHistory(CMD_Args &args)
{
    // Without -c the command changes and prints nothing.
    if (args.found('c'))
        sourceOf(args)->getHistory().clear();
}

void
cmdMemory(CMD_Args &args)
{
    UTprintMemoryUsage(args.out());
}

void
cmdPrompt(CMD_Args &args)
{
    CMD_Manager &m = mgr();
    if (args.argc() == 1) {
        args.out() << "prompt '" << m.getTopPrompt() << "'\n";
        return;
    }
    // The prompt keeps at most 127 characters of the joined words.
    m.setPrompt(joinWords(args, 1, 127).c_str());
}

void
cmdQuit(CMD_Args &)
{
    mgr().callQuit();
}

void
cmdRead(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    // No line is read here: the joined words are left with the manager as a pending read, flagged
    // 1 for -g.
    mgr().setPendingRead(joinWords(args, 1, (size_t)-1),
                         args.found('g') ? 1 : 0);
}

// The common body of set and setenv. Only the assignment form uses local; removing, listing and
// showing variables ignore it.
void
setBody(CMD_Args &args, int local)
{
    CMD_Manager &m = mgr();
    if (args.found('u')) {
        for (int i = 1; i < args.argc(); ++i)
            m.unsetVariable(args.argv(i));
        return;
    }
    if (args.argc() == 1) {
        if (args.found('s'))
            return;
        std::vector<CMD_Variable *> locals, globals;
        // Synth content's locals may be its globals (CMD_Manager::
        // getLocalScope): they are listed once.
        if (&m.getLocalScope() != &m.getGlobals())
            m.getLocalScope().entries(locals);
        m.getGlobals().entries(globals);
        // Locals go in first and the sort is stable, so a local is listed just above a global of
        // the same name.
        std::vector<CMD_Variable *> all(locals);
        all.insert(all.end(), globals.begin(), globals.end());
        std::stable_sort(all.begin(), all.end(),
                         [](const CMD_Variable *a, const CMD_Variable *b) {
                             return a->name < b->name;
                         });
        if (all.empty())
            args.out() << "\n";
        for (CMD_Variable *v : all)
            args.out() << v->name << "\t= " << v->value << "\n";
        return;
    }
    // Three words are enough, so a value may be empty. Without the = sign every word after the
    // command is taken as a name to show.
    if (args.argc() >= 3 && args.argv(2)[0] == '=') {
        assignWords(m, &args, args.argc(), local,
                    [&args](int i) { return args.argv(i); });
        return;
    }
    for (int i = 1; i < args.argc(); ++i) {
        const char *name = args.argv(i);
        if (CMD_Variable *v = m.findVariable(name))
            args.out() << name << "\t= " << v->value << "\n";
        else
            args.out() << name << "\tundefined \n";
    }
}

void
cmdSet(CMD_Args &args)
{
    // set writes a local unless -g is given; setenv below has the opposite default and takes -l.
    setBody(args, args.found('g') ? 0 : 1);
}

void
cmdSetenv(CMD_Args &args)
{
    setBody(args, args.found('l') ? 1 : 0);
}

void
cmdShift(CMD_Args &args)
{
    CMD_Manager &m = mgr();
    CMD_Variable *argc = m.findVariable("argc");
    if (!argc) {
        args.err(1) << "Error: $argc not found\n";
        return;
    }
    // argc counts arg0 too, so the last argument is arg(n-1). With argc 3 and the values a, b, c,
    // one shift leaves arg0 b, arg1 c, no arg2 and argc 2. With argc 1 the loop does not run: arg0
    // is removed, argc becomes 0 and the next shift reports an error.
    int n = UTleadingInt(argc->value.c_str());
    if (n < 1) {
        args.err(1) << "Error: shift past the last argument\n";
        return;
    }
    char name[32], from[32];
    // The order must be upwards: each value is read before the next round overwrites its variable.
    for (int i = 1; i <= n - 1; ++i) {
        std::snprintf(from, sizeof(from), "arg%d", i);
        std::snprintf(name, sizeof(name), "arg%d", i - 1);
        if (CMD_Variable *v = m.findVariable(from)) {
            // A copy, so that the text handed to setVariable does not point into a variable while
            // the variables are being changed.
            std::string value = v->value;
            m.setVariable(name, value.c_str(), 1);
        }
    }
    std::snprintf(name, sizeof(name), "arg%d", n - 1);
    m.unsetVariable(name);
    char count[32];
    std::snprintf(count, sizeof(count), "%d", n - 1);
    m.setVariable("argc", count, 1);
}

void
cmdRead(CMD_Args &args);

void
cmdCmdread(CMD_Args &args)
{
    if (args.argc() < 2)
        return;
    CMD_Manager &m = mgr();
    const char *file = args.argv(1);
    CMD_Source *top = m.getTopSource();
    CMD_Source *s = m.openSource(file);
    if (!s) {
        // -q silences the message only; either way no arguments are set.
        if (!args.found('q'))
            args.err(1) << "Can't open " << file << "\n";
        return;
    }
    (void)top;
    // The arguments are written straight into the table of the opened source, not through
    // setVariable, so the changed flag has to be set by hand.
    CMD_VarTable &locals = s->getLocals();
    auto setLocal = [&](const std::string &name, const std::string &value) {
        if (CMD_Variable *v = locals.findOrCreate(name)) {
            v->value = value;
            v->flags |= CMD_VAR_CHANGED;
        }
    };
    setLocal("arg0", file);
    // Numbering drops by one because the file takes arg0: "cmdread f x y" gives arg0 f, arg1 x,
    // arg2 y and argc 3, the count that cmdShift expects.
    for (int i = 2; i < args.argc(); ++i)
        setLocal("arg" + std::to_string(i - 1), args.argv(i));
    setLocal("argc", std::to_string(args.argc() - 1));
}

void
cmdTime(CMD_Args &args)
{
    args.out() << CMDformatProcessorTime(SYSgetProcessorTimeMs());
}

void
cmdUcd(CMD_Args &args)
{
    if (args.argc() != 2) {
        args.showUsage();
        return;
    }
    SYSchangeDir(args.argv(1));
}

void
cmdUpwd(CMD_Args &args)
{
    // A synth's folder is its own, named by the names of its files: it
    // never sees where the program runs.
    if (mgr().isSynthMode()) {
        args.out() << ".\n";
        return;
    }
    char buf[8192];
    // When the lookup fails, an empty line is printed instead of the buffer's unset contents.
    if (SYSgetCwd(buf, sizeof(buf)) != 0)
        buf[0] = '\0';
    args.out() << buf << "\n";
}

void
cmdSleep(CMD_Args &args)
{
    if (args.argc() != 2) {
        args.showUsage();
        return;
    }
    double ms = std::atof(args.argv(1));
    // The negated test also turns away NaN, which a plain ms <= 0.0 would let through.
    if (!(ms > 0.0))
        return;
    // A pause never outlasts the time budget of the run.
    double left = mgr().remainingMilliseconds();
    // One millisecond more than is left, so that checkBudget after the sleep finds the budget used
    // up: with 200 left, a pause of 5000 becomes 201. A negative remainder sets no cap.
    if (left >= 0.0 && ms > left)
        ms = left + 1.0;
    // The largest 32-bit int: converting a greater double to int is undefined.
    if (ms > 2147483647.0)
        ms = 2147483647.0;
    SYSsleepMs((int)ms);
    mgr().checkBudget();
}

void
cmdRefresh(CMD_Args &args)
{
    CMD_Source *s = sourceOf(args);
    if (args.argc() == 1) {
        args.out() << (s->getRefresh() ? "on" : "off") << "\n";
        return;
    }
    if (args.argc() == 2 && !std::strcmp(args.argv(1), "on")) {
        s->setRefresh(1);
        return;
    }
    if (args.argc() == 2 && !std::strcmp(args.argv(1), "off")) {
        s->setRefresh(0);
        return;
    }
    args.showUsage();
}

// Stands behind for, foreach and while. It runs no loop and only reports that a loop word was
// dispatched like a plain command.
void
cmdLoopWord(CMD_Args &args)
{
    args.err(1) << "Argh - should never have got here\n";
}

// ---------------------------------------------------------------------
// Conditions and loop control.

// The condition words of argv from index from, without a last "then".
int
conditionOf(int argc, const char *const *argv, int from)
{
    // "if a == b then" has 5 words: end drops to 4 and the 3 words from index 1 are evaluated. "if
    // then" leaves none and returns -1, which callers report as a syntax error.
    int end = argc;
    if (end - from > 0 && !std::strcmp(argv[end - 1], "then"))
        --end;
    if (end <= from)
        return -1;
    return CMDevalCondition(end - from, argv + from);
}

// if words: a new block level, running when the words hold.
void
ifWords(CMD_Manager &m, CMD_Args *args, int argc, const char *const *argv)
{
    CMD_Source *s = m.getTopSource();
    // Read before pushIf, because afterwards getIfState speaks for the new level.
    int enclosing = s->getIfState();
    // The level is pushed before the words are checked, so even a faulty if has a level for its
    // endif to pop.
    if (!s->pushIf(CMD_IF_NONE))
        return;
    if (argc < 2) {
        errorOf(m, args) << "Invalid if syntax\n";
        s->setIfState(CMD_IF_SKIPPED);
        return;
    }
    // Inside a branch that is not running, the whole block is skipped and its condition is not
    // evaluated. elseWords leaves CMD_IF_SKIPPED alone, so no branch of it can start.
    if (enclosing != CMD_IF_NONE && enclosing != CMD_IF_RUNNING) {
        s->setIfState(CMD_IF_SKIPPED);
        return;
    }
    int r = conditionOf(argc, argv, 1);
    if (r < 0) {
        errorOf(m, args) << "Invalid if syntax\n";
        s->setIfState(CMD_IF_SKIPPED);
        return;
    }
    // WAITING means that no branch has been taken yet, so a later else may still run.
    s->setIfState(r ? CMD_IF_RUNNING : CMD_IF_WAITING);
}

void
cmdIf(CMD_Args &args)
{
    ifWords(mgr(), &args, args.argc(), args.argv());
}

// else [if words]: the block's next branch.
void
elseWords(CMD_Manager &m, CMD_Args *args, int argc, const char *const *argv)
{
    CMD_Source *s = m.getTopSource();
    int state = s->getIfState();
    if (s->getIfDepth() == 0 || state == CMD_IF_NONE) {
        errorOf(m, args) << "Syntax Error:  else without matching if\n";
        return;
    }
    // A branch that ran ends the choice: DONE is not changed by further else lines. For example, a
    // false if is WAITING, a true "else if" makes it RUNNING, and the next else makes it DONE.
    if (state == CMD_IF_RUNNING) {
        s->setIfState(CMD_IF_DONE);
    } else if (state == CMD_IF_WAITING) {
        if (argc >= 3 && !std::strcmp(argv[1], "if")) {
            // Conditions are evaluated only while the block waits. One that is false or faulty
            // leaves it WAITING, so a following else can still be taken.
            int r = conditionOf(argc, argv, 2);
            if (r < 0)
                errorOf(m, args) << "Invalid if syntax\n";
            else if (r == 1)
                s->setIfState(CMD_IF_RUNNING);
        } else {
            s->setIfState(CMD_IF_RUNNING);
        }
    }
}

void
cmdElse(CMD_Args &args)
{
    elseWords(mgr(), &args, args.argc(), args.argv());
}

void
endifWords(CMD_Manager &m, CMD_Args *args)
{
    CMD_Source *s = m.getTopSource();
    if (s->getIfDepth() == 0) {
        errorOf(m, args) << "Syntax Error:  endif without matching if\n";
        return;
    }
    s->setIfState(CMD_IF_NONE);
    s->popIf();
}

void
cmdEndif(CMD_Args &args)
{
    endifWords(mgr(), &args);
}

void
cmdBreak(CMD_Args &args)
{
    CMD_Manager &m = mgr();
    // Plain break leaves one loop. A negative count becomes 0, which leaves none.
    int n = 1;
    if (args.argc() >= 2) {
        n = UTleadingInt(args.argv(1));
        if (n < 0)
            n = 0;
    }
    // The count is held to the loops that are live: "break 3" inside two loops warns and adds 2.
    if (n > m.getLiveLoops()) {
        args.err(1) << "Warning:  not that many nested loops\n";
        m.pendingBreak() += m.getLiveLoops();
    } else {
        m.pendingBreak() += n;
    }
}

void
cmdContinue(CMD_Args &args)
{
    CMD_Manager &m = mgr();
    if (m.getLiveLoops() == 0) {
        args.err(1) << "Error:  continue outside of loop construct\n";
        return;
    }
    // Only a request is recorded here; the handler itself does not touch the loop.
    m.pendingContinue() = 1;
}

} // namespace

CMD_QuickCommand
CMDquickCommandOf(const CMD_Command *command,
                  const std::vector<std::string> &words)
{
    // words must hold at least the command word, since words[0] is read below.
    const size_t count = words.size();
    // Words that would be options need the whole command.
    if (count >= 2 && words[1][0] == '-')
        return CMD_QUICK_NONE;
    // Handlers are compared, not names, so a command redefined with another handler gets
    // CMD_QUICK_NONE.
    const CMD_Handler handler = command->getHandler();
    CMD_QuickCommand kind = CMD_QUICK_NONE;
    if (handler == cmdIf)
        kind = CMD_QUICK_IF;
    else if (handler == cmdElse)
        kind = CMD_QUICK_ELSE;
    else if (handler == cmdEndif)
        kind = CMD_QUICK_ENDIF;
    else if (handler == cmdSet && count >= 3 && words[2][0] == '=')
        kind = CMD_QUICK_SET;
    // So does output redirection (a line that starts with the word "if",
    // "else" or "endif" has none).
    const std::string &w = words[0];
    const bool blockWord =
        (w.size() == 2 && w[0] == 'i' && w[1] == 'f') ||
        (w.size() == 4 && !w.compare("else")) ||
        (w.size() == 5 && !w.compare("endif"));
    if (kind == CMD_QUICK_NONE || blockWord)
        return kind;
    // The last word is not examined: "set a = b > f" is turned away because of its fifth word,
    // while "set a = >" stays a quick set.
    for (size_t i = 0; i + 1 < count; ++i)
        if (words[i][0] == '>' || words[i][0] == '<')
            return CMD_QUICK_NONE;
    return kind;
}

void
CMDrunQuickCommand(CMD_Manager &m, CMD_QuickCommand kind,
                   const std::vector<std::string> &words)
{
    const int count = (int)words.size();
    if (kind == CMD_QUICK_SET) {
        // Always local: "set -g" has an option word and was already turned away by
        // CMDquickCommandOf.
        assignWords(m, nullptr, count, 1,
                    [&words](int i) { return words[i].c_str(); });
    } else if (kind == CMD_QUICK_ENDIF) {
        endifWords(m, nullptr);
    } else if (kind != CMD_QUICK_NONE) {
        // Most conditions have few words: their pointers stay on the stack.
        const char *few[16];
        std::vector<const char *> many;
        const char **argv = few;
        // Up to 16 words fit in few. The vector is declared outside this block so that argv stays
        // valid after it.
        if (words.size() > sizeof(few) / sizeof(few[0])) {
            many.resize(words.size());
            argv = many.data();
        }
        // The pointers borrow from words, which must stay unchanged until the call returns.
        for (int i = 0; i < count; ++i)
            argv[i] = words[i].c_str();
        if (kind == CMD_QUICK_IF)
            ifWords(m, nullptr, count, argv);
        else
            elseWords(m, nullptr, count, argv);
    }
}

std::string
CMDformatProcessorTime(long long ms)
{
    // Negative times count as 0. Minutes and hours here are totals, reduced by % 60 when printed:
    // 3723456 ms is 3723 s, 62 min and 1 h, giving "1:02:03.456u ". The text ends in a blank,
    // without a newline.
    if (ms < 0)
        ms = 0;
    const long long s = ms / 1000;
    const long long m = s / 60;
    const long long h = m / 60;
    char buf[96];
    if (m == 0)
        std::snprintf(buf, sizeof(buf), "%lld.%lldu ", s, ms % 1000);
    else if (h != 0)
        std::snprintf(buf, sizeof(buf), "%lld:%02lld:%02lld.%lldu ", h, m % 60,
                      s % 60, ms % 1000);
    else
        std::snprintf(buf, sizeof(buf), "%lld:%02lld.%lldu ", m, s % 60,
                      ms % 1000);
    return buf;
}

void
CMDinstallBuiltins(CMD_Manager &m)
{
    // The second text lists the option letters that the handler asks for with found, so a new
    // option needs its letter here as well as in the handler.
    m.installCommand("alias", "su", cmdAlias, CMD_SYNTH_ALLOWED);
    m.installCommand("echo", "n", cmdEcho, CMD_SYNTH_ALLOWED);
    m.installCommand("clear", "", cmdClear, CMD_SYNTH_ALLOWED);
    m.installCommand("exit", "", cmdExit, CMD_SYNTH_ALLOWED);
    m.installCommand("history", "c", cmdHistory, CMD_SYNTH_ALLOWED);
    m.installCommand("memory", "", cmdMemory, CMD_SYNTH_ALLOWED);
    m.installCommand("prompt", "", cmdPrompt, CMD_SYNTH_ALLOWED);
    m.installCommand("quit", "", cmdQuit, CMD_SYNTH_ALLOWED);
    m.installCommand("read", "g", cmdRead, CMD_SYNTH_ALLOWED);
    m.installCommand("set", "uslg", cmdSet, CMD_SYNTH_ALLOWED);
    m.installCommand("setenv", "uslg", cmdSetenv, CMD_SYNTH_ALLOWED);
    m.installCommand("shift", "", cmdShift, CMD_SYNTH_ALLOWED);
    // Both names share one handler. It opens a file named by its argument, hence the confined
    // access.
    m.installCommand("cmdread", "q", cmdCmdread, CMD_SYNTH_CONFINED);
    m.installCommand("source", "q", cmdCmdread, CMD_SYNTH_CONFINED);
    m.installCommand("time", "", cmdTime, CMD_SYNTH_ALLOWED);
    // The current folder belongs to the whole process, so a synth may not change it. upwd can stay
    // allowed because it answers a synth with "." only.
    m.installCommand("ucd", "", cmdUcd, CMD_SYNTH_REFUSED,
                     "changing the current folder");
    m.installCommand("upwd", "", cmdUpwd, CMD_SYNTH_ALLOWED);
    m.installCommand("if", "", cmdIf, CMD_SYNTH_ALLOWED);
    m.installCommand("else", "", cmdElse, CMD_SYNTH_ALLOWED);
    m.installCommand("endif", "", cmdEndif, CMD_SYNTH_ALLOWED);
    m.installCommand("break", "", cmdBreak, CMD_SYNTH_ALLOWED);
    m.installCommand("continue", "", cmdContinue, CMD_SYNTH_ALLOWED);
    m.installCommand("for", "", cmdLoopWord, CMD_SYNTH_ALLOWED);
    m.installCommand("foreach", "", cmdLoopWord, CMD_SYNTH_ALLOWED);
    m.installCommand("while", "", cmdLoopWord, CMD_SYNTH_ALLOWED);
    m.installCommand("sleep", "", cmdSleep, CMD_SYNTH_ALLOWED);
    m.installCommand("refresh", "", cmdRefresh, CMD_SYNTH_ALLOWED);
}
