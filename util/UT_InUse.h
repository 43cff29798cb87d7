// Deferred freeing of objects that running code may still reach.
//
// Cooking a node, evaluating a parameter or an expression and running a
// command can run further commands (an expression's execute()), and those
// can destroy the very node, parameter list or expression whose code is
// still on the stack. Every such evaluation holds a UT_InUseScope; while
// any scope is open, owners hand what they destroy to UTfreeLater instead
// of freeing it, and everything handed over is freed when the outermost
// scope closes.
//
// Process-wide and main-thread only.
#pragma once

#include <cstddef>

class UT_InUseScope {
public:
    UT_InUseScope();
    ~UT_InUseScope();
    UT_InUseScope(const UT_InUseScope &) = delete;
    UT_InUseScope &operator=(const UT_InUseScope &) = delete;
};

// True while an evaluation scope is open.
bool UTisInUse();

// Frees object through release now when no scope is open, otherwise when
// the outermost scope closes (in the order handed over).
void UTfreeLater(void *object, void (*release)(void *));

template <typename T>
void UTdeleteLater(T *object)
{
    if (object)
        UTfreeLater(object, [](void *p) { delete static_cast<T *>(p); });
}

// Objects waiting for the outermost scope to close.
size_t UTgetPendingFrees();
