#include "ui/UI_IconDraw.h"

#include "io/VFS_Open.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace {

// Command table: name, number of float arguments, 1-based place of the
// argument that may be a colour name (0 for none). Sorted by name; the
// place is the command's code.
struct IconCommandEntry
{
    const char *name;
    int argCount;
    int colorArg;
};

const IconCommandEntry theIconCommands[UI_ICON_COMMAND_COUNT] = {
    {"arc", 5, 0},           {"arcf", 5, 0},
    {"bclos", 1, 1},         {"bgnclosedline", 0, 0},
    {"bgnline", 0, 0},       {"bgnoutlinepolygon", 0, 0},
    {"bgnpoint", 0, 0},      {"bgnpolygon", 0, 0},
    {"color", 1, 1},         {"draw", 2, 0},
    {"endclosedline", 0, 0}, {"endline", 0, 0},
    {"endoutlinepolygon", 1, 1}, {"endpoint", 0, 0},
    {"endpolygon", 0, 0},    {"move", 2, 0},
    {"pclos", 0, 0},         {"pdr", 2, 0},
    {"pmv", 2, 0},           {"print", 0, 0},
    {"vertex", 2, 0}};

const int theIconLineLimit = 511;
const char theIconSeparators[] = "\r\n\t ;(,)";

// The 16-colour table the codes of 0 and below average two entries of.
const float theIconSmallColors[16][3] = {
    {0, 0, 0},          {1, 0, 0},          {0, 1, 0},
    {1, 1, 0},          {0, 0, 1},          {1, 0, 1},
    {0, 1, 1},          {1, 1, 1},          {0.333f, 0.333f, 0.333f},
    {0.777f, 0.444f, 0.444f}, {0.444f, 0.777f, 0.444f},
    {0.555f, 0.555f, 0.222f}, {0.444f, 0.444f, 0.777f},
    {0.555f, 0.222f, 0.555f}, {0.222f, 0.555f, 0.555f},
    {0.666f, 0.666f, 0.666f}};

int findIconCommand(const char *name)
{
    int lo = 0, hi = UI_ICON_COMMAND_COUNT - 1;
    while (lo <= hi)
    {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(name, theIconCommands[mid].name);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// A float argument as an integer, clamped into range (a file may hold any
// bits, NaN included).
int iconToInt(float v, int lo, int hi)
{
    if (!(v == v))
        return 0;
    if (v <= float(lo))
        return lo;
    if (v >= float(hi))
        return hi;
    return int(v);
}

int iconColorCode(float v) { return iconToInt(v, -2147483647, 2147483647); }
short iconAngle(float v) { return short(iconToInt(v, -32768, 32767)); }

// Reads one line of at most theIconLineLimit characters; the rest of a
// longer line is dropped. False at the end of the data.
bool readIconLine(std::istream &in, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = in.get()) != EOF)
    {
        any = true;
        if (c == '\n')
            return true;
        if (int(line.size()) < theIconLineLimit)
            line.push_back(char(c));
    }
    return any;
}

template <typename T> bool readIconRaw(std::istream &in, T &v)
{
    unsigned char b[sizeof(T)];
    if (!in.read(reinterpret_cast<char *>(b), sizeof(T)))
        return false;
    std::memcpy(&v, b, sizeof(T)); // files are little-endian like the host
    return true;
}

} // namespace

// What one compile run knows: the render, the state word, the segment list
// being filled, the command being run, the outline start and the current
// colour code.
struct UI_IconDraw::Compile
{
    RE_OGLRender *r;
    uint32_t state;
    std::vector<Segment> *segments;
    size_t position = 0;
    size_t outlineStart = 0;
    int currentColor = UI_ICON_COLOR_OUTLINE;
};

UI_IconDraw::UI_IconDraw(const char *name, std::istream &in)
{
    readText(name ? name : "", in);
}

UI_IconDraw::UI_IconDraw(const char *path)
{
    std::unique_ptr<std::istream> in =
        vfsOpenRead(path, VFS_Purpose::RESOURCE, VFS_Access::trusted());
    if (in)
        readText(path, *in);
}

UI_IconDraw::~UI_IconDraw() = default;

int UI_IconDraw::getArgCount(int code)
{
    return code >= 0 && code < UI_ICON_COMMAND_COUNT
               ? theIconCommands[code].argCount
               : 0;
}

const char *UI_IconDraw::getCommandName(int code)
{
    return code >= 0 && code < UI_ICON_COMMAND_COUNT ? theIconCommands[code].name
                                                     : nullptr;
}

void UI_IconDraw::readText(const char *name, std::istream &in)
{
    std::string line;
    int lineNumber = 0;
    while (readIconLine(in, line))
    {
        lineNumber++;
        // Only a line of exactly these seven letters switches to the binary
        // form; a carriage return is one of the separators of a text line.
        if (line == "BINICON")
        {
            readBinary(in);
            return;
        }
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        char *save = nullptr;
        char *tok = strtok_r(buf.data(), theIconSeparators, &save);
        if (!tok || tok[0] == '#')
            continue;
        int code = findIconCommand(tok);
        if (code < 0)
        {
            UI_Manager::errorMessage(nullptr, UI_MESSAGE_ERROR,
                                     "%s (line %d): Unrecognized keyword %s\r\n",
                                     name, lineNumber, tok);
            continue;
        }
        const IconCommandEntry &e = theIconCommands[code];
        Command cmd;
        cmd.code = int16_t(code);
        if (e.argCount > 0)
            cmd.args.reset(new float[size_t(e.argCount)]());
        int found = 0;
        while (found < e.argCount &&
               (tok = strtok_r(nullptr, theIconSeparators, &save)))
        {
            float v;
            if (found + 1 == e.colorArg && !std::strcmp(tok, "iconcolor"))
                v = float(UI_ICON_COLOR_ICON);
            else if (found + 1 == e.colorArg &&
                     !std::strcmp(tok, "outlinecolor"))
                v = float(UI_ICON_COLOR_OUTLINE);
            else if (found + 1 == e.colorArg &&
                     !std::strcmp(tok, "shadowcolor"))
                v = float(UI_ICON_COLOR_SHADOW);
            else
                v = std::strtof(tok, nullptr);
            cmd.args[size_t(found++)] = v;
        }
        if (found < e.argCount)
        {
            UI_Manager::errorMessage(
                nullptr, UI_MESSAGE_ERROR,
                "%s (line %d): Wrong number of arguments for %s\r\n", name,
                lineNumber, e.name);
            continue;
        }
        myCommands.push_back(std::move(cmd));
    }
}

void UI_IconDraw::readBinary(std::istream &in)
{
    int32_t count = 0;
    if (!readIconRaw(in, count) || count < 1)
        return;
    // No room is set aside for the count: a file may claim any number, and
    // the commands are appended only as their bytes arrive.
    for (int32_t i = 0; i < count; i++)
    {
        int16_t code;
        if (!readIconRaw(in, code))
            return;
        if (code < 0 || code >= UI_ICON_COMMAND_COUNT)
            continue;
        Command cmd;
        cmd.code = code;
        int n = theIconCommands[code].argCount;
        if (n > 0)
        {
            cmd.args.reset(new float[size_t(n)]);
            for (int k = 0; k < n; k++)
                if (!readIconRaw(in, cmd.args[size_t(k)]))
                    return;
        }
        myCommands.push_back(std::move(cmd));
    }
}

int UI_IconDraw::writeBinary(std::ostream &out) const
{
    out.write("BINICON\n", 8);
    int32_t count = int32_t(myCommands.size());
    out.write(reinterpret_cast<const char *>(&count), sizeof(count));
    for (const Command &c : myCommands)
    {
        out.write(reinterpret_cast<const char *>(&c.code), sizeof(c.code));
        int n = theIconCommands[c.code].argCount;
        if (n > 0)
            out.write(reinterpret_cast<const char *>(c.args.get()),
                      std::streamsize(sizeof(float)) * n);
    }
    return out.good() ? 1 : 0;
}

int UI_IconDraw::saveBinary(const char *path) const
{
    if (!path)
        return 0;
    std::string out = path;
    size_t slash = out.rfind('/');
    size_t dot = out.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        out.erase(dot);
    out += ".bicon";
    std::unique_ptr<std::ostream> s =
        vfsOpenWrite(out.c_str(), VFS_Purpose::USER_FILE,
                     VFS_Access::trusted());
    if (!s)
        return 0;
    if (!writeBinary(*s))
        return 0;
    s->flush();
    return s->good() ? 1 : 0;
}

UT_Color UI_IconDraw::colorOfCode(int code, uint32_t state)
{
    switch (code)
    {
    case UI_ICON_COLOR_ICON:
        return (state & 0x100) ? UT_Color(UT_Color::RGB, 1, 1, 1)
                               : UT_Color(UT_Color::RGB, 0.7f, 0.7f, 0.7f);
    case UI_ICON_COLOR_OUTLINE:
        return UT_Color(UT_Color::RGB, 0, 0, 0);
    case UI_ICON_COLOR_SHADOW:
        return UT_Color(UT_Color::RGB, 0.4f, 0.4f, 0.4f);
    default:
        break;
    }
    // Past the 16 by 16 table (below -255) an icon gets the neutral grey.
    if (code < -255 || code > 0)
        return UT_Color(UT_Color::RGB, 0.7f, 0.7f, 0.7f);
    int n = -code;
    const float *a = theIconSmallColors[n % 16];
    const float *b = theIconSmallColors[n / 16];
    return UT_Color(UT_Color::RGB, (a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f,
                    (a[2] + b[2]) * 0.5f);
}

void UI_IconDraw::setColor(Compile &c, int code)
{
    if (!c.segments)
    {
        if (code >= 1)
            c.r->setColorIndex(code);
        else
            c.r->setColor(colorOfCode(code, c.state));
        return;
    }
    if (!c.segments->empty() && c.r->isCompiling())
        c.r->endList();
    Segment s;
    s.colorIndex = -1;
    s.color = UT_Color(UT_Color::RGB, 1, 0, 0);
    s.list = c.r->newList();
    if (code >= 1)
        s.colorIndex = code;
    else
        s.color = colorOfCode(code, c.state);
    c.segments->push_back(s);
}

void UI_IconDraw::outline(Compile &c, size_t at, int code)
{
    RE_OGLRender *r = c.r;
    r->endPolygon();
    setColor(c, code);
    r->beginClosedLine();
    // The polygon's vertices again. Only the vertex commands run: an
    // outline among them would repeat the run inside itself (icon data
    // holding n of them would take 2^n runs), and any other command would
    // begin a second primitive or end the display list inside the closed
    // line, which draws nothing.
    for (size_t i = c.outlineStart + 1; i < at; i++)
    {
        int16_t k = myCommands[i].code;
        if (k == UI_ICON_PDR || k == UI_ICON_VERTEX)
            run(c, i);
    }
    r->endClosedLine();
    setColor(c, c.currentColor);
}

void UI_IconDraw::run(Compile &c, size_t i)
{
    RE_OGLRender *r = c.r;
    const Command &cmd = myCommands[i];
    const float *a = cmd.args.get();
    c.position = i;
    switch (cmd.code)
    {
    // Centre and radius as given (the render draws nothing for a radius
    // that is not positive); the angles are whole tenths of degrees.
    case UI_ICON_ARC:
        r->arc(a[0], a[1], a[2], iconAngle(a[3]), iconAngle(a[4]));
        break;
    case UI_ICON_ARCF:
        r->pie(a[0], a[1], a[2], iconAngle(a[3]), iconAngle(a[4]));
        break;
    case UI_ICON_BCLOS:
    case UI_ICON_ENDOUTLINEPOLYGON:
        outline(c, i, iconColorCode(a[0]));
        break;
    case UI_ICON_BGNCLOSEDLINE:
        r->beginClosedLine();
        break;
    case UI_ICON_BGNLINE:
        r->beginLine();
        break;
    case UI_ICON_BGNOUTLINEPOLYGON:
        c.outlineStart = i;
        r->beginPolygon(1);
        break;
    case UI_ICON_BGNPOINT:
        r->beginPoints();
        break;
    case UI_ICON_BGNPOLYGON:
        r->beginPolygon(1);
        break;
    case UI_ICON_COLOR:
        c.currentColor = iconColorCode(a[0]);
        setColor(c, c.currentColor);
        break;
    case UI_ICON_DRAW:
        r->draw2(a[0], a[1]);
        break;
    case UI_ICON_ENDCLOSEDLINE:
        r->endClosedLine();
        break;
    case UI_ICON_ENDLINE:
        r->endLine();
        break;
    case UI_ICON_ENDPOINT:
        r->endPoints();
        break;
    case UI_ICON_ENDPOLYGON:
    case UI_ICON_PCLOS:
        r->endPolygon();
        break;
    case UI_ICON_MOVE:
        r->move2(a[0], a[1]);
        break;
    case UI_ICON_PMV:
        c.outlineStart = i;
        r->beginPolygon(0);
        r->getVertexSink()->vertex2f(a[0], a[1]);
        break;
    case UI_ICON_PDR:
    case UI_ICON_VERTEX:
        r->getVertexSink()->vertex2f(a[0], a[1]);
        break;
    default:
        break;
    }
}

void UI_IconDraw::draw(RE_OGLRender *r, uint32_t state)
{
    if (!r)
        return;
    const int enabled = (state & 0x1) ? 1 : 0;
    std::vector<Segment> &segments = mySegments[enabled];
    if (segments.empty() && !myCommands.empty())
    {
        Compile c{r, state, &segments};
        // Commands before the first colour draw in the colour the render
        // has when the icon is drawn: they form a leading segment without
        // a colour of its own (index -2).
        Segment lead;
        lead.colorIndex = -2;
        lead.list = r->newList();
        segments.push_back(lead);
        for (size_t i = 0; i < myCommands.size(); i++)
            run(c, i);
        if (r->isCompiling())
            r->endList();
    }
    const UT_Color &bg = UI_Looks::getColor(UI_BACKGROUND_COLOR);
    for (const Segment &s : segments)
    {
        if (s.colorIndex >= 1)
            r->setColorIndex(s.colorIndex);
        else if (s.colorIndex == -1)
        {
            if (enabled)
                r->setColor(s.color, 1.0f);
            else
            {
                float c[3], b[3];
                s.color.getRGB(&c[0], &c[1], &c[2]);
                bg.getRGB(&b[0], &b[1], &b[2]);
                r->setColorRGB(c[0] + 0.7f * (b[0] - c[0]),
                               c[1] + 0.7f * (b[1] - c[1]),
                               c[2] + 0.7f * (b[2] - c[2]), 1.0f);
            }
        }
        r->callList(s.list);
    }
}
