/*
 * Differences grids of 1, 3 or 4 floats per element, per sample step and not divided by any
 * spacing. The typed entry points go through diff, which picks the process's method, to
 * QELdiffGrid. That turns the u or v direction into strides for diffRuns and may then let fixZero
 * replace near-zero border results with their inner neighbours. The grids belong to the caller,
 * and out must not overlap in, since central differences read samples whose results are already
 * written.
 */
#include "qel/QEL_Diff.h"

#include "qel/QEL_Context.h"

#include <cstring>

namespace {

// Differences of comp-float elements along one direction: element (r, c)
// at (r * rowStep + c * colStep) * comp. count: samples along the
// direction, lines: the number of such runs.
void diffRuns(float *out, const float *in, int lines, int count, int lineStep, int step,
              int comp, bool old)
{
    for (int l = 0; l < lines; l++) {
        auto at = [&](int k) { return (size_t)(l * lineStep + k * step) * comp; };
        // A single sample has no neighbour to subtract, so its result is zero.
        if (count < 2) {
            for (int k = 0; k < count; k++)
                memset(out + at(k), 0, sizeof(float) * comp);
            continue;
        }
        for (int j = 0; j < comp; j++) {
            // Samples 1, 2, 4, 8 give 1, 2, 4, 4 here and 1, 1.5, 3, 4 in the other branch.
            if (old) {
                for (int k = 0; k + 1 < count; k++)
                    out[at(k) + j] = in[at(k + 1) + j] - in[at(k) + j];
                out[at(count - 1) + j] = out[at(count - 2) + j];
            } else {
                out[at(0) + j] = in[at(1) + j] - in[at(0) + j];
                out[at(count - 1) + j] = in[at(count - 1) + j] - in[at(count - 2) + j];
                for (int k = 1; k + 1 < count; k++)
                    out[at(k) + j] = (in[at(k + 1) + j] - in[at(k - 1) + j]) * 0.5f;
            }
        }
    }
}

void fixZero(float *g, int rows, int cols, int comp, float threshold)
{
    auto sq = [&](size_t e) {
        float s = 0;
        for (int j = 0; j < comp; j++)
            s += g[e * comp + j] * g[e * comp + j];
        return s;
    };
    auto copy = [&](size_t dst, size_t src) {
        memcpy(g + dst * comp, g + src * comp, sizeof(float) * comp);
    };
    // With one row, the neighbour index would fall outside the grid.
    if (rows >= 2) {
        for (int c = 0; c < cols; c++) {
            if (sq(c) < threshold)
                copy(c, (size_t)cols + c);
            size_t last = (size_t)(rows - 1) * cols + c;
            if (sq(last) < threshold)
                copy(last, last - cols);
        }
    }
    // Runs after the row pass, so a corner still near zero gets a second chance from its neighbour
    // along u, which that pass may have filled.
    if (cols >= 2) {
        for (int r = 0; r < rows; r++) {
            size_t first = (size_t)r * cols;
            if (sq(first) < threshold)
                copy(first, first + 1);
            size_t last = first + cols - 1;
            if (sq(last) < threshold)
                copy(last, last - 1);
        }
    }
}

void diff(float *out, const float *in, int rows, int cols, int fix, int comp, bool alongU)
{
    QELdiffGrid(out, in, rows, cols, fix, comp, alongU, QELoldDerivatives());
}

} // namespace

void QELdiffGrid(float *out, const float *in, int rows, int cols, int fix, int comp,
                 bool alongU, bool oldMethod)
{
    if (!out || !in || rows <= 0 || cols <= 0)
        return;
    // Along u a line is a row with adjacent samples; along v it is a column whose samples lie cols
    // elements apart.
    if (alongU)
        diffRuns(out, in, rows, cols, cols, 1, comp, oldMethod);
    else
        diffRuns(out, in, cols, rows, 1, cols, comp, oldMethod);
    // Thresholds are compared with squared lengths: 1e-10 for a float means a magnitude below
    // 1e-5.
    if (fix)
        fixZero(out, rows, cols, comp, comp == 1 ? 1e-10f : comp == 3 ? 3e-10f : 4e-10f);
}

void QELdiffUFloat(float *o, const float *i, int r, int c, int f) { diff(o, i, r, c, f, 1, true); }
void QELdiffVFloat(float *o, const float *i, int r, int c, int f) { diff(o, i, r, c, f, 1, false); }
void QELdiffUVector(float *o, const float *i, int r, int c, int f) { diff(o, i, r, c, f, 3, true); }
void QELdiffVVector(float *o, const float *i, int r, int c, int f) { diff(o, i, r, c, f, 3, false); }
void QELdiffUVector4(float *o, const float *i, int r, int c, int f) { diff(o, i, r, c, f, 4, true); }
void QELdiffVVector4(float *o, const float *i, int r, int c, int f) { diff(o, i, r, c, f, 4, false); }
void QELfixZeroFloat(float *g, int r, int c) { if (g && r > 0 && c > 0) fixZero(g, r, c, 1, 1e-10f); }
void QELfixZeroVector(float *g, int r, int c) { if (g && r > 0 && c > 0) fixZero(g, r, c, 3, 3e-10f); }
void QELfixZeroVector4(float *g, int r, int c) { if (g && r > 0 && c > 0) fixZero(g, r, c, 4, 4e-10f); }
