// A deferred operation: derived classes hold what they need and perform it
// in doIt().
#pragma once

class UT_Callback
{
public:
    virtual ~UT_Callback() {}

    virtual void doIt() = 0;
};
