#include "util/UT_Env.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_Process.h"
#include "sys/SYS_Registry.h"
#include "util/UT_String.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <string>
#include <vector>

const char *const UT_REGISTRY_DEFAULTS_KEY =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenbury\\KelvoV015";

namespace {

// The program's copy of the environment: owned "NAME=value" strings kept
// sorted by name (the text before "="), ended by a null entry.
char **theEnv = nullptr;
int theEnvCount = 0;
int theEnvCapacity = 0;

// Guards the copy: cooks, movie and sound threads read variables while the
// main thread may set them. A value handed out stays valid: replaced and
// removed strings are kept (changes are few), never freed.
std::recursive_mutex &
envLock()
{
    static std::recursive_mutex *m = new std::recursive_mutex;
    return *m;
}
std::vector<char *> &
retiredStrings()
{
    static std::vector<char *> *v = new std::vector<char *>;
    return *v;
}

int theNetworkFlag = -1;
bool theRegistryLoaded = false;

// Compares a name with the name part of an entry ("NAME=value"). The end
// of either name sorts before any character, so the table order and the
// search agree even for names such as "A" and "A0".
int
compareName(const char *name, size_t len, const char *entry)
{
    size_t i = 0;
    for (; i < len; i++)
    {
        unsigned char a = (unsigned char)name[i];
        unsigned char b = (unsigned char)entry[i];
        if (b == '=' || b == '\0')
            return 1;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return (entry[i] == '=' || entry[i] == '\0') ? 0 : -1;
}

size_t
nameLength(const char *entry)
{
    const char *eq = strchr(entry, '=');
    return eq ? (size_t)(eq - entry) : strlen(entry);
}

int
compareEntries(const void *a, const void *b)
{
    const char *ea = *(const char *const *)a;
    const char *eb = *(const char *const *)b;
    int c = compareName(ea, nameLength(ea), eb);
    return c ? c : strcmp(ea, eb);
}

bool
growTable(int need)
{
    if (need + 1 <= theEnvCapacity)
        return true;
    int cap = theEnvCapacity ? theEnvCapacity * 2 : 64;
    while (cap < need + 1)
        cap *= 2;
    char **t = (char **)realloc(theEnv, (size_t)cap * sizeof(char *));
    if (!t)
        return false;
    theEnv = t;
    theEnvCapacity = cap;
    return true;
}

void
buildEnv()
{
    std::lock_guard<std::recursive_mutex> hold(envLock());
    if (theEnv)
        return;
    char **block = SYSgetEnvBlock();
    int n = 0;
    while (block && block[n])
        n++;
    if (!growTable(n))
        return;
    theEnvCount = 0;
    for (int i = 0; i < n; i++)
    {
        const char *s = block[i];
        if (!strchr(s, '='))
            continue;
        if (i == 0 && s[0] == '=')
            continue;
        char *copy = strdup(s);
        if (copy)
            theEnv[theEnvCount++] = copy;
    }
    theEnv[theEnvCount] = nullptr;
    qsort(theEnv, (size_t)theEnvCount, sizeof(char *), compareEntries);
}

// Index of the entry of the name, or -1.
int
findEntry(const char *name, size_t len)
{
    if (theEnvCount == 0)
        return -1;
    if (compareName(name, len, theEnv[0]) == 0)
        return 0;
    if (compareName(name, len, theEnv[theEnvCount - 1]) == 0)
        return theEnvCount - 1;
    int lo = 0, hi = theEnvCount - 1;
    while (lo <= hi)
    {
        int mid = lo + (hi - lo) / 2;
        int c = compareName(name, len, theEnv[mid]);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

bool
validName(const char *name)
{
    return name && *name && !strchr(name, '=');
}

} // namespace

void UTsetEnv(const char *name, const char *value)
{
    if (!validName(name) || !value)
        return;
    std::lock_guard<std::recursive_mutex> hold(envLock());
    buildEnv();
    if (!theEnv)
        return;
    SYSsetEnv(name, value);
    UTsetEnvCopy(name, value);
}

void UTsetEnvCopy(const char *name, const char *value)
{
    if (!validName(name) || !value)
        return;
    std::lock_guard<std::recursive_mutex> hold(envLock());
    buildEnv();
    if (!theEnv)
        return;

    size_t nl = strlen(name);
    size_t vl = strlen(value);
    char *entry = (char *)malloc(nl + vl + 2);
    if (!entry)
        return;
    memcpy(entry, name, nl);
    entry[nl] = '=';
    memcpy(entry + nl + 1, value, vl + 1);

    int idx = findEntry(name, nl);
    if (idx >= 0)
    {
        retiredStrings().push_back(theEnv[idx]);
        theEnv[idx] = entry;
        return;
    }
    if (!growTable(theEnvCount + 1))
    {
        free(entry);
        return;
    }
    // Insert at the sorted place.
    int pos = 0;
    int lo = 0, hi = theEnvCount;
    while (lo < hi)
    {
        int mid = lo + (hi - lo) / 2;
        if (compareName(name, nl, theEnv[mid]) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    pos = lo;
    memmove(theEnv + pos + 1, theEnv + pos,
            (size_t)(theEnvCount - pos + 1) * sizeof(char *));
    theEnv[pos] = entry;
    theEnvCount++;
}

void UTputEnv(const char *text)
{
    if (!text)
        return;
    const char *eq = strchr(text, '=');
    if (!eq)
        return;
    std::string name(text, (size_t)(eq - text));
    UTsetEnv(name.c_str(), eq + 1);
}

const char *UTgetEnv(const char *name)
{
    if (!validName(name))
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(envLock());
    buildEnv();
    int idx = findEntry(name, strlen(name));
    if (idx < 0)
        return nullptr;
    return theEnv[idx] + strlen(name) + 1;
}

void UTunsetEnv(const char *name)
{
    if (!validName(name))
        return;
    std::lock_guard<std::recursive_mutex> hold(envLock());
    SYSunsetEnv(name);
    UTunsetEnvCopy(name);
}

void UTunsetEnvCopy(const char *name)
{
    if (!validName(name))
        return;
    std::lock_guard<std::recursive_mutex> hold(envLock());
    buildEnv();
    int idx = findEntry(name, strlen(name));
    if (idx < 0)
        return;
    retiredStrings().push_back(theEnv[idx]);
    memmove(theEnv + idx, theEnv + idx + 1,
            (size_t)(theEnvCount - idx) * sizeof(char *));
    theEnvCount--;
}

char **UTgetEnvironment()
{
    std::lock_guard<std::recursive_mutex> hold(envLock());
    buildEnv();
    return theEnv;
}

int UTgetEnvironmentCount()
{
    std::lock_guard<std::recursive_mutex> hold(envLock());
    buildEnv();
    return theEnvCount;
}

// ---------------------------------------------------------------------------
// Install root and registry defaults

std::string UTgetInstallRoot()
{
    char path[4096];
    if (SYSgetProgramPath(path, sizeof(path)) < 0)
        return ".";
    std::string root = path;
    for (int cut = 0; cut < 2; cut++)
    {
        size_t sep = root.find_last_of("\\/");
        if (sep != std::string::npos)
            root.erase(sep);
    }
    for (size_t i = 0; i < root.size(); i++)
        if (root[i] == '\\')
            root[i] = '/';
    // A program directly below "/" has the file-system root as its install
    // root.
    if (root.empty())
        root = "/";
    return root;
}


namespace {

// Expands %NAME% references from the environment; an unknown name or a
// lone "%" stays as written. The result is cut to max - 1 characters.
std::string
expandPercent(const char *src, size_t max)
{
    std::string out;
    const char *p = src;
    while (*p && out.size() < max - 1)
    {
        if (*p == '%')
        {
            const char *end = strchr(p + 1, '%');
            if (end && end > p + 1)
            {
                std::string name(p + 1, (size_t)(end - p - 1));
                const char *v = UTgetEnv(name.c_str());
                if (v)
                {
                    out += v;
                    p = end + 1;
                    continue;
                }
            }
        }
        out += *p++;
    }
    if (out.size() > max - 1)
        out.resize(max - 1);
    return out;
}

} // namespace

void UTforgetRegistryDefaults()
{
    theRegistryLoaded = false;
}

void UTloadRegistryDefaults()
{
    if (theRegistryLoaded)
        return;
    theRegistryLoaded = true;

    const int maxValues = 1024;
    char **names = (char **)calloc(maxValues, sizeof(char *));
    if (!names)
        return;
    int n = SYSregListValues(UT_REGISTRY_DEFAULTS_KEY, names, maxValues);
    for (int i = 0; i < n; i++)
    {
        char data[2048];
        int type = 0;
        int len = SYSregGetValue(UT_REGISTRY_DEFAULTS_KEY, names[i], &type,
                                 data, sizeof(data));
        // Values longer than the data buffer are not taken, as they would
        // arrive cut.
        // A value named PATH in any letter case always sets the search
        // path of programs (one variable, as names of any case are one
        // where the defaults are written); any other value only fills a
        // variable that is unset.
        const bool path = strcasecmp(names[i], "PATH") == 0;
        const char *name = path ? "PATH" : names[i];
        if (len >= 0 && len < (int)sizeof(data) && type == SYS_REG_SZ &&
            strlen(names[i]) < 2048 && (path || !UTgetEnv(name)))
        {
            std::string value = expandPercent(data, 2048);
            UTsetEnv(name, value.c_str());
        }
        free(names[i]);
    }
    free(names);
}

int UTisNetworkAvailable()
{
    if (theNetworkFlag < 0)
        theNetworkFlag = SYShostNameResolves();
    return theNetworkFlag;
}

void UTsetNetworkAvailable(int available)
{
    theNetworkFlag = available < 0 ? -1 : (available ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Variable expansion

namespace {

// Deepest nesting of "${...}" expanded; deeper text is copied as written.
const int theMaxBraceDepth = 32;

struct Expander
{
    char *dest;
    int size;
    int pos;
    bool overflow;
    UT_EnvLookupWith lookupWith;
    UT_EnvEvaluateWith evaluateWith;
    void *data;
    int depth;
    // The lookup is the environment itself: a HOME that is set counts even
    // when it is empty. Other lookups may answer "" for any name they do
    // not know, so there an empty HOME leaves the tilde.
    bool homeFromEnv;

    const char *lookup(const char *name) const { return lookupWith(data, name); }
    const char *evaluate(const char *text) const
    {
        return evaluateWith(data, text);
    }

    // The expansion stops, as an overflow, once the output reaches
    // size - 1 characters: the character that reaches it is kept.
    bool put(char c)
    {
        if (pos >= size - 1)
        {
            overflow = true;
            return false;
        }
        dest[pos++] = c;
        if (pos >= size - 1)
        {
            overflow = true;
            return false;
        }
        return true;
    }
    bool put(const char *s, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            if (!put(s[i]))
                return false;
        return true;
    }
};

bool
isNameChar(char c)
{
    return isalnum((unsigned char)c) || c == '_';
}

int expand(Expander &ex, const char *src);

// Substitutes the variable name; returns false on overflow.
bool
substitute(Expander &ex, const std::string &name, int &count)
{
    std::string var = name;
    size_t width = 0;
    bool padded = false;
    if (name.size() > 1 && name[0] == 'F' &&
        name.find_first_not_of("0123456789", 1) == std::string::npos)
    {
        var = "F";
        padded = true;
        // A width beyond the destination cannot fit anyway.
        for (size_t i = 1; i < name.size(); i++)
        {
            width = width * 10 + (size_t)(name[i] - '0');
            if (width > (size_t)ex.size)
            {
                width = (size_t)ex.size;
                break;
            }
        }
    }
    const char *value = ex.lookup(var.c_str());
    if (!value)
        return true;
    count++;
    size_t vl = strlen(value);
    if (padded && vl < width)
    {
        char pad = isdigit((unsigned char)value[0]) ? '0' : ' ';
        for (size_t i = vl; i < width; i++)
            if (!ex.put(pad))
                return false;
    }
    return ex.put(value, vl);
}

// Finds the back quote or single quote that closes the text at p, one not
// preceded by a backslash; null when there is none.
const char *
findClosing(const char *p, char quote)
{
    for (const char *q = p; *q; q++)
        if (*q == quote && (q == p || q[-1] != '\\'))
            return q;
    return nullptr;
}

int
expand(Expander &ex, const char *src)
{
    int count = 0;
    const char *p = src;
    char prev = '\0';
    bool atStart = true;
    while (*p)
    {
        char c = *p;
        if (c == '\\')
        {
            char n = p[1];
            if (n == '`' || n == '$' || n == '~' || n == '\'')
            {
                if (!ex.put(n))
                    return -1;
                prev = n;
                p += 2;
            }
            else if (n == '\\')
            {
                if (!ex.put('\\'))
                    return -1;
                prev = n;
                p += 2;
            }
            else
            {
                if (!ex.put('\\'))
                    return -1;
                prev = c;
                p++;
            }
        }
        else if (c == '$')
        {
            if (isNameChar(p[1]))
            {
                const char *e = p + 1;
                while (isNameChar(*e))
                    e++;
                std::string name(p + 1, (size_t)(e - p - 1));
                if (!substitute(ex, name, count))
                    return -1;
                prev = e[-1];
                p = e;
            }
            else if (p[1] == '{')
            {
                // Find the matching brace, nested braces counting.
                int level = 0;
                const char *e = p + 1;
                for (; *e; e++)
                {
                    if (*e == '{')
                        level++;
                    else if (*e == '}' && --level == 0)
                        break;
                }
                if (!*e || ex.depth >= theMaxBraceDepth)
                {
                    // Unbalanced (or nested too deep): the rest is copied.
                    if (!ex.put(p, strlen(p)))
                        return -1;
                    break;
                }
                std::string inner(p + 2, (size_t)(e - p - 2));
                char buf[1024];
                Expander sub = {buf,     (int)sizeof(buf), 0,
                                false,   ex.lookupWith,    nullptr,
                                ex.data, ex.depth + 1,     ex.homeFromEnv};
                int inner_count = expand(sub, inner.c_str());
                buf[sub.pos] = '\0';
                // Variables of the inner text count as well.
                if (inner_count > 0)
                    count += inner_count;
                if (!sub.overflow && !substitute(ex, buf, count))
                    return -1;
                prev = '}';
                p = e + 1;
            }
            else
            {
                if (!ex.put('$'))
                    return -1;
                prev = c;
                p++;
            }
        }
        else if (c == '~')
        {
            const char *e = p + 1;
            while (isalnum((unsigned char)*e))
                e++;
            // HOME comes through the caller's lookup like any variable, so
            // an expansion that hides the environment hides it here too. A
            // lookup that answers "" for an unknown name leaves the tilde.
            const char *home = nullptr;
            if ((atStart || isspace((unsigned char)prev)) && e == p + 1)
                home = ex.lookup("HOME");
            if (home && (*home || ex.homeFromEnv))
            {
                count++;
                if (!ex.put(home, strlen(home)))
                    return -1;
            }
            else if (!ex.put('~'))
                return -1;
            prev = c;
            p++;
        }
        else if (c == '\'')
        {
            const char *e = findClosing(p + 1, '\'');
            if (!e)
            {
                // The source ends inside the quotes.
                if (!ex.put(p + 1, strlen(p + 1)))
                    return -1;
                break;
            }
            if (!ex.put(p + 1, (size_t)(e - p - 1)))
                return -1;
            prev = c;
            p = e + 1;
        }
        else if (c == '`' && ex.evaluateWith)
        {
            const char *e = findClosing(p + 1, '`');
            if (!e)
                break; // the source ends inside the quotes
            std::string text(p + 1, (size_t)(e - p - 1));
            const char *result = ex.evaluate(text.c_str());
            if (result)
            {
                count++;
                if (!ex.put(result, strlen(result)))
                    return -1;
            }
            prev = c;
            p = e + 1;
        }
        else
        {
            if (!ex.put(c))
                return -1;
            prev = c;
            p++;
        }
        atStart = false;
    }
    return count;
}

} // namespace

namespace {

int
expandInto(char *dest, const char *source, int size, UT_EnvLookupWith lookup,
           UT_EnvEvaluateWith evaluate, void *data, bool homeFromEnv)
{
    if (!dest || size <= 0 || !lookup)
        return -1;
    dest[0] = '\0';
    if (!source)
        return 0;
    Expander ex = {dest, size, 0, false, lookup, evaluate, data, 0, homeFromEnv};
    int count = expand(ex, source);
    dest[ex.pos] = '\0';
    return ex.overflow ? -1 : count;
}

} // namespace

int UTexpandStringWith(char *dest, const char *source, int size,
                       UT_EnvLookupWith lookup, UT_EnvEvaluateWith evaluate,
                       void *data)
{
    return expandInto(dest, source, size, lookup, evaluate, data, false);
}

namespace {

// The plain hooks of UTexpandStringEval, handed through the data pointer.
struct PlainHooks
{
    UT_EnvLookup lookup;
    UT_EnvEvaluate evaluate;
};

const char *plainLookup(void *data, const char *name)
{
    return static_cast<PlainHooks *>(data)->lookup(name);
}

const char *plainEvaluate(void *data, const char *text)
{
    return static_cast<PlainHooks *>(data)->evaluate(text);
}

} // namespace

int UTexpandStringEval(char *dest, const char *source, int size,
                       UT_EnvLookup lookup, UT_EnvEvaluate evaluate)
{
    PlainHooks hooks = {lookup ? lookup : UTgetEnv, evaluate};
    return expandInto(dest, source, size, plainLookup,
                      evaluate ? plainEvaluate : nullptr, &hooks,
                      hooks.lookup == UTgetEnv);
}

const char *UTlookupNothing(const char *)
{
    return nullptr;
}

int UTexpandString(char *dest, const char *source, int size,
                   UT_EnvLookup lookup)
{
    return UTexpandStringEval(dest, source, size, lookup, nullptr);
}

// ---------------------------------------------------------------------------
// Words and processes

int UTsplitArgs(char *text, char **words, int capacity)
{
    if (!text || !words || capacity < 1)
        return -1;
    size_t len = strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        text[len - 1] = '\0';
    int n = 0;
    char *p = text;
    for (;;)
    {
        while (*p && isspace((unsigned char)*p))
            p++;
        if (!*p)
            break;
        if (n >= capacity - 1)
            return -1;
        if (*p == '"')
        {
            p++;
            words[n++] = p;
            while (*p && !(*p == '"' && p[-1] != '\\'))
                p++;
        }
        else
        {
            words[n++] = p;
            while (*p && !isspace((unsigned char)*p))
                p++;
        }
        if (*p)
            *p++ = '\0';
    }
    words[n] = nullptr;
    return n;
}

namespace {

// Room for the words of a command line; a line that fills it is refused
// rather than started with its last words cut off.
const int theMaxCommandWords = 8192;

long
startCommand(const char *commandLine)
{
    if (!commandLine)
        return -1;
    // The program's own command-line splitter: blanks and tabs outside
    // double quotes separate words, backslashes before a quote pair up.
    UT_String text(commandLine);
    std::vector<char *> argv(theMaxCommandWords, nullptr);
    const int n = text.splitCommandLine(argv.data(), theMaxCommandWords);
    if (n <= 0 || n >= theMaxCommandWords - 1 || !argv[0] || !*argv[0])
        return -1;
    SYS_SpawnOptions options;
    return SYSspawn(argv.data(), options);
}

} // namespace

int UTrunProcess(const char *commandLine, int wait)
{
    long pid = startCommand(commandLine);
    if (pid < 0)
        return -1;
    if (!wait)
    {
        // Nobody waits for this child: reap it when it ends.
        SYSreapInBackground(pid);
        return 0;
    }
    int code = -1;
    if (SYSwaitProcess(pid, &code) != 0)
        return -1;
    return code;
}

long UTstartProcess(const char *commandLine)
{
    long pid = startCommand(commandLine);
    return pid < 0 ? 0 : pid;
}

int UTrunProcessWait(const char *commandLine)
{
    return UTrunProcess(commandLine, 1);
}
