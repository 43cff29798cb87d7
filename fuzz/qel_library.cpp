// Reads arbitrary text as QEL assembly on every op group of the library
// (printing, texture lookups with their option pairs, strings, noise,
// geometry functions), makes an instance of what loads and runs it over a
// few points within a small frame budget. Every input must fail cleanly or
// give a code whose cells all check and a run that ends, never a crash, an
// out-of-range read or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/FuzzQel.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Instance.h"
#include "util/UT_Budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    QEL_GeoContext *ctx = fuzzQelLibraryContext();
    std::string text(reinterpret_cast<const char *>(data), size);
    QEL_Code code(*ctx);
    if (!code.loadText(text.c_str()))
        return 0;
    const char *argv[] = {"fuzz"};
    std::unique_ptr<QEL_Instance> inst(
        code.createInstance(1, argv, nullptr, QELgetGeoWritableGlobals(), 256));
    if (!inst || !inst->getCompiled() || !inst->codeStart())
        return 0;
    if (!QELcheckCode(*ctx, inst->getCompiled()->getCells(), *inst->getData(), false))
        __builtin_trap();
    std::ostringstream printed;
    inst->setPrintStream(&printed);
    UT_FrameBudget budget;
    budget.setLimits(200000, 0.5);
    inst->setFrameBudget(&budget);
    budget.start(0.0);
    budget.beginCook(0.0);
    GU_Detail gdp;
    for (int i = 0; i < 4; i++)
        gdp.appendPoint()->setPos(UT_Vector4(float(i), 0.5f, -1.0f, 1.0f));
    QEL_GeoData run;
    QEL_AttribBinding attribs(222);
    run.bindInstance(inst.get());
    attribs.match(gdp, *inst);
    QELrunGeoProgram(*inst, run, attribs, gdp, nullptr, 0.0f, 1.0f, 1.0f / 24);
    budget.endCook();
    return 0;
}
