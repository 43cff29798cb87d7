/*
 * Small helpers without state for operators that build shapes: menu lookups, an angle conversion
 * and a check after the build.
 */
#include "sop/SOP_Generator.h"

#include <cmath>
#include <string>

#include "sop/SOP_Node.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

char SOPzAxisTurn(int orient)
{
    return orient == 0 ? 'y' : orient == 1 ? 'x' : 0;
}

unsigned SOPprimitiveType(const unsigned *table, int count, int index)
{
    if (index < 0)
        index = 0;
    // The table needs at least one entry. With count 4, index 9 reads entry 3 and index -2 reads
    // entry 0.
    if (index >= count)
        index = count - 1;
    return table[index];
}

float SOPdegreesToRadians(float degrees)
{
    const float scaled = degrees * 0.0055555557f;
    return scaled * float(M_PI);
}

void SOPcheckBuilt(const void *made, const char *what, const UT_StopTracker &stops)
{
    if (made || UTgetErrorManager()->getSeverity() >= UT_SEVERITY_ERROR || stops.stopped())
        return;
    const std::string text = std::string("The ") + what +
                             " could not be built: its rows, columns or "
                             "divisions ask for too many points.";
    UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
}
