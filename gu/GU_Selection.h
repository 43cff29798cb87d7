// The viewer's current selection on a detail. The selection kinds (points,
// primitives, edges, breakpoints) derive from it.
#pragma once

#include <memory>

class GU_Detail;

class GU_Selection {
public:
    virtual ~GU_Selection() {}
    // The same selection for another detail of the same shape.
    virtual std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const = 0;
};
