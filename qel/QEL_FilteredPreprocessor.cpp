/*
 * Hands the base preprocessor a new filtering source on each call.
 */
#include "qel/QEL_FilteredPreprocessor.h"

#include "qel/QEL_Hidden.h"

std::unique_ptr<QEL_InputSource> QEL_FilteredPreprocessor::makeSource()
{
    return std::unique_ptr<QEL_InputSource>(new QEL_FilterSource(0));
}
