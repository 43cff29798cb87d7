#include "util/UT_InUse.h"

#include <vector>

namespace {

struct PendingFree {
    void *object;
    void (*release)(void *);
};

struct InUseState {
    int depth = 0;
    bool draining = false;
    std::vector<PendingFree> pending;
};

// One per thread: an evaluation on another thread (a cook running beside
// the main thread's) has scopes of its own and frees what it handed over
// when its own outermost scope closes.
InUseState &inUseState()
{
    static thread_local InUseState state;
    return state;
}

// Frees everything handed over. Destructors may open scopes and hand over
// more objects of their own; those join the same loop instead of starting
// a nested one.
void drainPending(InUseState &s)
{
    if (s.draining)
        return;
    s.draining = true;
    while (!s.pending.empty() && s.depth == 0) {
        std::vector<PendingFree> batch;
        batch.swap(s.pending);
        for (const PendingFree &p : batch)
            p.release(p.object);
    }
    s.draining = false;
}

} // namespace

UT_InUseScope::UT_InUseScope() { inUseState().depth++; }

UT_InUseScope::~UT_InUseScope()
{
    InUseState &s = inUseState();
    if (--s.depth == 0 && !s.pending.empty())
        drainPending(s);
}

bool UTisInUse() { return inUseState().depth > 0; }

void UTfreeLater(void *object, void (*release)(void *))
{
    if (!object || !release)
        return;
    InUseState &s = inUseState();
    if (s.depth > 0 || s.draining)
        s.pending.push_back({object, release});
    else
        release(object);
}

size_t UTgetPendingFrees() { return inUseState().pending.size(); }
