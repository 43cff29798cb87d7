// Group-wise selections: picking one point (or primitive) selects it with
// every member of each visible group it belongs to, and removing it
// removes those members too. A visible group is one whose internal flag is
// clear, so the selections' own groups never spread a selection.
#pragma once

#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"

class GU_PointGroupSelection : public GU_PointSelection {
public:
    GU_PointGroupSelection(GU_Detail *detail, const char *groupName, int clearExisting,
                           const char *name)
        : GU_PointSelection(detail, groupName, clearExisting, name)
    {
    }
    GU_PointGroupSelection(GU_Detail *detail, const GU_PointGroupSelection &other)
        : GU_PointSelection(detail, other)
    {
    }

    std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const override;
    int getType() const override { return GU_SELECT_POINT_GROUP; }

    using GU_PointSelection::assign;
    GU_Selection &assign(const GU_PointGroupSelection &other) override;
    GU_Selection &assign(const GU_PrimGroupSelection &other) override;
    GU_Selection &assign(const GU_PointSelection &other) override;
    GU_Selection &assign(const GU_PrimSelection &other) override;

    using GU_PointSelection::deselect;
    using GU_PointSelection::select;
    int select(GEO_Point *pt, int ordered) override;
    int deselect(GEO_Point *pt, int) override;
};

class GU_PrimGroupSelection : public GU_PrimSelection {
public:
    GU_PrimGroupSelection(GU_Detail *detail, const char *groupName, int clearExisting,
                          const char *name)
        : GU_PrimSelection(detail, groupName, clearExisting, name)
    {
    }
    GU_PrimGroupSelection(GU_Detail *detail, const GU_PrimGroupSelection &other)
        : GU_PrimSelection(detail, other)
    {
    }

    std::unique_ptr<GU_Selection> clone(GU_Detail &forDetail) const override;
    int getType() const override { return GU_SELECT_PRIM_GROUP; }

    using GU_PrimSelection::assign;
    GU_Selection &assign(const GU_PrimGroupSelection &other) override;
    GU_Selection &assign(const GU_PointGroupSelection &other) override;
    GU_Selection &assign(const GU_PointSelection &other) override;
    GU_Selection &assign(const GU_PrimSelection &other) override;

    using GU_PrimSelection::deselect;
    using GU_PrimSelection::select;
    int select(GEO_Primitive *prim, int ordered) override;
    int deselect(GEO_Primitive *prim, int) override;
};
