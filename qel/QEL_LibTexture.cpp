// The texture group: colour lookups in image maps (a point, four corners,
// a parallelogram), bump slopes, depths and percentage-closer shadows in
// depth maps. Every op names its map by its first argument; the map's
// handle belongs to the call site from its code hook's binding to its
// release, and every evaluation switches it to the map the argument names
// now. Map names reach the texture cache only through its lookups.
#include "qel/QEL_Texture.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_SlotTable.h"
#include "qel/QEL_State.h"

#include "cmd/CMD_Manager.h"
#include "img/IMG_TextureCache.h"
#include "io/VFS_Open.h"
#include "math/UT_FilterKernel.h"
#include "op/OP_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace qellib;

namespace qeltex {

// A call site's handle and the data access its map opens with.
struct MapSite {
    IMG_TextureMap map;
    VFS_Access access;
};

// The process-wide table of the call sites' handles.
QEL_SlotTable<MapSite> &maps()
{
    static QEL_SlotTable<MapSite> t;
    return t;
}

// Points the site's access at the one its map opens with now and tells
// whether it changed. A map name is content of the program and of the
// cook that runs it: a program read from a synth's files, or run by a
// synth's cook, reads only the synth's files. No copy is made while the
// access stays the same.
bool updateSiteAccess(MapSite &site, const QEL_Instance &inst)
{
    static const VFS_Access theTrusted = VFS_Access::trusted();
    const QEL_CompiledCode *code = inst.getCompiled();
    const QEL_Code *program = code ? code->getProgram() : nullptr;
    const OP_Context *cook = inst.getCookContext();
    const VFS_Access *want = program ? &program->getReadAccess() : &theTrusted;
    if (want->trust != VFS_Trust::SYNTH && cook) {
        if (cook->access) {
            want = cook->access;
        } else if (CMD_Manager *mgr = CMDgetManager(); mgr && mgr->isSynthMode()) {
            // The commands' access, compared before it is copied.
            if (site.access.trust == VFS_Trust::SYNTH &&
                site.access.scratchDir == mgr->getSynthScratchDir())
                return false;
            site.access = mgr->getDataAccess();
            return true;
        } else {
            want = &theTrusted;
        }
    }
    if (site.access == *want)
        return false;
    site.access = *want;
    return true;
}

// Depths outside the map.
constexpr float kOutside = 1000000.0f;

// The map argument's cell of the current instruction (null when the
// instruction has no such argument).
QEL_Cell *mapCell(QEL_Instance &inst, int arg)
{
    if (!inst.current || arg < 1 || arg > (int)inst.current->count)
        return nullptr;
    return &inst.current[arg];
}

MapSite *slotSite(const QEL_Cell &cell)
{
    return cell.flags & QEL_CELL_STATE ? maps().get(cell.count) : nullptr;
}

IMG_TextureMap *slotMap(const QEL_Cell &cell)
{
    MapSite *site = slotSite(cell);
    return site ? &site->map : nullptr;
}

// The string value of an argument cell (null when it is not a string).
const char *cellString(QEL_Instance &inst, const QEL_Cell &cell)
{
    const QEL_DataSegment *seg = inst.getData();
    if (!seg || !seg->namesValue(cell) || seg->getType(cell.value) != QEL_TYPE_STRING)
        return nullptr;
    return static_cast<const char *>(seg->getValue(cell.value));
}

// The float value of a float or integer cell; false for other types.
bool cellNumber(QEL_Instance &inst, const QEL_Cell &cell, float &out)
{
    const QEL_DataSegment *seg = inst.getData();
    if (!seg || !seg->namesValue(cell))
        return false;
    const void *v = seg->getValue(cell.value);
    if (!v)
        return false;
    switch (seg->getType(cell.value)) {
    case QEL_TYPE_FLOAT: out = *static_cast<const float *>(v); return true;
    case QEL_TYPE_INT: out = (float)*static_cast<const int32_t *>(v); return true;
    default: return false;
    }
}

} // namespace qeltex

using namespace qeltex;

int QELtextureWrapMode(const char *name)
{
    static const struct {
        const char *name;
        int mode;
    } rows[] = {{"repeat", 0}, {"periodic", 0}, {"clamp", 1}, {"edge", 1},
                {"streak", 1}, {"black", 2},    {"color", 2}, {"decal", 2}};
    if (name)
        for (const auto &r : rows)
            if (!std::strcmp(name, r.name))
                return r.mode;
    return -1;
}

void QELparseTextureOptions(QEL_Instance &inst, QEL_TextureOptions &o)
{
    if (!inst.current || !inst.current->op || !inst.getData())
        return;
    const int first = -inst.current->op->getArgCount();
    const int argc = inst.current->count;
    if (first <= 0 || first > argc)
        return;
    const QEL_DataSegment *seg = inst.getData();
    auto wrap = [](const char *name, int &mode) {
        const int m = QELtextureWrapMode(name);
        if (m >= 0)
            mode = m;
    };
    for (int k = first; k <= argc;) {
        const char *key = cellString(inst, inst.current[k]);
        if (!key) {
            k++;
            continue;
        }
        if (k + 1 > argc)
            break;
        const QEL_Cell &vc = inst.current[k + 1];
        k += 2;
        // A value cell that names no value leaves the option as it was.
        if (!seg->namesValue(vc))
            continue;
        const int type = seg->getType(vc.value);
        const void *v = seg->getValue(vc.value);
        const char *text = type == QEL_TYPE_STRING ? static_cast<const char *>(v) : nullptr;
        float number = 0;
        const bool isNumber = cellNumber(inst, vc, number);
        auto is = [&](std::initializer_list<const char *> names) {
            for (const char *n : names)
                if (!std::strcmp(key, n))
                    return true;
            return false;
        };
        if (is({"wrap", "mode"})) {
            if (text) {
                wrap(text, o.uWrap);
                wrap(text, o.vWrap);
            }
        } else if (is({"uwrap", "swrap", "smode"})) {
            if (text)
                wrap(text, o.uWrap);
        } else if (is({"vwrap", "twrap", "tmode"})) {
            if (text)
                wrap(text, o.vWrap);
        } else if (is({"border"})) {
            if (v && type == QEL_TYPE_VECTOR4) {
                std::memcpy(o.border, v, sizeof(o.border));
            } else if (v && type == QEL_TYPE_VECTOR) {
                std::memcpy(o.border, v, 3 * sizeof(float));
                o.border[3] = 1.0f;
            } else if (isNumber) {
                std::fill(o.border, o.border + 4, number);
            }
        } else if (is({"filter"})) {
            if (text)
                o.xFilter = o.yFilter = UTgetFilterType(text);
        } else if (is({"xfilter", "ufilter", "sfilter"})) {
            if (text)
                o.xFilter = UTgetFilterType(text);
        } else if (is({"yfilter", "vfilter", "tfilter"})) {
            if (text)
                o.yFilter = UTgetFilterType(text);
        } else if (is({"width"})) {
            if (isNumber)
                o.xWidth = o.yWidth = number;
        } else if (is({"swidth", "xwidth", "uwidth"})) {
            if (isNumber)
                o.xWidth = number;
        } else if (is({"twidth", "ywidth", "vwidth"})) {
            if (isNumber)
                o.yWidth = number;
        }
    }
}

IMG_TextureMap *QELbindTextureMap(QEL_Instance &inst, int arg)
{
    QEL_Cell *cell = mapCell(inst, arg);
    if (!cell)
        return nullptr;
    if (cell->flags & QEL_CELL_STATE)
        return slotMap(*cell);
    // Past the slots a cell can record the call site has no handle and its
    // lookups answer black.
    const int slot = maps().place(std::make_unique<MapSite>());
    if (slot < 0)
        return nullptr;
    cell->count = (uint16_t)slot;
    cell->flags |= QEL_CELL_STATE;
    MapSite *site = maps().get((size_t)slot);
    IMG_TextureMap *map = &site->map;
    updateSiteAccess(*site, inst);
    map->setMap(site->access, cellString(inst, *cell));
    QEL_TextureOptions o;
    QELparseTextureOptions(inst, o);
    map->setWrap(o.uWrap, o.vWrap, o.border);
    map->setXFilter(o.xFilter);
    map->setYFilter(o.yFilter);
    map->setFilterWidth(o.xWidth, o.yWidth);
    return map;
}

void QELsetMapFiltering(QEL_Instance &inst, int interpolate, int alpha, int arg)
{
    if (IMG_TextureMap *map = QELbindTextureMap(inst, arg))
        map->setFiltering(!interpolate, alpha);
}

void QELsetMapBumpChannel(QEL_Instance &inst, int raw, int channel, int arg)
{
    if (IMG_TextureMap *map = QELbindTextureMap(inst, arg))
        map->setBumpFiltering(raw, channel);
}

void QELreleaseTextureMap(QEL_Instance &inst, int arg)
{
    QEL_Cell *cell = mapCell(inst, arg);
    if (!cell || !(cell->flags & QEL_CELL_STATE))
        return;
    cell->flags &= (uint16_t)~QEL_CELL_STATE;
    maps().release(cell->count);
}

IMG_TextureMap *QELrefreshTextureMap(QEL_Instance &inst, int arg)
{
    QEL_Cell *cell = mapCell(inst, arg);
    MapSite *site = cell ? slotSite(*cell) : nullptr;
    if (!site)
        return nullptr;
    IMG_TextureMap *map = &site->map;
    const char *want = cellString(inst, *cell);
    const char *have = map->getMapName();
    const bool moved = updateSiteAccess(*site, inst);
    if (!have || !*have || (want && std::strcmp(want, have))) {
        map->setMap(site->access, want);
        map->setFiltering(1, 1);
    } else if (moved) {
        // The same name for content of another trust (a program bound
        // outside a cook and run by a synth's) opens with that trust; the
        // lookups chosen at binding stay.
        map->setMap(site->access, have);
    }
    return map;
}

int QELtextureMapCount() { return maps().live(); }

namespace qeltex {

// The shadow lookups' jitter: a linear congruential sequence shared by
// every lookup, as floats in [0, 1).
float jitter()
{
    uint32_t &state = QELstate().shadowJitter;
    state = state * 1664525u + 1013904223u;
    const uint32_t bits = (state & 0x7FFFFFu) | 0x3F800000u;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

} // namespace qeltex

float QELshadowFraction(IMG_TextureMap *map, const float p[3], float blurU, float blurV,
                        float stepU, float stepV, float bias, int n)
{
    if (n <= 0 || !map || !(p[0] >= -blurU && p[0] <= 1.0f + blurU) ||
        !(p[1] >= -blurV && p[1] <= 1.0f + blurV))
        return 1.0f;
    // The shadow op never asks for more than 8 a side; a caller's larger n
    // is held there, so one lookup is at most 64 depth reads.
    n = std::min(n, 8);
    int lit = n * n;
    const float reference = p[2] - bias;
    float u = p[0] - blurU / 2;
    for (int c = 0; c < n; c++) {
        float v = p[1] - blurV / 2;
        for (int r = 0; r < n; r++) {
            const float su = u + jitter() * stepU;
            if (su > 0.0f && su < 1.0f) {
                const float sv = v + jitter() * stepV;
                if (sv > 0.0f && sv < 1.0f) {
                    const float d = map->lookupDepth(su, sv, kOutside);
                    if (d < reference - jitter() * bias)
                        lit--;
                }
            }
            v += stepV;
        }
        u += stepU;
    }
    return (float)lit / (float)(n * n);
}

int QELshadowSamples(int pixels, float quality)
{
    const double q = std::trunc((double)pixels * (double)quality);
    if (!(q >= 4.0))
        return 1;
    if (q > 63.0)
        return 8;
    return (int)std::lround(std::sqrt(q));
}

namespace qeltex {

// The result (argument 2) of a one-result op: once when it is uniform or
// the run has one element; once and copied when every argument the op
// reads per element is uniform; else per active element. f(i) computes
// element i's value from each argument's own stride.
template <class R, class F> void oneResult(QEL_Instance &inst, QEL_Mask &m, int firstIn,
                                           int lastIn, F f)
{
    R *r = static_cast<R *>(inst.value(2));
    if (m.inactive >= m.n)
        return;
    if (!inst.isVarying(2) || m.n < 2) {
        r[0] = f(0);
        return;
    }
    bool anyVarying = false;
    for (int k = firstIn; k <= lastIn; k++)
        anyVarying = anyVarying || inst.isVarying(k);
    if (!anyVarying) {
        const R v = f(0);
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = v;
        return;
    }
    for (int i = 0; i < m.n; i++)
        if (!m.bytes[i])
            r[i] = f(i);
}

// A colour result: all four components, or red, green and blue.
template <class R> R colour(const float rgba[4])
{
    R out;
    std::memcpy(&out, rgba, sizeof(R));
    return out;
}

const float kBlack[4] = {0, 0, 0, 0};

// Point lookups at (u, v) as two floats or as a vector.
template <class R, bool UV> int pointLookup(QEL_Instance &inst, QEL_Mask &m)
{
    IMG_TextureMap *map = QELrefreshTextureMap(inst, 1);
    const int last = UV ? 3 : 4;
    oneResult<R>(inst, m, 3, last, [&](int i) {
        float rgba[4] = {0, 0, 0, 0};
        const float u = UV ? argAt<F3>(inst, 3, i).v[0] : argAt<float>(inst, 3, i);
        const float v = UV ? argAt<F3>(inst, 3, i).v[1] : argAt<float>(inst, 4, i);
        if (map)
            map->lookup(map, map->getEntry(), u, v, rgba);
        return colour<R>(map ? rgba : kBlack);
    });
    return inst.current->count + 1;
}

enum Corners { kFloatCorners, kParallelogram, kVectorCorners };

// The largest sample count per side of a filtered lookup. Every form is
// held to 1 .. 16, the float corners' own count too: a program's count is
// untrusted, and 100000 a side would be 10^10 samples for one lookup.
constexpr int kMaxSamples = 16;

template <class R, int Form> int areaLookup(QEL_Instance &inst, QEL_Mask &m)
{
    IMG_TextureMap *map = QELrefreshTextureMap(inst, 1);
    // Arguments after the result: 8 floats and a count, three vectors and
    // a count, or four vectors.
    const int last = Form == kFloatCorners ? 11 : 6;
    oneResult<R>(inst, m, 3, last, [&](int i) {
        float us[4], vs[4];
        int samples;
        if (Form == kFloatCorners) {
            for (int c = 0; c < 4; c++) {
                us[c] = argAt<float>(inst, 3 + 2 * c, i);
                vs[c] = argAt<float>(inst, 4 + 2 * c, i);
            }
            samples = argAt<int32_t>(inst, 11, i);
        } else if (Form == kParallelogram) {
            const F3 &o = argAt<F3>(inst, 3, i), &e1 = argAt<F3>(inst, 4, i),
                     &e2 = argAt<F3>(inst, 5, i);
            us[0] = o.v[0], vs[0] = o.v[1];
            us[1] = o.v[0] + e1.v[0], vs[1] = o.v[1] + e1.v[1];
            us[2] = us[1] + e2.v[0], vs[2] = vs[1] + e2.v[1];
            us[3] = o.v[0] + e2.v[0], vs[3] = o.v[1] + e2.v[1];
            samples = std::min(argAt<int32_t>(inst, 6, i), m.sampleLimit);
        } else {
            for (int c = 0; c < 4; c++) {
                const F3 &p = argAt<F3>(inst, 3 + c, i);
                us[c] = p.v[0], vs[c] = p.v[1];
            }
            // These forms have no count of their own: the run's limit.
            samples = m.sampleLimit;
        }
        samples = std::max(1, std::min(samples, kMaxSamples));
        float rgba[4] = {0, 0, 0, 0};
        if (map)
            map->areaLookup(map, map->getEntry(), us, vs, samples, rgba);
        return colour<R>(map ? rgba : kBlack);
    });
    return inst.current->count + 1;
}

// Bump slopes into the result and the argument after it: once, copied,
// or per element like the one-result ops.
template <bool UV> int bumpLookup(QEL_Instance &inst, QEL_Mask &m)
{
    IMG_TextureMap *map = QELrefreshTextureMap(inst, 1);
    const int last = UV ? 4 : 5;
    auto at = [&](int i, float &ds, float &dt) {
        const float u = UV ? argAt<F3>(inst, 4, i).v[0] : argAt<float>(inst, 4, i);
        const float v = UV ? argAt<F3>(inst, 4, i).v[1] : argAt<float>(inst, 5, i);
        ds = dt = 0;
        if (map)
            map->bumpLookup(map, map->getEntry(), u, v, &ds, &dt, map->getBumpChannel());
    };
    float *r1 = static_cast<float *>(inst.value(2));
    float *r2 = static_cast<float *>(inst.value(3));
    if (m.inactive >= m.n)
        return inst.current->count + 1;
    const bool v1 = inst.isVarying(2) && m.n > 1, v2 = inst.isVarying(3) && m.n > 1;
    bool anyVarying = false;
    for (int k = 4; k <= last; k++)
        anyVarying = anyVarying || inst.isVarying(k);
    if ((!v1 && !v2) || !anyVarying) {
        float ds, dt;
        at(0, ds, dt);
        for (int i = 0; i < (v1 || v2 ? m.n : 1); i++) {
            if ((v1 || v2) && m.bytes[i])
                continue;
            r1[v1 ? i : 0] = ds;
            r2[v2 ? i : 0] = dt;
        }
        return inst.current->count + 1;
    }
    for (int i = 0; i < m.n; i++) {
        if (m.bytes[i])
            continue;
        float ds, dt;
        at(i, ds, dt);
        r1[v1 ? i : 0] = ds;
        r2[v2 ? i : 0] = dt;
    }
    return inst.current->count + 1;
}

template <bool UV> int depthLookup(QEL_Instance &inst, QEL_Mask &m)
{
    IMG_TextureMap *map = QELrefreshTextureMap(inst, 1);
    oneResult<float>(inst, m, 3, UV ? 3 : 4, [&](int i) {
        const float u = UV ? argAt<F3>(inst, 3, i).v[0] : argAt<float>(inst, 3, i);
        const float v = UV ? argAt<F3>(inst, 3, i).v[1] : argAt<float>(inst, 4, i);
        return map ? map->lookupDepth(u, v, kOutside) : kOutside;
    });
    return inst.current->count + 1;
}

// Shadow of P (x, y in the map, z the depth): the blur is a percentage of
// the map; the sample count follows from the pixels the blur covers and
// the quality. Both are computed once when blur and quality are uniform.
int shadowLookup(QEL_Instance &inst, QEL_Mask &m)
{
    IMG_TextureMap *map = QELrefreshTextureMap(inst, 1);
    // The map's size is known once it is read: read it before counting the
    // pixels the blur covers.
    if (map && m.inactive < m.n)
        map->getDepthImage();
    const bool perElement = inst.isVarying(4) || inst.isVarying(6);
    struct Setup {
        float b, step;
        int n;
    };
    auto setup = [&](int i) {
        Setup s;
        s.b = argAt<float>(inst, 4, i) * 0.01f;
        const int pixels = map ? map->getTexelCount(s.b, s.b) : 1;
        s.n = QELshadowSamples(pixels, argAt<float>(inst, 6, i));
        s.step = s.b / (float)s.n;
        return s;
    };
    const Setup once = setup(0);
    oneResult<float>(inst, m, 3, 6, [&](int i) {
        const Setup s = perElement ? setup(i) : once;
        const F3 &p = argAt<F3>(inst, 3, i);
        return QELshadowFraction(map, p.v, s.b, s.b, s.step, s.step, argAt<float>(inst, 5, i),
                                 s.n);
    });
    return inst.current->count + 1;
}

const int *resultList(QEL_Op &)
{
    static const int list[] = {1, QEL_REFLIST_END};
    return list;
}
const int *bumpList(QEL_Op &)
{
    static const int list[] = {1, 2, QEL_REFLIST_END};
    return list;
}

// Code hooks: bind and prepare the handle (0) or release it (1).
template <int Interpolate, int Alpha> void colourHook(QEL_Instance &inst, int release)
{
    if (release)
        QELreleaseTextureMap(inst, 1);
    else
        QELsetMapFiltering(inst, Interpolate, Alpha, 1);
}
template <int Raw, int Channel> void bumpHook(QEL_Instance &inst, int release)
{
    if (release)
        QELreleaseTextureMap(inst, 1);
    else
        QELsetMapBumpChannel(inst, Raw, Channel, 1);
}
void bindHook(QEL_Instance &inst, int release)
{
    if (release)
        QELreleaseTextureMap(inst, 1);
    else
        QELbindTextureMap(inst, 1);
}

// Registers a map op: its evaluation serves every slot; an op with option
// pairs takes a negative count (the index of the first option cell).
void mapOp(QEL_Context &ctx, const char *text, QEL_EvalFn fn, QEL_CodeHook hook, bool options,
           QEL_OpInitFn init = resultList)
{
    const char *at = std::strchr(text, '@');
    const int letters = at ? (int)std::strlen(at + 1) : 0;
    QEL_Op *op = new QEL_Op(ctx, options ? -(letters + 1) : letters, text, fn, fn, fn, init,
                            hook, 0, QEL_OPT_ORDINARY);
    if (options) {
        op->setMinArgs(letters);
        op->setOptionPairs(true);
    }
}

template <int Interpolate> void colourOps(QEL_Context &ctx, const char *name)
{
    const std::string n = name;
    auto add = [&](const char *sig, QEL_EvalFn fn, bool alpha) {
        mapOp(ctx, (n + sig).c_str(), fn,
              alpha ? colourHook<Interpolate, 1> : colourHook<Interpolate, 0>, true);
    };
    add("@SVFF", pointLookup<F3, false>, false);
    add("@SPFF", pointLookup<F4, false>, true);
    add("@SVV", pointLookup<F3, true>, false);
    add("@SPV", pointLookup<F4, true>, true);
    add("@SVFFFFFFFFI", areaLookup<F3, kFloatCorners>, false);
    add("@SPFFFFFFFFI", areaLookup<F4, kFloatCorners>, true);
    if (Interpolate)
        add("@SVVVVI", areaLookup<F3, kParallelogram>, false);
    add("@SPVVVI", areaLookup<F4, kParallelogram>, true);
    add("@SVVVVV", areaLookup<F3, kVectorCorners>, false);
    add("@SPVVVV", areaLookup<F4, kVectorCorners>, true);
}

template <int Raw, int Channel> void bumpOps(QEL_Context &ctx, const char *name)
{
    const std::string n = name;
    mapOp(ctx, (n + "@SFFFF").c_str(), bumpLookup<false>, bumpHook<Raw, Channel>, false,
          bumpList);
    mapOp(ctx, (n + "@SFFV").c_str(), bumpLookup<true>, bumpHook<Raw, Channel>, false,
          bumpList);
}

} // namespace qeltex

void QELaddTextureOps(QEL_Context &ctx)
{
    colourOps<1>(ctx, "colormap");
    colourOps<0>(ctx, "rawcolormap");
    bumpOps<0, 0>(ctx, "bumpmap");
    bumpOps<0, 1>(ctx, "bumpmapR");
    bumpOps<0, 2>(ctx, "bumpmapG");
    bumpOps<0, 3>(ctx, "bumpmapB");
    bumpOps<0, 4>(ctx, "bumpmapA");
    bumpOps<0, 5>(ctx, "bumpmapL");
    bumpOps<1, 0>(ctx, "rawbumpmap");
    bumpOps<1, 1>(ctx, "rawbumpmapR");
    bumpOps<1, 2>(ctx, "rawbumpmapG");
    bumpOps<1, 3>(ctx, "rawbumpmapB");
    bumpOps<1, 4>(ctx, "rawbumpmapA");
    bumpOps<1, 5>(ctx, "rawbumpmapL");
    mapOp(ctx, "depthmap@SFFF", depthLookup<false>, bindHook, false);
    mapOp(ctx, "depthmap@SFV", depthLookup<true>, bindHook, false);
    mapOp(ctx, "shadowmap@SFVFFF", shadowLookup, bindHook, false);
}
