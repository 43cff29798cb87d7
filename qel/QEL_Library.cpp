/*
 * Enters the built-in op groups in the group table, each with the function that registers its ops,
 * and sets the SSE routines through a separate call.
 */
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"

void QELinstallLibrary()
{
    QELsetOpGroupFunction(QEL_GROUP_ARITHMETIC, QELaddArithmeticOps);
    QELsetOpGroupFunction(QEL_GROUP_MATH, QELaddMathOps);
    QELsetOpGroupFunction(QEL_GROUP_LOGIC, QELaddLogicOps);
    QELsetOpGroupFunction(QEL_GROUP_PRINT, QELaddPrintOps);
    QELsetOpGroupFunction(QEL_GROUP_SPACE, QELaddSpaceOps);
    QELsetOpGroupFunction(QEL_GROUP_SPLINE, QELaddSplineOps);
    QELsetOpGroupFunction(QEL_GROUP_STRING, QELaddStringOps);
    QELsetOpGroupFunction(QEL_GROUP_TEXTURE, QELaddTextureOps);
    QELsetOpGroupFunction(QEL_GROUP_NOISE, QELaddNoiseOps);
    // The noise group takes a second function here, the one entry that passes true.
    QELsetOpGroupFunction(QEL_GROUP_NOISE, QELaddCellNoiseOps, true);
    QELsetSSEOpFunction(QELaddSSEOps);
}
