#include "util/UT_Exit.h"

#include "sys/SYS_Signal.h"

namespace {

struct ExitNode
{
    UT_ExitCallback fn;
    void *data;
    ExitNode *next;
};

ExitNode *theHead = nullptr;
ExitNode *theTail = nullptr;
volatile int theFromSignal = 0;

} // namespace

int
UTaddExitCallback(UT_ExitCallback fn, void *data)
{
    if (!fn)
        return 0;
    for (ExitNode *n = theHead; n; n = n->next)
        if (n->fn == fn)
            return 0;

    ExitNode *node = new ExitNode;
    node->fn = fn;
    node->data = data;
    node->next = nullptr;
    if (theTail)
        theTail->next = node;
    else
        theHead = node;
    theTail = node;
    return 1;
}

void
UTexit(int status)
{
    // Each node leaves the list before its callback runs, so a callback
    // that ends the program itself (or crashes into the crash handler)
    // does not run twice, and callbacks it registers are still reached.
    while (theHead)
    {
        ExitNode *node = theHead;
        theHead = node->next;
        if (!theHead)
            theTail = nullptr;
        UT_ExitCallback fn = node->fn;
        void *data = node->data;
        delete node;
        fn(data);
    }
    SYSexitProcess(status);
}

void
UTexitFromSignal(int status)
{
    theFromSignal = 1;
    // Nodes are only unlinked: their memory goes with the process.
    while (theHead)
    {
        ExitNode *node = theHead;
        theHead = node->next;
        if (!theHead)
            theTail = nullptr;
        node->fn(node->data);
    }
    SYSexitProcessNow(status);
}

int
UTexitingFromSignal()
{
    return theFromSignal;
}
