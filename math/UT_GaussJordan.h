// The steps of Gauss-Jordan inversion with full pivoting that every matrix
// size shares: a chosen pivot's row swapped into place and its column
// eliminated, and after the last pass the columns put back in order. The
// choice of pivot is each size's own.
#pragma once

// Swaps row irow with row icol, scales that row so that the pivot becomes 1
// (its place then holds the inverse's entry) and clears the pivot's column
// from every other row.
template <typename T, int N>
inline void UTgaussJordanEliminate(T (*a)[N], int irow, int icol)
{
    if (irow != icol)
        for (int k = 0; k < N; ++k) {
            T t = a[irow][k];
            a[irow][k] = a[icol][k];
            a[icol][k] = t;
        }
    const T p = T(1) / a[icol][icol];
    a[icol][icol] = T(1);
    for (int k = 0; k < N; ++k)
        a[icol][k] *= p;
    for (int l = 0; l < N; ++l) {
        if (l == icol)
            continue;
        const T d = a[l][icol];
        a[l][icol] = T(0);
        for (int k = 0; k < N; ++k)
            a[l][k] -= a[icol][k] * d;
    }
}

// Undoes the passes' row swaps on the columns, the last pass first.
template <typename T, int N>
inline void UTgaussJordanUnscramble(T (*a)[N], const int (&indxr)[N], const int (&indxc)[N])
{
    for (int pass = N - 1; pass >= 0; --pass) {
        if (indxr[pass] != indxc[pass])
            for (int k = 0; k < N; ++k) {
                T t = a[k][indxr[pass]];
                a[k][indxr[pass]] = a[k][indxc[pass]];
                a[k][indxc[pass]] = t;
            }
    }
}
