// The built-in functions of the "Cop" QEL context: whether an input is
// connected, an input's colour at a pixel or a coordinate, bump pairs and
// depths stored in an input, an area-filtered colour over the pixel's
// footprint or a given quad, and differences across the current tile. They
// read the image access object of the running program; called outside a
// run they answer as for unconnected inputs.
#include "cop/COP_QELInputs.h"

#include "img/IMG_Raster.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Types.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

int cellsOf(const QEL_Instance &inst) { return 1 + inst.current[0].count; }

int elementOf(const QEL_Instance &inst, int k, int i) { return inst.isVarying(k) ? i : 0; }

float floatArg(const QEL_Instance &inst, int k, int i)
{
    return static_cast<const float *>(inst.value(k))[elementOf(inst, k, i)];
}

int intArg(const QEL_Instance &inst, int k, int i)
{
    return static_cast<const int32_t *>(inst.value(k))[elementOf(inst, k, i)];
}

bool anyVarying(const QEL_Instance &inst, int first, int last)
{
    for (int k = first; k <= last; k++)
        if (inst.isVarying(k))
            return true;
    return false;
}

// The image access object of the run, or one that answers as if nothing
// were connected.
const COP_QELInputs &inputs(const QEL_Instance &inst)
{
    if (const COP_QELInputs *in = dynamic_cast<const COP_QELInputs *>(inst.getRunData()))
        return *in;
    static const COP_QELInputs none;
    return none;
}

const COP_QELLookupOptions *optionsOf(const QEL_Instance &inst)
{
    const QEL_Cell &c = inst.current[1];
    return (c.flags & QEL_CELL_STATE) ? COPqelState().options.get(c.count) : nullptr;
}

// The common pattern: a varying result of a run of several elements gets
// every active element, computed once when no read argument varies;
// otherwise the result's first element is computed once unless every
// element is masked. compute(i, out) fills up to four floats.
template <class F>
int evalCommon(QEL_Instance &inst, QEL_Mask &m, int lastRead, int comps, bool intResult,
               F compute)
{
    const int n = m.n;
    void *res = inst.value(1);
    auto store = [&](int e, const float *v) {
        if (intResult)
            static_cast<int32_t *>(res)[e] = int32_t(v[0]);
        else
            std::memcpy(static_cast<float *>(res) + size_t(e) * comps, v,
                        size_t(comps) * sizeof(float));
    };
    const uint8_t *mb = m.bytes.data();
    float v[4] = {0, 0, 0, 0};
    if (inst.isVarying(1) && n > 1) {
        if (m.inactive >= n)
            return cellsOf(inst);
        if (!anyVarying(inst, 2, lastRead)) {
            compute(0, v);
            for (int i = 0; i < n; i++)
                if (!mb[i])
                    store(i, v);
        } else {
            for (int i = 0; i < n; i++)
                if (!mb[i]) {
                    compute(i, v);
                    store(i, v);
                }
        }
    } else if (m.inactive < n) {
        compute(0, v);
        store(0, v);
    }
    return cellsOf(inst);
}

// Input index of argument k (0 when the op has none), reduced to 0-3.
int inputOf(const QEL_Instance &inst, int k, int i) { return k ? (intArg(inst, k, i) & 3) : 0; }

// isconnected@II
int isConnected(QEL_Instance &inst, QEL_Mask &m)
{
    return evalCommon(inst, m, 2, 1, true, [&](int i, float *out) {
        const int index = intArg(inst, 2, i);
        out[0] = (index >= 0 && index <= 3 && inputs(inst).getInput(index)) ? 1.0f : 0.0f;
    });
}

// cinput: colour by pixel (Pixel) or coordinate, comps 3 or 4, input
// argument inArg (0: input 0).
template <bool Pixel, int Comps, int InArg>
int colorInput(QEL_Instance &inst, QEL_Mask &m)
{
    const COP_QELLookupOptions *o = optionsOf(inst);
    return evalCommon(inst, m, InArg ? InArg : 3, Comps, false, [&](int i, float *out) {
        const int in = inputOf(inst, InArg, i);
        const COP_QELInputs &ins = inputs(inst);
        float c[4];
        if (Pixel)
            ins.getLookups(in).color(intArg(inst, 2, i), intArg(inst, 3, i), c, ins.getInput(in), o);
        else
            ins.getLookups(in).colorUV(floatArg(inst, 2, i), floatArg(inst, 3, i), c,
                                       ins.getInput(in), o);
        const float s = ins.getScale(in);
        for (int k = 0; k < 4; k++)
            out[k] = c[k] * s;
    });
}

// zinput
template <bool Pixel, int InArg>
int depthInput(QEL_Instance &inst, QEL_Mask &m)
{
    return evalCommon(inst, m, InArg ? InArg : 3, 1, false, [&](int i, float *out) {
        const int in = inputOf(inst, InArg, i);
        const COP_QELInputs &ins = inputs(inst);
        out[0] = Pixel ? ins.getLookups(in).depth(intArg(inst, 2, i), intArg(inst, 3, i),
                                                  ins.getInput(in))
                       : ins.getLookups(in).depthUV(floatArg(inst, 2, i), floatArg(inst, 3, i),
                                                    ins.getInput(in));
    });
}

// binput: du and dv are arguments 1 and 2, the position 3 and 4, the input
// 5 when InArg. Several elements: every active one is computed and stored
// into each varying result (a uniform result keeps the last one's value).
template <bool Pixel, int InArg>
int bumpInput(QEL_Instance &inst, QEL_Mask &m)
{
    float *du = static_cast<float *>(inst.value(1));
    float *dv = static_cast<float *>(inst.value(2));
    const int su = inst.isVarying(1) ? 1 : 0, sv = inst.isVarying(2) ? 1 : 0;
    auto compute = [&](int i) {
        const int in = inputOf(inst, InArg, i);
        const COP_QELInputs &ins = inputs(inst);
        float a = 0, b = 0;
        if (Pixel)
            ins.getLookups(in).bump(intArg(inst, 3, i), intArg(inst, 4, i), &a, &b,
                                    ins.getInput(in));
        else
            ins.getLookups(in).bumpUV(floatArg(inst, 3, i), floatArg(inst, 4, i), &a, &b,
                                      ins.getInput(in));
        du[i * su] = a;
        dv[i * sv] = b;
    };
    if (m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[size_t(i)])
                compute(i);
    } else if (m.inactive < m.n) {
        compute(0);
    }
    return cellsOf(inst);
}

const int *bumpRefList(QEL_Op &)
{
    static const int list[] = {1, 0, QEL_REFLIST_END};
    return list;
}

// finput over the pixel's footprint (rows 18 to 21): u, v are arguments 2
// and 3; with Explicit the input and sample count follow.
template <int Comps, bool Explicit>
int footprintInput(QEL_Instance &inst, QEL_Mask &m)
{
    const int n = m.n;
    float *res = static_cast<float *>(inst.value(1));
    if (!inst.isVarying(1) || n <= 1) {
        if (m.inactive < n) {
            const float none[4] = {0, 0, 0, 1};
            std::memcpy(res, none, size_t(Comps) * sizeof(float));
        }
        return cellsOf(inst);
    }
    const COP_QELInputs &ins = inputs(inst);
    COP_QELState &st = COPqelState();
    const size_t cap = size_t(std::max(QELvaryingCapacity(), n));
    for (std::vector<float> &d : st.diff)
        if (d.size() < cap)
            d.assign(cap, 0.0f);
    const bool tiled = ins.getTileWidth() * ins.getTileHeight() == n;
    const float *u = static_cast<const float *>(inst.value(2));
    const float *v = static_cast<const float *>(inst.value(3));
    if (inst.isVarying(2) && tiled) {
        ins.dx(st.diff[0].data(), u, 1);
        ins.dy(st.diff[1].data(), u, 1);
    } else {
        std::fill(st.diff[0].begin(), st.diff[0].begin() + n, 0.0f);
        std::fill(st.diff[1].begin(), st.diff[1].begin() + n, 0.0f);
    }
    if (inst.isVarying(3) && tiled) {
        ins.dx(st.diff[2].data(), v, 1);
        ins.dy(st.diff[3].data(), v, 1);
    } else {
        std::fill(st.diff[2].begin(), st.diff[2].begin() + n, 0.0f);
        std::fill(st.diff[3].begin(), st.diff[3].begin() + n, 0.0f);
    }
    const COP_QELLookupOptions *o = optionsOf(inst);
    // Masked elements are left alone, as by every other lookup: their
    // result may be a variable that a branch not taken there must keep (the
    // differences above still read every element of the tile).
    const uint8_t *mb = m.bytes.data();
    for (int i = 0; i < n; i++) {
        if (mb[i])
            continue;
        const float dux = st.diff[0][size_t(i)], duy = st.diff[1][size_t(i)];
        const float dvx = st.diff[2][size_t(i)], dvy = st.diff[3][size_t(i)];
        const float ui = u[elementOf(inst, 2, i)], vi = v[elementOf(inst, 3, i)];
        const float c0[2] = {ui - (dux + duy) / 2.0f, vi - (dvx + dvy) / 2.0f};
        const float c1[2] = {c0[0] + dux, c0[1] + dvx};
        const float c2[2] = {c0[0] + dux + duy, c0[1] + dvx + dvy};
        const float c3[2] = {c0[0] + duy, c0[1] + dvy};
        const int in = Explicit ? (intArg(inst, 4, i) & 3) : 0;
        const int samples = Explicit ? intArg(inst, 5, i) : 16;
        float out[4];
        ins.getLookups(in).filtered(c0, c1, c2, c3, out, ins.getInput(in), samples, o);
        std::memcpy(res + size_t(i) * Comps, out, size_t(Comps) * sizeof(float));
    }
    return cellsOf(inst);
}

// finput over a given quad (rows 22 and 23): corners in arguments 2 to 9,
// the input 10 and the sample count 11.
template <int Comps>
int quadInput(QEL_Instance &inst, QEL_Mask &m)
{
    const COP_QELLookupOptions *o = optionsOf(inst);
    return evalCommon(inst, m, 11, Comps, false, [&](int i, float *out) {
        float c[4][2];
        for (int k = 0; k < 8; k++)
            c[k / 2][k % 2] = floatArg(inst, 2 + k, i);
        const int in = intArg(inst, 10, i) & 3;
        const COP_QELInputs &ins = inputs(inst);
        ins.getLookups(in).filtered(c[0], c[1], c[2], c[3], out, ins.getInput(in),
                                    intArg(inst, 11, i), o);
    });
}

// dx and dy of 1, 3 or 4 floats per element. Differences stay inside the
// tile; a uniform value has none. Masked elements of a varying result keep
// their values, the zeros of a uniform value included.
template <int Comps, bool AlongY>
int difference(QEL_Instance &inst, QEL_Mask &m)
{
    const int n = m.n;
    float *res = static_cast<float *>(inst.value(1));
    const int count = inst.isVarying(1) ? n : 1;
    const COP_QELInputs &ins = inputs(inst);
    if (!inst.isVarying(2) || ins.getTileWidth() * ins.getTileHeight() != n || n <= 1) {
        for (int i = 0; i < count; i++)
            if (count == 1 || !m.bytes[size_t(i)])
                std::fill(res + size_t(i) * Comps, res + size_t(i + 1) * Comps, 0.0f);
        return cellsOf(inst);
    }
    float scratch[COP_QEL_RUN_SIZE * 4];
    if (n > COP_QEL_RUN_SIZE)
        return cellsOf(inst);
    const float *in = static_cast<const float *>(inst.value(2));
    if (AlongY)
        ins.dy(scratch, in, Comps);
    else
        ins.dx(scratch, in, Comps);
    if (count == 1) {
        if (m.inactive < n)
            std::memcpy(res, scratch, size_t(Comps) * sizeof(float));
        return cellsOf(inst);
    }
    for (int i = 0; i < n; i++)
        if (!m.bytes[size_t(i)])
            std::memcpy(res + size_t(i) * Comps, scratch + size_t(i) * Comps,
                        size_t(Comps) * sizeof(float));
    return cellsOf(inst);
}

// Option values ------------------------------------------------------------------

const char *cellString(const QEL_Instance &inst, int k)
{
    const QEL_DataSegment *seg = inst.getData();
    const int s = inst.current[k].value;
    if (!seg || s < 0 || s >= seg->entries() || seg->getType(s) != QEL_TYPE_STRING)
        return nullptr;
    return static_cast<const char *>(seg->getValue(s));
}

// The value of argument k as floats: its type (0 when it has no value).
int cellFloats(const QEL_Instance &inst, int k, float out[4])
{
    const QEL_DataSegment *seg = inst.getData();
    const int s = inst.current[k].value;
    if (!seg || s < 0 || s >= seg->entries() || !seg->getValue(s))
        return 0;
    const void *v = seg->getValue(s);
    const int type = seg->getType(s);
    switch (type) {
    case QEL_TYPE_FLOAT: out[0] = *static_cast<const float *>(v); return type;
    case QEL_TYPE_INT: out[0] = float(*static_cast<const int32_t *>(v)); return type;
    case QEL_TYPE_VECTOR: std::memcpy(out, v, 3 * sizeof(float)); return type;
    case QEL_TYPE_VECTOR4: std::memcpy(out, v, 4 * sizeof(float)); return type;
    default: return 0;
    }
}

bool isOneOf(const char *key, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (!std::strcmp(key, n))
            return true;
    return false;
}

} // namespace

int COPqelWrapMode(const char *name)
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

void COPparseLookupOptions(QEL_Instance &inst, COP_QELLookupOptions *rec)
{
    int uwrap = 0, vwrap = 0;
    float border[4] = {0, 0, 0, 0};
    const char *filter = nullptr;
    // width, swidth, xwidth, uwidth, vwidth
    float widths[5] = {1, 1, 1, 1, 1};
    const int first = inst.current[0].op ? -inst.current[0].op->getArgCount() : 0;
    const int argc = inst.current[0].count;
    for (int k = first; first > 0 && k + 1 <= argc;) {
        const char *key = cellString(inst, k);
        if (!key) {
            k++;
            continue;
        }
        const char *text = cellString(inst, k + 1);
        float value[4] = {0, 0, 0, 0};
        const int type = cellFloats(inst, k + 1, value);
        const bool number = type == QEL_TYPE_FLOAT || type == QEL_TYPE_INT;
        auto wrap = [&](int &mode) {
            const int w = COPqelWrapMode(text);
            if (w >= 0)
                mode = w;
        };
        if (isOneOf(key, {"wrap", "mode"})) {
            wrap(uwrap);
            wrap(vwrap);
        } else if (isOneOf(key, {"uwrap", "swrap", "smode"})) {
            wrap(uwrap);
        } else if (isOneOf(key, {"vwrap", "twrap", "tmode"})) {
            wrap(vwrap);
        } else if (!std::strcmp(key, "border")) {
            if (type == QEL_TYPE_VECTOR4) {
                std::memcpy(border, value, sizeof(border));
            } else if (type == QEL_TYPE_VECTOR) {
                std::memcpy(border, value, 3 * sizeof(float));
                border[3] = 1.0f;
            } else if (number) {
                std::fill(border, border + 4, value[0]);
            }
        } else if (!std::strcmp(key, "filter")) {
            if (text)
                filter = text;
        } else if (isOneOf(key, {"width", "swidth", "xwidth", "uwidth", "vwidth"})) {
            static const char *const names[5] = {"width", "swidth", "xwidth", "uwidth",
                                                 "vwidth"};
            for (int w = 0; w < 5; w++)
                if (number && !std::strcmp(key, names[w]))
                    widths[w] = value[0];
        } else {
            // Not a keyword: the next argument may be one.
            k++;
            continue;
        }
        k += 2;
    }
    COP_QELLookupOptions::set(rec, uwrap, vwrap, border);
    COP_QELLookupOptions::setFilter(rec, filter, widths);
}

void COPprepareLookup(QEL_Instance &inst, int release)
{
    if (!inst.current || inst.current[0].count < 1)
        return;
    QEL_Cell &cell = inst.current[1];
    COP_QELState &st = COPqelState();
    if (!release) {
        if (cell.flags & QEL_CELL_STATE)
            return;
        std::unique_ptr<COP_QELLookupOptions> rec(COPnewLookupOptions());
        COPparseLookupOptions(inst, rec.get());
        const int slot = st.options.place(std::move(rec));
        if (slot < 0) {
            // Past the records an instruction can name the program cannot
            // load.
            QELerror(QEL_ERR_ARGUMENTS, "Too many image lookups in one process: %s",
                     inst.current[0].op ? inst.current[0].op->getText() : "");
            return;
        }
        cell.count = uint16_t(slot);
        cell.flags |= QEL_CELL_STATE;
        return;
    }
    if (!(cell.flags & QEL_CELL_STATE))
        return;
    cell.flags &= uint16_t(~QEL_CELL_STATE);
    COPdeleteLookupOptions(st.options.take(cell.count).release());
}

namespace {

// Every function is always varying: its result follows the image, so a
// lookup at a uniform position still fills each pixel of a varying result.
// None is folded when the program loads either: no image is bound then.
void addOp(QEL_Context &ctx, int count, const char *text, QEL_EvalFn fn, bool options,
           QEL_OpInitFn init = nullptr)
{
    QEL_Op *op = new QEL_Op(ctx, count, text, fn, fn, fn, init,
                            options ? COPprepareLookup : nullptr, QEL_OP_ALWAYS_VARYING,
                            QEL_OPT_NEVER_FOLD);
    if (options) {
        op->setMinArgs(-count - 1);
        op->setOptionPairs(true);
    }
}

} // namespace

void COPaddQELFunctions(QEL_Context &ctx)
{
    addOp(ctx, 2, "isconnected@II", isConnected, false);
    addOp(ctx, 4, "binput@FFII", bumpInput<true, 0>, false, bumpRefList);
    addOp(ctx, 4, "binput@FFFF", bumpInput<false, 0>, false, bumpRefList);
    addOp(ctx, 5, "binput@FFIII", bumpInput<true, 5>, false, bumpRefList);
    addOp(ctx, 5, "binput@FFFFI", bumpInput<false, 5>, false, bumpRefList);
    addOp(ctx, -4, "cinput@VII", colorInput<true, 3, 0>, true);
    addOp(ctx, -4, "cinput@VFF", colorInput<false, 3, 0>, true);
    addOp(ctx, -5, "cinput@VIII", colorInput<true, 3, 4>, true);
    addOp(ctx, -5, "cinput@VFFI", colorInput<false, 3, 4>, true);
    addOp(ctx, -4, "cinput@PII", colorInput<true, 4, 0>, true);
    addOp(ctx, -4, "cinput@PFF", colorInput<false, 4, 0>, true);
    addOp(ctx, -5, "cinput@PFFI", colorInput<false, 4, 4>, true);
    addOp(ctx, -5, "cinput@PIII", colorInput<true, 4, 4>, true);
    addOp(ctx, 3, "zinput@FII", depthInput<true, 0>, false);
    addOp(ctx, 3, "zinput@FFF", depthInput<false, 0>, false);
    addOp(ctx, 4, "zinput@FIII", depthInput<true, 4>, false);
    addOp(ctx, 4, "zinput@FFFI", depthInput<false, 4>, false);
    addOp(ctx, -4, "finput@VFF", footprintInput<3, false>, true);
    addOp(ctx, -4, "finput@PFF", footprintInput<4, false>, true);
    addOp(ctx, -6, "finput@VFFII", footprintInput<3, true>, true);
    addOp(ctx, -6, "finput@PFFII", footprintInput<4, true>, true);
    addOp(ctx, -12, "finput@VFFFFFFFFII", quadInput<3>, true);
    addOp(ctx, -12, "finput@PFFFFFFFFII", quadInput<4>, true);
    addOp(ctx, 2, "dx@FF", difference<1, false>, false);
    addOp(ctx, 2, "dx@VV", difference<3, false>, false);
    addOp(ctx, 2, "dx@PP", difference<4, false>, false);
    addOp(ctx, 2, "dy@FF", difference<1, true>, false);
    addOp(ctx, 2, "dy@VV", difference<3, true>, false);
    addOp(ctx, 2, "dy@PP", difference<4, true>, false);
}
