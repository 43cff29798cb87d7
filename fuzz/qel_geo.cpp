// A fuzzed small detail (points, positions, a float and a vector attribute,
// a polygon) and a program that reads, writes, exports, imports and makes
// groups: the binding must never crash or touch points outside the detail.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzQel.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_State.h"

namespace {

// Each run binds one of these fixed programs to a detail shaped by the input, so only the choice
// of program and the geometry it meets vary. The entry point builds points and attributes first,
// declares globals from them, makes the instance, matches the bindings and runs it, then binds the
// primitives.
const char *const thePrograms[] = {
    ("_decl g string const grp\n_decl k float export 0\n_decl n int local\n"
    "_decl one int const 1\nnewgroup@S g\nset n ptnum\nadd n one\naddgroup@SI g n\n"
    "ingroup@ISI n g n\nset@FI k n\n"),
    ("_decl name string const Pw\n_decl pw vector4 export 0 0 0 0\n_decl ok int export 0\n"
    "_decl zero int const 0\n_decl two int const 2\nimport@ISPI ok name pw zero\n"
    "import@ISPII ok name pw zero ptnum\nimport@ISPI ok name pw two\n"),
    ("_decl name string const m\n_decl v vector local\n_decl zero int const 0\n"
     "_decl ok int local\nimport@ISVII ok name v zero ptnum\nadd P v\nset Cd N\n"),
    ("_decl m float parm 0\n_decl r vector local\nrelbbox@VV r P\nset@VF Cd m\nadd P r\n"),
    ("_decl w float parm 0\n_decl name string parm x\n_decl uv vector parm 0 0 0\n"
     "_decl k float export 0\n_decl n int export 0\nset k w\nstrlen@IS n name\n"),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes 0 and 1 are read without a check below, so shorter inputs must stop here.
    if (size < 2 || size > 4096)
        return 0;
    QEL_Context *ctx = fuzzQelLibraryContext();
    size_t at = 2;
    // Past the end of the input this gives 0, so a short input still builds a whole detail: its
    // remaining points land at x = -8, y = 0, z = 0, w = 1.
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    GU_Detail gdp, input;
    const int npts = data[1] % 64;
    for (int i = 0; i < npts; i++)
        gdp.appendPoint()->setPos(UT_Vector4((float)(next() - 128) / 16, (float)next() / 32,
                                             (float)(next() & 7), 1.0f + (next() & 1)));
    // The top two bits of data[1] give 0, 3, 6 or 9 input points and the low six the main count:
    // 0x45 means 5 main points and 3 input points.
    for (int i = 0; i < (data[1] >> 6) * 3; i++)
        input.appendPoint()->setPos(UT_Vector4((float)next(), 0, 0, 2));
    if (next() & 1) {
        const float def[3] = {0, 0, 0};
        // 4, 8 or 12 bytes, so the three floats of def cover even the largest size.
        const int size2 = 4 * (1 + next() % 3);
        gdp.pointAttribs().addAttribute("m", size2, next() & 1 ? GB_ATTRIB_FLOAT : GB_ATTRIB_VECTOR,
                                        def);
        // Same name and size but always the vector type, so the two details can disagree on the
        // type of "m".
        input.pointAttribs().addAttribute("m", size2, GB_ATTRIB_VECTOR, def);
    }
    if (npts >= 3 && (next() & 1)) {
        GEO_Primitive *p = GU_PrimPoly::build(&gdp, 3, 0, 0);
        for (unsigned v = 0; v < 3; v++)
            p->getVertex(v).setPt(gdp.point(v));
        // Primitive values (a float and a fuzzed string index) and vertex
        // values for the primitive and vertex records.
        const float zero[3] = {0, 0, 0};
        // The cast through int8_t turns a byte of 200 into -56, so the index can be negative as
        // well as past the end of the string list, which gets at most two entries below.
        const int32_t index = (int32_t)(int8_t)next();
        const int w = gdp.primitiveAttribs().addAttribute("w", 4, GB_ATTRIB_FLOAT, zero);
        const int name = gdp.primitiveAttribs().addAttribute("name", 4, GB_ATTRIB_INDEX, &index);
        gdp.vertexAttribs().addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero);
        if (GB_Attribute *a = gdp.primitiveAttribs().find("name", 4, GB_ATTRIB_INDEX))
            for (int k = next() % 3; k > 0; k--)
                a->addIndexString(k == 1 ? "one" : "two");
        if (w >= 0 && name >= 0) {
            const float wv = (float)next();
            std::memcpy(p->getData().data() + w, &wv, 4);
        }
    }
    // A first byte of 7 gives 7 % 5 = 2, the third program.
    const char *text = thePrograms[data[0] % (sizeof(thePrograms) / sizeof(thePrograms[0]))];
    auto code = std::make_unique<QEL_Code>(*ctx);
    if (!code->loadText(text))
        return 0;
    code->setName("fuzz");
    // The declarations are drawn from gdp, so its attributes have to be added before this call.
    std::unique_ptr<QEL_GlobalDecls> decls = QELmakeAttribDecls(gdp, 222, 222, 222 | 32);
    const char *argv[] = {"fuzz"};
    std::unique_ptr<QEL_Instance> inst(
        code->createInstance(1, argv, decls.get(), QELgetGeoWritableGlobals(), 256));
    if (!inst)
        return 0;
    QEL_GeoData geo;
    QEL_AttribBinding attribs(222), all(222, 222, 222 | 32);
    geo.bindInstance(inst.get());
    attribs.match(gdp, *inst);
    all.match(gdp, *inst);
    geo.setInput(0, &input);
    QELrunGeoProgram(*inst, geo, attribs, gdp, nullptr, 0.0f, 1.0f, 1.0f / 24);
    // Merging waits until after the run, which uses attribs as matched on its own.
    attribs.merge(all);
    all.getVertexOffsets();
    for (unsigned p = 0; p < gdp.numPrimitives(); p++)
        all.bindPrimitive(*inst->getData(), *gdp.primitive(p));
    return 0;
}
