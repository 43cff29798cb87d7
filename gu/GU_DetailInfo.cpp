// The plain-text summary of a detail that the geometry information view
// shows, and the estimate of the memory the detail uses.
#include "gu/GU_Detail.h"

#include "geo/GEO_Curve.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "math/UT_BoundingBox.h"

#include <iomanip>
#include <ostream>

namespace {

// Turns a detail into a text report and a rough byte count, both built on a tally of its
// primitives by type. The report method writes the tally, the selection, groups, bounds and
// attributes to a stream in a fixed order, and the estimator weights the same tally with
// per-element byte costs. Each of the two makes its own pass over the primitives, so a report
// walks them twice: once for the counts and once for its closing memory line. Nothing is cached
// between calls, and the detail is only read.
const char *const theRule = "____________________________________";

// Primitive counts of one pass over the detail.
struct InfoCounts {
    // Sum of the primitives' own vertex counts, so a point shared by two polygons counts twice
    // here: two quads joined along an edge give 8 vertices on 6 points.
    unsigned vertices = 0;
    int polys = 0, nurbCurves = 0, nurbCurvesRational = 0, bezCurves = 0, bezCurvesRational = 0;
    int meshes = 0, nurbSurfs = 0, nurbSurfsRational = 0, bezSurfs = 0, bezSurfsRational = 0;
    int circles = 0, spheres = 0, tubes = 0, particles = 0, particlesVirtual = 0;
    int metaballs = 0, metaSquads = 0, triFans = 0, triStrips = 0;
    int profiles = 0, visibleProfiles = 0;
};

// Tallies the primitives by type id in a single walk. A type without a case still adds its
// vertices, so the vertex total can exceed what the listed types account for.
InfoCounts
infoCount(const GU_Detail &d)
{
    InfoCounts c;
    // The test comes before the decrement, so the unsigned index runs from count - 1 down to 0 and
    // an empty detail never enters the loop.
    for (unsigned i = d.numPrimitives(); i-- > 0;) {
        const GEO_Primitive *p = d.primitive(i);
        c.vertices += unsigned(p->getVertexCount());
        unsigned t = p->getTypeId();
        // Stays 0 for primitives that are neither curve nor spline surface. It is added straight
        // to the rational counters, which therefore rely on isRational giving 0 or 1.
        int rational = 0;
        if (auto *curve = dynamic_cast<const GEO_Curve *>(p))
            rational = curve->isRational();
        // Kept beyond the rational test because the trim curves are read through it after the
        // switch.
        auto *surf = dynamic_cast<const GEO_SplineSurface *>(p);
        if (surf)
            rational = surf->isRational();
        switch (t) {
        case GEOPRIMPOLY: c.polys++; break;
        case GEOPRIMNURBCURVE: c.nurbCurves++; c.nurbCurvesRational += rational; break;
        case GEOPRIMBEZCURVE: c.bezCurves++; c.bezCurvesRational += rational; break;
        case GEOPRIMMESH: c.meshes++; break;
        case GEOPRIMNURBSURF: c.nurbSurfs++; c.nurbSurfsRational += rational; break;
        case GEOPRIMBEZSURF: c.bezSurfs++; c.bezSurfsRational += rational; break;
        case GEOPRIMCIRCLE: c.circles++; break;
        case GEOPRIMSPHERE: c.spheres++; break;
        case GEOPRIMTUBE: c.tubes++; break;
        // A particle system keeps no mark of being virtual (its render
        // settings hold only the two file flags), so none counts as one.
        case GEOPRIMPART: c.particles++; break;
        case GEOPRIMMETABALL: c.metaballs++; break;
        case GEOPRIMMETASQUAD: c.metaSquads++; break;
        case GEOPRIMTRIFAN: c.triFans++; break;
        case GEOPRIMTRISTRIP: c.triStrips++; break;
        default: break;
        }
        // Every trim curve of a surface counts as visible: the trim
        // container keeps no visibility of its own.
        if (surf && (t & GEOPRIMSPLINESURFS) && surf->getProfiles()) {
            // Adds the number of trim curves, not of trimmed surfaces: two surfaces with three
            // curves each give 6 profiles.
            int n = int(surf->getProfiles()->numProfileCurves());
            c.profiles += n;
            c.visibleProfiles += n;
        }
    }
    return c;
}

// The number of attributes of a dictionary without the internal ones, and
// the byte size of all of them, internal ones included: those take memory
// like any other.
int
infoAttribCount(const GB_AttributeDict &dict, int *bytes)
{
    int n = 0, size = 0;
    for (GB_Attribute *a = dict.head(); a; a = static_cast<GB_Attribute *>(a->next())) {
        if (a->getType() != GB_ATTRIB_INTERNAL)
            n++;
        size += a->getSize();
    }
    // A null pointer means the caller wants the count alone. Otherwise the total is overwritten,
    // not added to, and an empty dictionary stores 0.
    if (bytes)
        *bytes = size;
    return n;
}

// Estimates membership as one bit per element for each group, internal groups included, plus 32
// bytes per entry of an ordered group. Three unordered groups over 1000 elements give 1000 * 3 / 8
// = 375 bytes.
unsigned
infoGroupBytes(const GB_GroupList &groups, unsigned elements)
{
    unsigned bytes = 0, count = 0;
    for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g)) {
        count++;
        if (g->isOrdered())
            bytes += 32u * unsigned(g->entryList()->entries());
    }
    // The product is divided once at the end, so bits are rounded down over all the groups
    // together and not group by group.
    return bytes + elements * count / 8u;
}

// Writes a heading with the number of groups that aren't internal, then one line per such group,
// and writes nothing when there are none. The heading gives the full number even when the list
// below it is cut.
void
infoGroupLines(std::ostream &os, const GB_GroupList &groups, const char *title,
               const char *what, const char *more)
{
    int visible = groups.numNonInternal();
    if (!visible)
        return;
    os << visible << title;
    int listed = 0;
    for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g)) {
        // Skipped before the counter moves, so internal groups use up none of the sixteen lines.
        if (g->isInternal())
            continue;
        // Groups with sub-entries are counted from their entry list, the others by asking the
        // group list for their members.
        int n = g->hasSubEntries() ? g->entryList()->entries() : groups.entries(*g);
        os << std::setw(6) << n << what << g->getName();
        if (g->isOrdered())
            os << " (ordered)";
        os << "\n";
        // The list is cut after sixteen lines, marked whether or not more
        // groups follow.
        if (++listed == 16) {
            os << more << "\n";
            break;
        }
    }
}

// Writes one line of name[components] items, or nothing at all if the dictionary has only internal
// attributes.
void
infoAttribLine(std::ostream &os, const GB_AttributeDict &dict, const char *title)
{
    int n = infoAttribCount(dict, nullptr);
    if (!n)
        return;
    os << std::setw(6) << n << title;
    const char *sep = "";
    for (GB_Attribute *a = dict.head(); a; a = static_cast<GB_Attribute *>(a->next())) {
        if (a->getType() == GB_ATTRIB_INTERNAL)
            continue;
        // Types not handled below show as [1]. Floats and ints take four bytes a component, so a
        // 12-byte float attribute prints as [3].
        int comps = 1;
        if (a->getType() == GB_ATTRIB_FLOAT || a->getType() == GB_ATTRIB_INT)
            comps = a->getSize() / 4;
        else if (a->getType() == GB_ATTRIB_VECTOR)
            comps = 3;
        os << sep << a->getName() << "[" << comps << "]";
        sep = ", ";
    }
    os << "\n" << std::endl;
}

// The group of undrawn primitives while it is still one of the detail's
// primitive groups: a group destroyed since it was set is not read.
const GB_Group *
infoNotDisplayed(const GU_Detail &d)
{
    // This pointer may be stale, so it is only compared by address. The group returned is the one
    // found in the live list, and a null pointer skips the search.
    const GB_Group *want = d.notDisplayedGroup();
    for (GB_Group *g = want ? d.primitiveGroups().head() : nullptr; g;
         g = GB_GroupList::following(g))
        if (g == want)
            return g;
    return nullptr;
}

} // namespace

// Estimates bytes from fixed costs per element plus groups and attributes. A bare cube of 8 points
// and 6 quads gives 312 + 36 * 8 + 16 * 24 + 56 * 6 = 1320.
int
GU_Detail::getMemoryUsage() const
{
    InfoCounts c = infoCount(*this);
    unsigned P = numPoints(), R = numPrimitives(), V = c.vertices;
    // The ull factors make the sum 64-bit; 32-bit products could wrap on large details before the
    // limit at the end is applied.
    unsigned long long bytes = 312ull + 36ull * P + 16ull * V +
                               80ull * unsigned(c.nurbCurves + c.bezCurves) + 56ull * unsigned(c.polys) +
                               280ull * unsigned(c.metaballs) + 76ull * unsigned(c.circles + c.spheres) +
                               100ull * unsigned(c.nurbSurfs + c.bezSurfs) + 52ull * unsigned(c.meshes) +
                               388ull * unsigned(c.metaSquads) + 84ull * unsigned(c.tubes) +
                               68ull * unsigned(c.particles);
    bytes += infoGroupBytes(pointGroups(), P);
    bytes += infoGroupBytes(primitiveGroups(), R);
    // Reused for the four dictionaries, which works because every call overwrites it.
    int size = 0;
    if (infoAttribCount(pointAttribs(), &size))
        bytes += 1ull * P * unsigned(size);
    if (infoAttribCount(vertexAttribs(), &size))
        bytes += 1ull * V * unsigned(size);
    if (infoAttribCount(primitiveAttribs(), &size))
        bytes += 1ull * R * unsigned(size);
    // Detail attributes exist once, so their size isn't multiplied by an element count.
    infoAttribCount(attribs(), &size);
    bytes += unsigned(size);
    // Limits the result to the largest int, so a huge detail reports that and not a negative
    // number.
    return bytes > 0x7fffffffull ? 0x7fffffff : int(bytes);
}

// Writes the report section by section, leaving out kinds with a zero count, and returns 0, or -1
// if the stream has failed.
int
GU_Detail::printInfo(std::ostream &os) const
{
    InfoCounts c = infoCount(*this);
    // The width applies only to the next value written, so it has to be set again for every
    // number.
    os << std::setw(6) << numPoints() << " Points\n";
    os << std::setw(6) << numPrimitives() << " Primitives\n";
    os << std::setw(6) << c.vertices << " Vertices\n";
    if (c.polys)
        os << std::setw(6) << c.polys << " Polygons\n";
    if (c.nurbCurves)
        os << std::setw(6) << c.nurbCurves << " NURBS Curves (" << c.nurbCurvesRational
           << " rational)\n";
    if (c.bezCurves)
        os << std::setw(6) << c.bezCurves << " Bezier Curves (" << c.bezCurvesRational
           << " rational)\n";
    if (c.meshes)
        os << std::setw(6) << c.meshes << " Meshes\n";
    if (c.nurbSurfs)
        os << std::setw(6) << c.nurbSurfs << " NURBS Surfaces (" << c.nurbSurfsRational
           << " rational)\n";
    if (c.bezSurfs)
        os << std::setw(6) << c.bezSurfs << " Bezier Surfaces (" << c.bezSurfsRational
           << " rational)\n";
    if (c.particles) {
        os << std::setw(6) << c.particles;
        if (c.particlesVirtual)
            os << " Particle Systems (" << c.particlesVirtual << " virtual)\n";
        else
            os << " Particle Systems \n";
    }
    // Kinds that need only a count and a label; the array order is the order of the lines.
    const struct {
        int count;
        const char *text;
    } plain[] = {{c.circles, " Circles\n"},     {c.spheres, " Spheres\n"},
                 {c.tubes, " Tubes\n"},         {c.metaballs, " Metaballs\n"},
                 {c.metaSquads, " Meta Superquadrics\n"},
                 {c.triStrips, " Triangle Strips\n"}, {c.triFans, " Triangle Fans\n"}};
    for (const auto &p : plain)
        if (p.count)
            os << std::setw(6) << p.count << p.text;
    if (c.profiles) {
        if (c.visibleProfiles == c.profiles)
            os << std::setw(6) << c.profiles << " Profiles, all visible\n";
        else
            os << std::setw(6) << c.profiles << " Profiles, " << c.visibleProfiles
               << " visible\n";
    }
    if (selection() && selection()->entries())
        os << "\n" << std::setw(6) << selection()->entries() << " Items Selected\n";
    if (const GB_Group *hidden = infoNotDisplayed(*this))
        os << "\n"
           << std::setw(6) << unsigned(primitiveGroups().entries(*hidden))
           << " primitives not displayed\n";

    // Tested here so that the rule isn't drawn above an empty section; the helper drops a heading
    // whose own list is empty.
    if (pointGroups().numNonInternal() || primitiveGroups().numNonInternal()) {
        os << theRule << std::endl;
        infoGroupLines(os, pointGroups(), " Point Groups:\n", " points in ", "   ...");
        infoGroupLines(os, primitiveGroups(), " Primitive Groups:\n", " primitives in ", "...");
    }
    os << theRule << std::endl;

    UT_BoundingBox box;
    getBBox(&box, nullptr);
    float sx = box.xmax - box.xmin, sy = box.ymax - box.ymin, sz = box.zmax - box.zmin;
    float cx = (box.xmin + box.xmax) * 0.5f, cy = (box.ymin + box.ymax) * 0.5f,
          cz = (box.zmin + box.zmax) * 0.5f;
    os << "  Size: " << sx << ",  " << sy << ",  " << sz << std::endl;
    os << "Center: " << cx << ",  " << cy << ",  " << cz << std::endl;
    // The corners are rebuilt from centre and half size, maximum first and minimum on the second
    // line. For x from 1 to 5, size 4 and centre 3 print 5 above 1.
    os << "Bounds: " << cx + sx * 0.5f << ",  " << cy + sy * 0.5f << ",  " << cz + sz * 0.5f
       << "\n        " << cx - sx * 0.5f << ",  " << cy - sy * 0.5f << ",  " << cz - sz * 0.5f
       << std::endl;

    // Internal attributes don't open this section, matching the lines below, which leave them out.
    if (infoAttribCount(pointAttribs(), nullptr) || infoAttribCount(vertexAttribs(), nullptr) ||
        infoAttribCount(primitiveAttribs(), nullptr) || infoAttribCount(attribs(), nullptr)) {
        os << theRule << std::endl;
        infoAttribLine(os, pointAttribs(), " Point Attributes: ");
        infoAttribLine(os, vertexAttribs(), " Vertex Attributes: ");
        infoAttribLine(os, primitiveAttribs(), " Primitive Attributes: ");
        infoAttribLine(os, attribs(), " Detail Attributes: ");
    }
    // Whole kilobytes plus one, so the figure is never 0: 1320 bytes print as 2 Kb, and exactly
    // 2048 as 3 Kb.
    os << theRule << "\nApproximate Memory Usage:  " << getMemoryUsage() / 1024 + 1 << " Kb"
       << std::endl;
    os << theRule;
    // Stream errors persist, so a failure in any earlier write, or one already set before the
    // call, shows up here.
    return os.fail() || os.bad() ? -1 : 0;
}
