// An interface of three operations that viewer classes implement.
#pragma once

class UT_TripleInterface
{
public:
    virtual ~UT_TripleInterface() {}

    virtual int tripleOp1(void *a, void *b) = 0;
    virtual int tripleOp2(void *a) = 0;
    virtual void tripleOp3(void *a, void *b, void *c, void *d) = 0;
};
