#include "si/SI_FileList.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "util/UT_ExtensionList.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

#include <algorithm>
#include <ctype.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unordered_map>

// Kinds ----------------------------------------------------------------------

namespace {

struct KindExtensions
{
    int bit;
    UT_ExtensionList *(*list)();
};

// The chooser's clip kind takes .hmv files beside those of the clip list.
// It is a list of its own, so the process-wide clip list keeps only the
// clip formats, and extensions added to that list still reach the filter.
UT_ExtensionList *chooserClipExtensions()
{
    static UT_ExtensionList *list = [] {
        UT_ExtensionList *l = new UT_ExtensionList;
        l->add("hmv");
        return l;
    }();
    return list;
}

const KindExtensions theKinds[] = {
    {SI_KIND_IMAGES, UTgetImageExtensions},   {SI_KIND_GEOMETRY, UTgetGeometryExtensions},
    {SI_KIND_RAMPS, UTgetRampExtensions},     {SI_KIND_CAPTURE, UTgetCaptureExtensions},
    {SI_KIND_CLIPS, UTgetClipExtensions},     {SI_KIND_CLIPS, chooserClipExtensions},
};

} // namespace

// A name passes when one of the chosen kinds' extension lists matches it
// (any tail after a '.' of its last component, letter case ignored).
int SIfilterByKind(const char *name, int mask)
{
    const int kinds = mask & ~(SI_KIND_COLLAPSE | SI_KIND_COLLAPSE_STRIP);
    if (kinds == 0)
        return 1;
    if (!name)
        return 0;
    for (const KindExtensions &k : theKinds)
        if ((kinds & k.bit) && k.list()->matchesFileName(name))
            return 1;
    return 0;
}

// Sequences ------------------------------------------------------------------

namespace {

// One name taken apart around the last run of digits before its last
// "." (or before its end when it has none).
struct NumberedName
{
    size_t runStart = 0;
    size_t runLength = 0;
    int number = 0;
    bool numbered = false;
};

NumberedName parseNumbered(const std::string &name)
{
    NumberedName n;
    size_t end = name.rfind('.');
    if (end == std::string::npos)
        end = name.size();
    size_t i = end;
    while (i > 0 && !isdigit((unsigned char)name[i - 1]))
        i--;
    if (i == 0)
        return n;
    size_t runEnd = i;
    while (i > 0 && isdigit((unsigned char)name[i - 1]))
        i--;
    n.runStart = i;
    n.runLength = runEnd - i;
    // A number past nine digits does not fit the frame's int.
    if (n.runLength > 9)
        return n;
    n.number = UTleadingInt(name.c_str() + i);
    n.numbered = true;
    return n;
}

std::string sequenceText(const std::string &prefix, const std::string &suffix,
                         int width, int first, int last, int step)
{
    char var[8];
    if (width >= 2 && width <= 9)
        snprintf(var, sizeof(var), "F%d", width);
    else
        snprintf(var, sizeof(var), "F");
    char range[64];
    if (step > 1)
        snprintf(range, sizeof(range), "(%d-%d by %d)", first, last, step);
    else
        snprintf(range, sizeof(range), "(%d-%d)", first, last);
    std::string out = prefix;
    if (!suffix.empty() && isalnum((unsigned char)suffix[0]))
        out += std::string("${") + var + "}";
    else
        out += std::string("$") + var;
    out += suffix;
    out += ' ';
    out += range;
    return out;
}

} // namespace

void SIcollapseSequences(std::vector<std::string> &names)
{
    const size_t n = names.size();
    std::vector<NumberedName> parsed(n);
    // A later name is a member of an earlier one when it is the earlier
    // one's prefix, digits and suffix: the prefix ends and the suffix
    // begins with a non-digit, so such a name splits the same way and the
    // names of one prefix and suffix are found together, in listing order.
    std::unordered_map<std::string, std::vector<size_t>> sameSplit;
    std::vector<const std::vector<size_t> *> groupOf(n, nullptr);
    for (size_t i = 0; i < n; i++)
    {
        parsed[i] = parseNumbered(names[i]);
        if (!parsed[i].numbered)
            continue;
        const NumberedName &p = parsed[i];
        std::string key = names[i].substr(0, p.runStart);
        key += '\0';
        key += names[i].substr(p.runStart + p.runLength);
        std::vector<size_t> &g = sameSplit[key];
        g.push_back(i);
    }
    for (auto &entry : sameSplit)
        for (size_t i : entry.second)
            groupOf[i] = &entry.second;
    std::vector<bool> member(n, false);
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++)
    {
        if (member[i])
            continue;
        const std::vector<size_t> *g = groupOf[i];
        // The first remaining name of its split heads it: every other
        // name of the split comes later.
        if (!g || g->size() < 2)
        {
            out.push_back(std::move(names[i]));
            continue;
        }
        const NumberedName &head = parsed[i];
        int start = head.number, end = head.number;
        size_t least = head.runLength, greatest = head.runLength;
        bool padded = names[i][head.runStart] == '0';
        long long step = 2147483647;
        for (size_t k = 1; k < g->size(); k++)
        {
            const size_t j = (*g)[k];
            const NumberedName &m = parsed[j];
            if (m.number < start)
                start = m.number;
            else if (m.number > end)
                end = m.number;
            if (m.runLength < least)
                least = m.runLength;
            else if (m.runLength > greatest)
                greatest = m.runLength;
            if (names[j][m.runStart] == '0')
                padded = true;
            long long d = (long long)m.number - head.number;
            if (d < 0)
                d = -d;
            if (d >= 1 && d < step)
                step = d;
            member[j] = true;
        }
        // Members that all repeat the head's number (img01 after img1)
        // give no distance: the range is one frame then.
        if (step == 2147483647)
            step = 1;
        const int width = least == greatest && padded ? int(least) : 0;
        out.push_back(sequenceText(names[i].substr(0, head.runStart),
                                   names[i].substr(head.runStart +
                                                   head.runLength),
                                   width, start, end, int(step)));
    }
    names.swap(out);
}

std::string SIstripRange(const std::string &name)
{
    size_t cut = name.find(" (");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// Natural order --------------------------------------------------------------

namespace {

bool naturalLess(const std::string &a, const std::string &b)
{
    // Names that the order holds equal ("img010", "img10") keep their byte
    // order, so that a search finds the very name asked for.
    const int c = UTcompareNatural(a.c_str(), b.c_str());
    if (c)
        return c < 0;
    return a < b;
}

} // namespace

void SIsortNatural(std::vector<std::string> &names)
{
    std::sort(names.begin(), names.end(), naturalLess);
}

int SIfindSorted(const std::vector<std::string> &names, const char *name)
{
    if (!name)
        return -1;
    const std::string key(name);
    auto it = std::lower_bound(names.begin(), names.end(), key, naturalLess);
    if (it == names.end() || *it != key)
        return -1;
    return int(it - names.begin());
}

// SI_FileListModel -----------------------------------------------------------

SI_FileListModel::SI_FileListModel(UI_Value *bound, UI_Look *rowLook,
                                   UI_Look *titleLook, const char *title,
                                   SI_RowLookCallback callback, float width)
    : myBound(bound), myRowLook(rowLook), myTitleLook(titleLook),
      myTitle(title ? title : ""), myCallback(callback), myColumnWidth(width),
      myCellText(""), myTitleText("")
{
    measure();
}

SI_FileListModel::~SI_FileListModel() = default;

void SI_FileListModel::measure()
{
    UI_Look *look = myRowLook;
    if (myCallback)
        if (UI_Look *l = myCallback(0, rowText(0), myColumnWidth))
            look = l;
    RE_OGLRender *r = UI_Object::getRenderer();
    if (!look || !r)
        return;
    float w = 0, h = 0;
    look->getPreferredSize(r, &w, &h);
    if (h > 0)
        myRowHeight = h;
}

void SI_FileListModel::setRowLookCallback(SI_RowLookCallback callback)
{
    myCallback = callback;
    measure();
}

int SI_FileListModel::getRowCount()
{
    return myNames ? int(myNames->size()) : 0;
}

const char *SI_FileListModel::rowText(int row) const
{
    if (!myNames || row < 0 || row >= int(myNames->size()))
        return nullptr;
    return (*myNames)[size_t(row)].c_str();
}

UI_Value *SI_FileListModel::getHeaderValue(int)
{
    myTitleText.setValue(myTitle.c_str());
    return &myTitleText;
}

float SI_FileListModel::getColumnWidth(int, float width)
{
    myColumnWidth = width;
    return width > 0 ? width : 1.5f;
}

UI_Look *SI_FileListModel::getCellLook(int, int row)
{
    const char *name = rowText(row);
    if (!name)
        return nullptr;
    if (myCallback)
        if (UI_Look *l = myCallback(row, name, myColumnWidth))
            return l;
    return myRowLook;
}

UI_Value *SI_FileListModel::getCellValue(int, int row)
{
    const char *name = rowText(row);
    myCellText.setValue(name ? name : "");
    return &myCellText;
}

void SI_FileListModel::hover(int, int row)
{
    mySelected = rowText(row) ? row : -1;
}

// The pick answers no row: the file chooser shows the outcome itself (a
// new folder from its top), so the list does not scroll to the row.
int SI_FileListModel::choose(int column, const UI_Event *)
{
    pick(column);
    return -1;
}

void SI_FileListModel::pick(int column)
{
    const char *name = rowText(mySelected);
    if (column < 0 || !name || !myBound)
        return;
    std::string text = myStripRange ? SIstripRange(name) : std::string(name);
    myBound->setValue(text.c_str());
    myBound->changed(myListFeel, 1);
}
