#include "gu/GU_RowMatrix.h"

#include <algorithm>

namespace {

// Room added to a full row, and the spare rows made when the list grows.
const unsigned RM_ROW_GROWTH = 5;
const unsigned RM_LIST_GROWTH = 64;

template <typename T> T rmZero()
{
    return T();
}

template <> UT_Vector4 rmZero<UT_Vector4>()
{
    return UT_Vector4(0, 0, 0, 0);
}

} // namespace

template <typename T>
GU_RowMatrixT<T>::Row::Row(unsigned capacity, unsigned count)
    : myData(std::max(capacity, count), rmZero<T>()), myCount(count)
{
}

template <typename T>
void
GU_RowMatrixT<T>::Row::insertAt(unsigned index)
{
    if (myCount == myData.size())
        myData.resize(myData.size() + RM_ROW_GROWTH, rmZero<T>());
    std::move_backward(myData.begin() + index, myData.begin() + myCount,
                       myData.begin() + myCount + 1);
    myData[index] = rmZero<T>();
    myCount++;
}

template <typename T>
void
GU_RowMatrixT<T>::Row::resize(unsigned count, unsigned capacity)
{
    capacity = std::max(capacity, count);
    if (capacity > myData.size())
        myData.resize(capacity, rmZero<T>());
    for (unsigned i = myCount; i < count; i++)
        myData[i] = rmZero<T>();
    myCount = count;
}

template <typename T>
int
GU_RowMatrixT<T>::insertRow(unsigned index)
{
    if (index >= GU_ROWMATRIX_MAX_INDEX)
        return -1;
    const unsigned count = std::min(columns(), myColumnCapacity);
    if (index < rows()) {
        myRows.insert(myRows.begin() + index, std::make_unique<Row>(myColumnCapacity, count));
    } else {
        while (rows() <= index)
            myRows.push_back(std::make_unique<Row>(myColumnCapacity, count));
    }
    return int(index);
}

template <typename T>
int
GU_RowMatrixT<T>::insertColumn(unsigned index)
{
    if (myRows.empty() || index >= GU_ROWMATRIX_MAX_INDEX)
        return -1;
    for (std::unique_ptr<Row> &row : myRows) {
        if (index < row->count())
            row->insertAt(index);
        else
            row->resize(index + 1, index + RM_ROW_GROWTH);
    }
    myColumnCapacity = myRows[0]->capacity();
    return int(index);
}

template <typename T>
typename GU_RowMatrixT<T>::Row *
GU_RowMatrixT<T>::getRow(unsigned index)
{
    if (index >= GU_ROWMATRIX_MAX_INDEX)
        return nullptr;
    if (index >= rows()) {
        if (myRows.capacity() <= index)
            myRows.reserve(size_t(index) + RM_LIST_GROWTH);
        if (myColumnCapacity == 0)
            myColumnCapacity = 1;
        while (rows() <= index)
            myRows.push_back(std::make_unique<Row>(myColumnCapacity, 0));
    }
    return myRows[index].get();
}

template class GU_RowMatrixT<UT_Vector4>;
template class GU_RowMatrixT<unsigned char>;
