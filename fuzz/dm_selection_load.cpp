// Loads arbitrary bytes as a viewer's saved selection, text and binary:
// the kind, the other-selection flag, the swap fields and both selections
// come from the input. Then the selection is swapped and converted to
// every kind, so that a loaded record pointing outside the detail or a
// kind without a class shows up.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "viewer/DM_Selection.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static UI_Queue queue(64);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    const int binary = data[0] & 1, startKind = (data[0] >> 1) % 8;
    GU_Detail d;
    for (int i = 0; i < 3; i++) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 1);
        for (int k = 0; k < 4; k++)
            p->getVertex(unsigned(k)).getPt()->setPos(
                UT_Vector4(float(k & 1), float(k >> 1), float(i), 1));
    }
    UI_Value kind(startKind), state(0);
    {
        DM_Selection sel(&kind, &state);
        sel.setDetail(&d);
        std::istringstream is(std::string(reinterpret_cast<const char *>(data + 1),
                                          size - 1));
        sel.load(is, binary);
        sel.update();
        sel.swap();
        for (int k = 0; k < 8; k++)
            sel.setKind(k);
        sel.swap();
        for (int i = 0; i < 4; i++)
            queue.deliverPass();
        sel.clearAll();
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    return 0;
}
