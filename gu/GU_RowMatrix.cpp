#include "gu/GU_RowMatrix.h"

#include <algorithm>
#include <cstddef>

namespace {

// Room added to a full row by a column insertion, and the spare slots the
// row array gets when a row beyond it is asked for.
const int RM_ROW_GROWTH = 5;
const int RM_LIST_GROWTH = 64;

// The entry a column or row insertion makes.
template <typename T> T rmZero()
{
    return T();
}

template <> UT_Vector4 rmZero<UT_Vector4>()
{
    return UT_Vector4(0, 0, 0, 0);
}

// What storage made by resizing, making and growing holds until it is
// written: a point of weight 1.
template <typename T> T rmFill()
{
    return T();
}

template <> UT_Vector4 rmFill<UT_Vector4>()
{
    return UT_Vector4(0, 0, 0, 1);
}

} // namespace

template <typename T>
GU_RowMatrixT<T>::Row::Row(int storage, int n, const T &fill)
    : data(size_t(std::max({storage, n, 0})), fill), count(std::max(n, 0))
{
}

template <typename T> GU_RowMatrixT<T>::~GU_RowMatrixT() {}

template <typename T>
void
GU_RowMatrixT<T>::resize(int r, int c)
{
    r = std::max(r, 0);
    c = std::max(c, 0);
    if (!r) {
        std::vector<Row>().swap(myRows);
        myRowCapacity = myColumnCount = 0;
        return;
    }
    if (r == myRowCapacity && c == myColumnCount)
        return;
    // A row's storage is its array's size; memory the array keeps past it
    // waits for the next growth, so that a matrix sized again and again
    // allocates once.
    if (size_t(r) < myRows.size())
        myRows.resize(size_t(r));
    myRows.reserve(size_t(r));
    myRowCapacity = r;
    for (Row &row : myRows) {
        row.data.resize(size_t(c), rmFill<T>());
        row.count = std::min(row.count, c);
    }
    myColumnCount = c;
}

template <typename T>
int
GU_RowMatrixT<T>::makeRows(int index, int first, int n)
{
    if (index < 0 || first < 0 || index >= GU_ROWMATRIX_MAX_INDEX)
        return -1;
    const int count = std::min(myColumnCount, std::max(n, 0));
    size_t from, to;
    if (index <= first) {
        from = size_t(index);
        to = size_t(index) + 1;
    } else {
        from = size_t(first);
        to = myRows.size();
    }
    // A slot past the end opens every slot before it as well, each with a
    // row of its own: no slot is ever left without a row.
    if (to > myRows.size()) {
        for (size_t i = myRows.size(); i < from; i++)
            myRows.emplace_back(myColumnCount, count, rmFill<T>());
        myRows.resize(to);
        myRowCapacity = std::max(myRowCapacity, int(to));
    }
    for (size_t i = from; i < to; i++)
        myRows[i] = Row(myColumnCount, count, rmFill<T>());
    return index;
}

template <typename T>
T *
GU_RowMatrixT<T>::getOrGrow(int r, int c)
{
    if (r < 0 || c < 0 || r >= GU_ROWMATRIX_MAX_INDEX || c >= GU_ROWMATRIX_MAX_INDEX)
        return nullptr;
    if (myRows.empty()) {
        // The row's slot is opened first, so that the new empty rows fill
        // it and every slot before it.
        myRows.resize(size_t(r) + 1);
        myRowCapacity = std::max(myRowCapacity, r + 1);
        makeRows(r, 0, 0);
    }
    if (c >= myRows[0].count) {
        for (Row &row : myRows) {
            if (row.data.size() < size_t(c) + 1)
                row.data.resize(size_t(c) + 1, rmFill<T>());
            row.count = std::max(row.count, c + 1);
        }
        myColumnCount = int(myRows[0].data.size());
    }
    if (size_t(r) >= myRows.size()) {
        const int storage = std::max(myColumnCount, 1);
        const int count = std::min(storage, myRows[0].count);
        myRows.reserve(size_t(r) + 1);
        while (myRows.size() <= size_t(r))
            myRows.emplace_back(storage, count, rmFill<T>());
        myRowCapacity = std::max(myRowCapacity, r + 1);
    }
    return &(*this)(r, c);
}

template <typename T>
bool
GU_RowMatrixT<T>::reshape(int r, int c)
{
    if (r <= 0 || c <= 0 || r > GU_ROWMATRIX_MAX_INDEX || c > GU_ROWMATRIX_MAX_INDEX) {
        resize(0, 0);
        return r <= GU_ROWMATRIX_MAX_INDEX && c <= GU_ROWMATRIX_MAX_INDEX;
    }
    resize(r, c);
    getOrGrow(r - 1, c - 1);
    return true;
}

template <typename T>
int
GU_RowMatrixT<T>::insertRow(unsigned index)
{
    if (index >= unsigned(GU_ROWMATRIX_MAX_INDEX))
        return -1;
    const int count = std::min(cols(), myColumnCount);
    if (index < unsigned(rows())) {
        myRows.insert(myRows.begin() + index, Row(myColumnCount, count, rmZero<T>()));
    } else {
        while (unsigned(rows()) <= index)
            myRows.emplace_back(myColumnCount, count, rmZero<T>());
    }
    myRowCapacity = std::max(myRowCapacity, rows());
    return int(index);
}

template <typename T>
int
GU_RowMatrixT<T>::insertColumn(unsigned index)
{
    if (myRows.empty() || index >= unsigned(GU_ROWMATRIX_MAX_INDEX))
        return -1;
    const size_t at = index;
    for (Row &row : myRows) {
        if (at < size_t(row.count)) {
            if (size_t(row.count) == row.data.size())
                row.data.resize(row.data.size() + RM_ROW_GROWTH, rmZero<T>());
            std::move_backward(row.data.begin() + long(at), row.data.begin() + row.count,
                               row.data.begin() + row.count + 1);
            row.data[at] = rmZero<T>();
            row.count++;
        } else {
            if (row.data.size() < at + RM_ROW_GROWTH)
                row.data.resize(at + RM_ROW_GROWTH, rmZero<T>());
            for (size_t i = size_t(row.count); i <= at; i++)
                row.data[i] = rmZero<T>();
            row.count = int(at) + 1;
        }
    }
    myColumnCount = int(myRows[0].data.size());
    return int(index);
}

template <typename T>
typename GU_RowMatrixT<T>::Row *
GU_RowMatrixT<T>::getRow(unsigned index)
{
    if (index >= unsigned(GU_ROWMATRIX_MAX_INDEX))
        return nullptr;
    if (index >= unsigned(rows())) {
        if (myRows.capacity() <= index) {
            myRows.reserve(size_t(index) + RM_LIST_GROWTH);
            myRowCapacity = std::max(myRowCapacity, int(index) + RM_LIST_GROWTH);
        }
        if (myColumnCount == 0)
            myColumnCount = 1;
        while (unsigned(rows()) <= index)
            myRows.emplace_back(myColumnCount, 0, rmZero<T>());
    }
    return &myRows[index];
}

template class GU_RowMatrixT<UT_Vector4>;
template class GU_RowMatrixT<unsigned char>;
