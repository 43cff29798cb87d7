// A QEL program over an image in tiles, at random output and input sizes
// and depths, wrap modes and programs built from the image built-ins that
// read around the tile (dx, dy, finput, cinput, zinput, binput): every run
// must stay inside its buffers and rasters and end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cop/COP_QEL.h"
#include "cop/COP_QELInputs.h"
#include "img/IMG_Raster.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_State.h"

namespace {

void quiet(const char *) {}

const char *const theLines[] = {
    "dx@FF f X",
    "dy@FF g Y",
    "dx@VV v v",
    "dy@PP p p",
    "dx@PP p p",
    "dy@VV v v",
    "finput@PFF p X Y w m",
    "finput@VFF v f g",
    "finput@VFFII v f g i n",
    "finput@PFFII p X Y i n w m k bc",
    "finput@PFFFFFFFFII p X Y f g X g f Y i n k bc",
    "cinput@PII p IX IY w m k bc",
    "cinput@VFFI v f g i",
    "cinput@PIII p i n i",
    "zinput@FIII f IX IY i",
    "zinput@FFF g f X",
    "binput@FFFFI f g X Y i",
    "binput@FFII f g IX n",
    "isconnected@II n i",
    "set@II i IX",
    "set@II n IY",
    "set@IF n f",
    "mul@FF f g",
    "add@FF g X",
    "set@FF R f",
    "set@FF G g",
    "assign@FFFV R G B v",
    "assign@FFFFP R G B A p",
};
constexpr int theLineCount = sizeof(theLines) / sizeof(theLines[0]);
const char *const theModes[] = {"repeat", "clamp", "black", "decal"};

// A raster of w x h at depth, its bytes taken cyclically from the input.
std::unique_ptr<IMG_Raster> raster(int w, int h, int deep, const uint8_t *data, size_t size)
{
    auto r = std::make_unique<IMG_Raster>((short)w, (short)h, deep);
    auto *bytes = static_cast<uint8_t *>(r->getPixels());
    const size_t n = size_t(w) * h * (deep ? 8 : 4);
    for (size_t k = 0; k < n; k++)
        bytes[k] = size ? data[k % size] : 0;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6 || size > 2048)
        return 0;
    static QEL_Context *ctx = [] {
        QELsetErrorHandler(quiet);
        QELsetWarningHandler(quiet);
        QEL_Context *c = COPgetQELContext();
        QELstate().runOpBudget = 200000;
        QELstate().runTimeBudgetMs = 500;
        return c;
    }();
    const int w = 1 + data[0] % 40, h = 1 + data[1] % 40;
    const uint8_t depths = data[2], present = data[3];
    std::string text = "_decl f float local\n_decl g float local\n_decl v vector local\n"
                       "_decl p vector4 local\n_decl i int local\n_decl n int local\n"
                       "_decl w string const wrap\n_decl m string const ";
    text += theModes[data[4] % 4];
    text += "\n_decl k string const border\n_decl bc vector const 0.3 0.2 0.1\n";
    for (size_t k = 5; k < size && k < 69; k++)
        text += std::string(theLines[data[k] % theLineCount]) + "\n";
    QEL_Code code(*ctx);
    if (!code.loadText(text.c_str()))
        return 0;
    static const char *const writable[] = {"R", "G", "B", "A", nullptr};
    const char *argv[] = {"fuzz"};
    std::unique_ptr<QEL_Instance> inst(code.createInstance(1, argv, nullptr, writable, 256));
    if (!inst)
        return 0;
    std::unique_ptr<IMG_Raster> in[4];
    const IMG_Raster *ins[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < 4; k++) {
        if (!(present & (1 << k)))
            continue;
        // Input 0 usually has the output's size; other inputs any size.
        const bool same = k == 0 && (present & 0x80);
        const int iw = same ? w : 1 + data[(5 + k) % size] % 33;
        const int ih = same ? h : 1 + data[(9 + k) % size] % 33;
        in[k] = raster(iw, ih, (depths >> k) & 1, data, size);
        ins[k] = in[k].get();
    }
    IMG_Raster out((short)w, (short)h, (depths >> 4) & 1);
    QEL_Mask mask(COP_QEL_RUN_SIZE);
    COP_QELInputs inputs;
    inputs.bindProgram(inst.get());
    COPrunQELProgram(*inst, mask, inputs, &out, ins, nullptr);
    return 0;
}
