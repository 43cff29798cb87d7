#include "ui/UI_Looks.h"

#include "io/UT_FilePath.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"

#include <istream>
#include <map>
#include <memory>
#include <stdlib.h>
#include <string>
#include <strings.h>
#include <string.h>
#include <vector>

namespace {

struct StandardColor
{
    const char *resource;
    const char *fallback;
};

const StandardColor theStandardColors[UI_STANDARD_COLOR_COUNT] = {
    {"ForegroundColor", "black"},     {"BackgroundColor", "grey50"},
    {"PaperColor", "grey90"},         {"ListTitleColor", "grey70"},
    {"ListEntryColor", "grey50"},     {"ButtonColor", "grey75"},
    {"ButtonStripColor", "grey60"},   {"MenuBarColor", "grey75"},
    {"MenuColor", "grey70"},          {"InputColor", "grey70"},
    {"SliderColor", "grey60"},        {"ScrollbarBGColor", "grey75"},
    {"SliderThumbColor", "grey75"},   {"RadioColor", "grey40"},
    {"FieldUnderbarColor", "grey20"}, {"OffArrowColor", "grey30"},
    {"OnArrowColor", "black"},        {"LocateArrowColor", "black"},
    {"OverrideColor", "orange3"},     {"LineColor", "grey50"}};

// Longest line and most words of a "MiscColors" line, and the most names
// the table keeps (the files can come from a synth).
const size_t theMiscLineMax = 8191;
const int theMiscWordMax = 31;
const size_t theMiscNameMax = 4096;

struct LooksState
{
    bool loaded = false;
    UT_Color colors[UI_STANDARD_COLOR_COUNT];
    UT_Color black;
    bool miscLoaded = false;
    std::map<std::string, UT_Color> misc;
};

LooksState &looksState()
{
    static LooksState s;
    return s;
}

void loadStandard(LooksState &s)
{
    if (s.loaded)
        return;
    s.loaded = true;
    UI_Manager *m = UI_Object::getManager();
    // The texts are kept: a resource's text may not outlive the next one
    // asked for. The colour table is read once for all of them.
    std::string texts[UI_STANDARD_COLOR_COUNT];
    const char *names[UI_STANDARD_COLOR_COUNT];
    for (int i = 0; i < UI_STANDARD_COLOR_COUNT; i++)
    {
        const StandardColor &c = theStandardColors[i];
        const char *text =
            m ? m->getResource(c.resource, c.fallback) : c.fallback;
        names[i] = text ? (texts[i] = text).c_str() : nullptr;
    }
    UT_Color::setColorsByName(s.colors, names, UI_STANDARD_COLOR_COUNT);
}

// Splits a line into words at blanks; double or single quotes keep blanks
// inside a word. Answers -1 when the line has more than max words.
int splitMiscWords(const std::string &line, std::vector<std::string> &out,
                   int max)
{
    out.clear();
    size_t i = 0, n = line.size();
    while (i < n)
    {
        while (i < n && (line[i] == ' ' || line[i] == '\t' ||
                         line[i] == '\r'))
            i++;
        if (i >= n)
            break;
        std::string word;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        {
            char q = line[i];
            if (q == '"' || q == '\'')
            {
                i++;
                while (i < n && line[i] != q)
                    word += line[i++];
                if (i < n)
                    i++;
            }
            else
                word += line[i++];
        }
        if (int(out.size()) >= max)
            return -1;
        out.push_back(word);
    }
    return int(out.size());
}

void useMiscLine(LooksState &s, const std::string &line)
{
    std::vector<std::string> w;
    if (splitMiscWords(line, w, theMiscWordMax) < 2 || w[0][0] == '#')
        return;
    std::string name = w[0];
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    auto it = s.misc.find(name);
    if (it == s.misc.end())
    {
        if (s.misc.size() >= theMiscNameMax)
            return;
        it = s.misc.emplace(name, UT_Color(UT_Color::RGB, 0, 0, 0)).first;
    }
    if (w.size() == 2)
        it->second.setColorByName(w[1].c_str());
    else if (w.size() >= 4)
        it->second = UT_Color(UT_Color::RGB, strtof(w[1].c_str(), nullptr),
                              strtof(w[2].c_str(), nullptr),
                              strtof(w[3].c_str(), nullptr));
}

void loadMisc(LooksState &s)
{
    if (s.miscLoaded)
        return;
    s.miscLoaded = true;
    // Every "MiscColors" file of a "config" folder along the configuration
    // search path, in the order of the path: a later line for a name
    // overwrites an earlier one. At most 1 MB of colour text in all.
    UT_FilePath path;
    path.setPath(UTgetKindSearchPath("CFG"));
    path.setSubdirectory("config");
    size_t total = 0;
    char line[theMiscLineMax + 1];
    for (int i = path.getDirectoryCount() - 1; i >= 0 && total < (1u << 20);
         i--)
    {
        const std::string file =
            std::string(path.getDirectory(i)) + "/MiscColors";
        std::unique_ptr<std::istream> is = vfsOpenDiskRead(file.c_str());
        while (is && total < (1u << 20) &&
               vfsReadLinePiece(*is, line, int(sizeof(line))))
        {
            size_t n = strlen(line);
            total += n;
            if (n && line[n - 1] == '\n')
                n--;
            UI_Looks::parseMiscColors(line, n);
        }
    }
}

} // namespace

const UT_Color &UI_Looks::getColor(int index)
{
    LooksState &s = looksState();
    loadStandard(s);
    if (index < 0 || index >= UI_STANDARD_COLOR_COUNT)
        return s.black;
    return s.colors[index];
}

const UT_Color &UI_Looks::getColor(const char *name)
{
    LooksState &s = looksState();
    loadStandard(s);
    for (int i = 0; name && i < UI_STANDARD_COLOR_COUNT; i++)
        if (strcasecmp(name, theStandardColors[i].resource) == 0)
            return s.colors[i];
    return s.black;
}

const char *UI_Looks::getColorName(int index)
{
    if (index < 0 || index >= UI_STANDARD_COLOR_COUNT)
        return nullptr;
    return theStandardColors[index].resource;
}

const UT_Color &UI_Looks::getMiscColor(const char *name,
                                       const UT_Color *fallback)
{
    LooksState &s = looksState();
    loadMisc(s);
    if (!name)
        return fallback ? *fallback : s.black;
    for (int i = 0; i < UI_STANDARD_COLOR_COUNT; i++)
        if (strcmp(name, theStandardColors[i].resource) == 0)
            return getColor(i);
    auto it = s.misc.find(name);
    if (it != s.misc.end())
        return it->second;
    return fallback ? *fallback : s.black;
}

int UI_Looks::parseMiscColors(const char *text, size_t length)
{
    LooksState &s = looksState();
    s.miscLoaded = true;
    int lines = 0;
    size_t i = 0;
    while (i < length)
    {
        // A line longer than the limit is read as several lines.
        size_t end = i;
        while (end < length && text[end] != '\n' && end - i < theMiscLineMax)
            end++;
        useMiscLine(s, std::string(text + i, end - i));
        lines++;
        i = end < length && text[end] == '\n' ? end + 1 : end;
    }
    return lines;
}

void UI_Looks::resetState()
{
    LooksState &s = looksState();
    s.loaded = false;
    s.miscLoaded = false;
    s.misc.clear();
}
