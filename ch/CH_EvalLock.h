// CH_EvalLock: the turn that evaluations of parameters and channels take
// when cooks run on more than one thread.
//
// An evaluation keeps its working state in the objects it evaluates: a
// parameter its last value, a channel its local time and current segment,
// a compiled expression its registers and cells, the node it references
// its list of dependents. Evaluations of the same objects on two threads
// would mix those, so each evaluation holds this lock while it runs. One
// lock for all of them, so that channels referencing each other from two
// threads cannot wait on each other. It is taken again by the thread that
// holds it (an expression reading another channel) without waiting.
#pragma once

#include <atomic>

class CH_EvalLock {
public:
    CH_EvalLock() = default;
    CH_EvalLock(const CH_EvalLock &) = delete;
    CH_EvalLock &operator=(const CH_EvalLock &) = delete;

    void lock();
    void unlock();

private:
    std::atomic<const void *> myOwner{nullptr};
    std::atomic<bool> myTaken{false};
    int myDepth = 0;  // touched only by the owner
};

// The lock of every evaluation in the process.
CH_EvalLock &CHevalLock();

// Holds CHevalLock() for a scope.
class CH_EvalTurn {
public:
    CH_EvalTurn() : myLock(CHevalLock()) { myLock.lock(); }
    ~CH_EvalTurn() { myLock.unlock(); }
    CH_EvalTurn(const CH_EvalTurn &) = delete;
    CH_EvalTurn &operator=(const CH_EvalTurn &) = delete;

private:
    CH_EvalLock &myLock;
};
