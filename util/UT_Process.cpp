/*
 * Child programs are started here from argument vectors, and their standard streams can be joined
 * to pipes or a file. UTspawnCommand splits its text and continues in UTspawn, while UTpopen and
 * UTpopenToFile go through UTstartWithPipes; both routes end in SYSspawn. The two stream openers
 * record stream and process id in one shared table, where UTpclose must find them to collect the
 * exit code. A child whose handle is not kept goes to SYSreapInBackground instead. The editor and
 * shell helpers at the end only choose or build a command line and pass it on.
 */
#include "util/UT_Process.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "sys/SYS_Process.h"
#include "sys/SYS_Signal.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

namespace {

// One of the 8192 word slots is kept for the closing null, so 8191 words pass and 8192 are
// refused.
enum { MAX_COMMAND_WORDS = 8192, MAX_PIPE_STREAMS = 64 };

// One stream of UTpopen or UTpopenToFile.
struct PipeStream
{
    // Null marks the slot as free.
    FILE *stream;
    long pid;
    int fd; // the descriptor under the stream
};

PipeStream *thePipeStreams = nullptr;

PipeStream *
pipeStreams()
{
    // The trailing () zeroes the records, so every slot starts out free.
    if (!thePipeStreams)
        thePipeStreams = new PipeStream[MAX_PIPE_STREAMS]();
    return thePipeStreams;
}

// Finds a slot but does not reserve it: it is taken only when the caller stores a stream, so a
// caller that fails before then has nothing to undo.
PipeStream *
freePipeStream()
{
    PipeStream *table = pipeStreams();
    for (int i = 0; i < MAX_PIPE_STREAMS; ++i)
        if (!table[i].stream)
            return &table[i];
    return nullptr;
}

// Writing into a pipe whose reader has gone must fail with an error, not
// end the program. (A handler or choice of the program's own stays.)
void
ignoreBrokenPipes()
{
    if (SYSisSignalDefault(13))
        SYSsetSignalIgnored(13);
}

// The words of a command line, split by the C runtime's rules; the table
// points into text.
struct CommandWords
{
    UT_String text;
    std::vector<char *> argv;

    bool split(const char *commandLine)
    {
        if (!commandLine)
            return false;
        text.assign(commandLine);
        argv.assign(MAX_COMMAND_WORDS, nullptr);
        int n = text.splitCommandLine(argv.data(), MAX_COMMAND_WORDS);
        // A full table is refused too, since the null written below would land past its end.
        if (n <= 0 || n >= MAX_COMMAND_WORDS || !argv[0])
            return false;
        argv[(size_t)n] = nullptr;
        return true;
    }
};

void
reportSpawnFailure(char *const *argv)
{
    const char *name = (argv && argv[0]) ? argv[0] : "";
    UTprintError("Error running %s\nArgument list:\n", name);
    for (int i = 0; argv && argv[i]; ++i)
        UTprintError(" %3d: %s\n", i, argv[i]);
}

} // namespace

// ---------------------------------------------------------------------------
// Quoting.

namespace {

// Writes the quoted form of arg at out (when out is not null) and returns
// its length.
int
quoteArg(char *out, const char *arg)
{
    // Counts even when out is null, so measuring and writing run the same code and cannot
    // disagree.
    int len = 0;
    auto put = [&](char c) {
        if (out)
            out[len] = c;
        ++len;
    };

    // Without the pair of quotes an empty argument would vanish from the line and shift the ones
    // after it.
    if (!*arg)
    {
        put('"');
        put('"');
        return len;
    }

    bool enclose = strchr(arg, ' ') || strchr(arg, '\t');
    if (enclose)
        put('"');
    for (const char *p = arg;;)
    {
        // Backslashes are held back until the next character is known, because only a double quote
        // after them changes their meaning. For a\"b one is counted, then two plus the quote's own
        // are written: a\\\"b.
        int slashes = 0;
        while (*p == '\\')
        {
            ++slashes;
            ++p;
        }
        if (*p == '"')
        {
            for (int i = 0; i < 2 * slashes; ++i)
                put('\\');
            put('\\');
            put('"');
            ++p;
        }
        else if (!*p)
        {
            int n = enclose ? 2 * slashes : slashes;
            for (int i = 0; i < n; ++i)
                put('\\');
            break;
        }
        else
        {
            for (int i = 0; i < slashes; ++i)
                put('\\');
            put(*p++);
        }
    }
    if (enclose)
        put('"');
    return len;
}

} // namespace

// Counts the separating blanks but not the closing null: for the arguments a and b c it is 1 + 1 +
// 5 = 7.
int
UTquoteArgsLength(char *const *argv)
{
    int len = 0;
    for (int i = 0; argv && argv[i]; ++i)
        len += (i ? 1 : 0) + quoteArg(nullptr, argv[i]);
    return len;
}

char *
UTquoteArgs(char *out, char *const *argv)
{
    char *p = out;
    for (int i = 0; argv && argv[i]; ++i)
    {
        if (i)
            *p++ = ' ';
        p += quoteArg(p, argv[i]);
    }
    *p = 0;
    return out;
}

// ---------------------------------------------------------------------------
// Starting, waiting, testing and ending.

long
UTspawn(char *const *argv, int keepHandle, int detached)
{
    // Starting at -1 sends a null or empty vector down the same failure path as a failed spawn.
    long pid = -1;
    if (argv && argv[0])
    {
        SYS_SpawnOptions options;
        options.detached = detached != 0;
        pid = SYSspawn(argv, options);
    }
    if (pid < 0)
    {
        reportSpawnFailure(argv);
        return -1;
    }
    if (!keepHandle)
        SYSreapInBackground(pid);
    return pid;
}

void
UTforgetProcess(long handle)
{
    if (handle > 0)
        SYSreapInBackground(handle);
}

long
UTspawnCommand(const char *command, int keepHandle, int detached)
{
    if (!command)
        return -1;
    UT_String text;
    text.assign(command);
    std::vector<char *> argv(MAX_COMMAND_WORDS, nullptr);
    int n = text.parseArgs(argv.data(), MAX_COMMAND_WORDS);
    // A count of 0 passes; UTspawn then finds argv[0] null, reports the failure and returns -1.
    if (n < 0 || n >= MAX_COMMAND_WORDS)
        return -1;
    argv[(size_t)n] = nullptr;
    return UTspawn(argv.data(), keepHandle, detached);
}

int
UTwaitProcess(long handle)
{
    if (handle <= 0)
        return -1;
    int code = -1;
    if (SYSwaitProcess(handle, &code) != 0)
        return -1;
    return code;
}

int
UTisProcessRunning(long handle)
{
    if (handle <= 0)
        return 0;
    int state = SYSchildState(handle);
    // A negative state gives no answer, so the existence of the process id decides.
    if (state >= 0)
        return state;
    return SYSprocessExists(handle);
}

int
UTisProcessAlive(long pid)
{
    return SYSprocessExists(pid);
}

int
UTterminateProcess(long handle)
{
    // To POSIX kill, 0 means the caller's own process group and -1 every process it may signal, so
    // neither may get through.
    if (handle == 0 || handle == -1)
        return 0;
    return SYSkillProcess(handle) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Pipes.

long
UTstartWithPipes(const char *commandLine, int *in, int *out, int *err)
{
    CommandWords words;
    if (!words.split(commandLine))
        return 0;

    int *ptrs[3] = {in, out, err};
    // -1 marks a stream for which no pipe was made; the closing loop skips it and leaves the
    // caller's descriptor alone.
    int made[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    int childFd[3];
    bool ok = true;

    for (int i = 0; i < 3; ++i)
    {
        // A negative descriptor selects the null device, just as a null pointer does.
        if (!ptrs[i] || *ptrs[i] < 0)
            childFd[i] = SYS_STREAM_NULL;
        else if (*ptrs[i] > 0)
            childFd[i] = *ptrs[i];
        else if (SYScreatePipe(made[i]) == 0)
            // Standard input reads from the pipe, the others write to it.
            childFd[i] = i == 0 ? made[i][0] : made[i][1];
        else
        {
            // Later entries of childFd stay unset, which is harmless because they are read only
            // when ok holds.
            ok = false;
            break;
        }
    }

    long pid = -1;
    if (ok)
    {
        ignoreBrokenPipes();
        SYS_SpawnOptions options;
        options.stdinFd = childFd[0];
        options.stdoutFd = childFd[1];
        options.stderrFd = childFd[2];
        options.detached = true;
        pid = SYSspawn(words.argv.data(), options);
    }

    for (int i = 0; i < 3; ++i)
    {
        if (made[i][0] < 0)
            continue;
        if (pid > 0)
        {
            // The child has its own copy of this end. If the parent kept the write end of an
            // output pipe, its reads would never reach the end of the data.
            SYScloseFd(i == 0 ? made[i][0] : made[i][1]);
            *ptrs[i] = i == 0 ? made[i][1] : made[i][0];
        }
        else
        {
            SYScloseFd(made[i][0]);
            SYScloseFd(made[i][1]);
            *ptrs[i] = 0;
        }
    }
    return pid > 0 ? pid : 0;
}

FILE *
UTpopen(const char *commandLine, const char *mode)
{
    if (!mode)
        return nullptr;
    bool reading = strchr(mode, 'r') != nullptr;
    bool writing = strchr(mode, 'w') != nullptr;
    // Refuses both letters as well as neither: "rb" passes, "rw" does not.
    if (reading == writing)
        return nullptr;

    // Looked up before the spawn, so a full table fails without leaving a child running.
    PipeStream *rec = freePipeStream();
    if (!rec)
        return nullptr;

    // The zeros ask for new pipes; 2 lets the child share this program's error stream.
    int in = 0, out = 0, err = 2;
    long pid = UTstartWithPipes(commandLine, &in, &out, &err);
    if (!pid)
        return nullptr;

    // The end the caller does not get is closed, so that the child sees the
    // end of its input (reading) or nobody waits on its output (writing).
    int keep = reading ? out : in;
    SYScloseFd(reading ? in : out);
    FILE *fp = SYSfdopen(keep, reading ? "rb" : "wb");
    if (!fp)
    {
        SYScloseFd(keep);
        SYSreapInBackground(pid);
        return nullptr;
    }
    rec->stream = fp;
    rec->pid = pid;
    rec->fd = keep;
    return fp;
}

FILE *
UTpopenToFile(const char *commandLine, const char *fileName)
{
    PipeStream *rec = freePipeStream();
    if (!rec)
        return nullptr;

    int fileFd = SYSopenForWrite(fileName);
    if (fileFd < 0)
        return nullptr;

    int in = 0, out = fileFd, err = 2;
    long pid = UTstartWithPipes(commandLine, &in, &out, &err);
    // Closed whether or not the child started, as the parent never writes to the file itself.
    SYScloseFd(fileFd);
    if (!pid)
        return nullptr;

    FILE *fp = SYSfdopen(in, "wb");
    if (!fp)
    {
        SYScloseFd(in);
        SYSreapInBackground(pid);
        return nullptr;
    }
    rec->stream = fp;
    rec->pid = pid;
    rec->fd = in;
    return fp;
}

int
UTpclose(FILE *fp, int wait)
{
    if (!fp || !thePipeStreams)
        return -1;
    PipeStream *rec = nullptr;
    for (int i = 0; i < MAX_PIPE_STREAMS; ++i)
        if (thePipeStreams[i].stream == fp)
        {
            rec = &thePipeStreams[i];
            break;
        }
    if (!rec)
        return -1;

    fflush(fp);
    // Must precede the wait: a child reading its input to the end would otherwise never finish,
    // and both sides would block.
    fclose(fp);

    int code = -1;
    if (wait)
    {
        if (SYSwaitProcess(rec->pid, &code) != 0)
            code = -1;
    }
    else if (SYSpollProcess(rec->pid, &code) != 1)
    {
        code = -1;
        SYSreapInBackground(rec->pid);
    }

    // Frees the slot, and keeps a later FILE at the same address from matching this record.
    rec->stream = nullptr;
    rec->pid = 0;
    rec->fd = -1;
    return code;
}

// ---------------------------------------------------------------------------
// Editor and shell.

const char *
UTgetEditor()
{
    static const char *theEditor = nullptr;
    if (!theEditor)
    {
        static const char *const theDesktopEditor =
            "x-terminal-emulator -e sensible-editor";
        const char *e = UTgetEnv("EDITOR");
        // The value is copied because the environment's text may change later; if the copy fails,
        // the desktop editor is used.
        theEditor = (e && *e) ? strdup(e) : theDesktopEditor;
        if (!theEditor)
            theEditor = theDesktopEditor;
    }
    return theEditor;
}

int
UTeditFile(const char *file, int wait)
{
    if (!file)
        return -1;
    // The file name is quoted, so that a name holding blanks stays one
    // argument; the editor text may carry options of its own.
    char *fileArgv[2] = {const_cast<char *>(file), nullptr};
    std::vector<char> quoted((size_t)UTquoteArgsLength(fileArgv) + 1);
    UTquoteArgs(quoted.data(), fileArgv);

    const char *editor = UTgetEditor();
    // Room for the blank and the null. With editor vi and file a b this is 2 + 6 + 2 = 10 bytes,
    // for 8 characters and the null.
    std::vector<char> line(strlen(editor) + quoted.size() + 2);
    snprintf(line.data(), line.size(), "%s %s", editor, quoted.data());
    return UTrunProcess(line.data(), wait);
}

int
UTrunCommand(const char *commandLine, int wait)
{
    // Only -1 counts as failure, so a program that ran and ended with code 3 still gives 1.
    return UTrunProcess(commandLine, wait) == -1 ? 0 : 1;
}

int
UTrunShell(int wait)
{
    const char *shell = UTgetEnv("SHELL");
    // An empty SHELL is treated like an unset one.
    if (!shell || !*shell)
        shell = "/bin/sh";
    return UTrunProcess(shell, wait);
}

int
UTrunAndWait(const char *commandLine)
{
    return UTrunProcessWait(commandLine);
}
