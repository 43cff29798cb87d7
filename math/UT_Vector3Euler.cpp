// The transform-order form of UT_Vector3::nearestEuler, kept in its own
// unit so that programs using only the vector products do not pull in the
// transform-order code.
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

void UT_Vector3::nearestEuler(const UT_Vector3 &reference,
                              const UT_TransformOrder &order)
{
    nearestEuler(reference, order.getRotOrder());
}
