// The preprocessor the assembly reader uses: its files read through the
// filtering source, which also unpacks hidden sections.
#pragma once

#include "qel/QEL_Preprocessor.h"

class QEL_FilteredPreprocessor : public QEL_Preprocessor
{
public:
    explicit QEL_FilteredPreprocessor(const char *contextWord = nullptr,
                                      const char *includeWord = nullptr)
        : QEL_Preprocessor(contextWord, includeWord)
    {
    }

protected:
    std::unique_ptr<QEL_InputSource> makeSource() override;
};
