// Copying only the values of a detail into one that holds its structure,
// for operators that keep their copy of the input between cooks: through
// a map from the source's elements to the copy's (an operator that
// reorders its copy), and for the points alone (when the source says that
// nothing else changed).
#pragma once

class GEO_Detail;

// The values of src written into the elements of dst that stand for src's
// own: points[i] for src's point i and prims[j] for its primitive j, as
// GEO_Detail::copyValues writes them into dst's elements of the same
// numbers (the same checks, the same bytes). With pointsOnly only the
// points' positions and values are written (prims may then be null).
// Nothing is allocated. False when the counts, the layouts or the
// primitive types do not allow it: some values may have been written
// then, and the caller copies whole.
bool GUcopyValuesInto(GEO_Detail &dst, const GEO_Detail &src, void *const *points,
                      void *const *prims, bool pointsOnly);
