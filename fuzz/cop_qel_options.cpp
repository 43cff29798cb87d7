// The lookup options of the image built-ins over random keyword and value
// lists: a program declares constants of every type from the input, then
// one colour and one filtered lookup name them as option pairs. Loading
// parses the options; every record must hold a known wrap mode, and the
// records must go with the program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cop/COP_QELInputs.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

namespace {

void quiet(const char *) {}

const char *const theWords[] = {"wrap",  "mode",  "uwrap",  "swrap",    "smode", "vwrap",
                                "twrap", "tmode", "border", "filter",   "width", "swidth",
                                "xwidth", "uwidth", "vwidth", "repeat", "periodic", "clamp",
                                "edge",  "streak", "black", "color",    "decal", "nosuch", ""};
// The count takes in the empty string at the end of the table, so an index can pick it.
constexpr int theWordCount = sizeof(theWords) / sizeof(theWords[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // Made on the first run and shared by all later ones. The handlers are installed before the
    // context is fetched.
    static QEL_Context *ctx = [] {
        QELsetErrorHandler(quiet);
        QELsetWarningHandler(quiet);
        return COPgetQELContext();
    }();
    std::string text = "_decl c vector4 local\n_decl d vector local\n";
    std::string pairs;
    size_t i = 0;
    // Each declaration uses two bytes, so the loop needs both to be there and stops after 64
    // names. The names are later read in order as keyword, value, keyword, value; an odd number of
    // them leaves the last keyword without a value.
    for (int n = 0; i + 1 < size && n < 64; n++) {
        const uint8_t kind = data[i++] % 6, b = data[i++];
        const std::string name = "o" + std::to_string(n);
        char value[96];
        switch (kind) {
        case 0:
        case 1:
            std::snprintf(value, sizeof value, "string const %s", theWords[b % theWordCount]);
            // An empty word would leave the declaration without a value, so it becomes "x".
            if (!*theWords[b % theWordCount])
                std::snprintf(value, sizeof value, "string const x");
            break;
        // The signed byte gives -8 to 7.9375; byte 200 is -56, which makes -3.5.
        case 2: std::snprintf(value, sizeof value, "float const %g", (int8_t)b / 16.0); break;
        case 3: std::snprintf(value, sizeof value, "int const %d", (int8_t)b); break;
        case 4: std::snprintf(value, sizeof value, "vector const %g 0.5 %d", b / 255.0, b); break;
        default:
            std::snprintf(value, sizeof value, "vector4 const %d %g 1e30 -1", b, b / 7.0);
            break;
        }
        text += "_decl " + name + " " + value + "\n";
        pairs += " " + name;
    }
    text += "cinput@PII c IX IY" + pairs + "\nfinput@VFF d X Y" + pairs +
            "\nassign@FFFFP R G B A c\nadd@VV d d\nassign@FFFV R G B d\n";
    const int before = COPlookupOptionCount();
    {
        // This block ends the life of the instance and then of the code before the option count is
        // compared below.
        QEL_Code code(*ctx);
        if (!code.loadText(text.c_str()))
            return 0;
        static const char *const writable[] = {"R", "G", "B", "A", nullptr};
        const char *argv[] = {"fuzz"};
        std::unique_ptr<QEL_Instance> inst(code.createInstance(1, argv, nullptr, writable, 256));
        if (!inst)
            return 0;
        // A cell with its count of arguments is followed by those arguments, so the step is one
        // more than the count: from cell 0 with count 3 to cell 4.
        for (int k = 0; k < inst->cellCount(); k += 1 + inst->codeStart()[k].count) {
            const QEL_Cell *c = inst->codeStart() + k;
            // The count test comes first, since with no arguments c[1] would belong to the next
            // operation.
            if (c->count < 1 || !(c[1].flags & QEL_CELL_STATE))
                continue;
            // In a state cell the count field serves as the index of the options record.
            const COP_QELLookupOptions *o = COPqelState().options.get(c[1].count);
            if (!o || o->uwrap < 0 || o->uwrap > 2 || o->vwrap < 0 || o->vwrap > 2)
                __builtin_trap();
        }
    }
    if (COPlookupOptionCount() != before)
        __builtin_trap();
    return 0;
}
