// The small matrices are one template per size, instantiated for float and
// double; the usual names are aliases of the two instances. Headers that
// only pass matrices by reference include this in place of the full class.
#pragma once

#include <type_traits>

template <typename T> class UT_Matrix3T;
template <typename T> class UT_Matrix4T;

using UT_Matrix3 = UT_Matrix3T<float>;
using UT_DMatrix3 = UT_Matrix3T<double>;
using UT_Matrix4 = UT_Matrix4T<float>;
using UT_DMatrix4 = UT_Matrix4T<double>;

// The other element type of the pair: double for float and float for
// double.
template <typename T>
using UT_OtherReal =
    std::conditional_t<std::is_same<T, float>::value, double, float>;

// Enables a member template only in the instance whose element type is S:
// `template <typename U = T, UT_OnlyFor<U, float> = 0>`.
template <typename U, typename S>
using UT_OnlyFor = std::enable_if_t<std::is_same<U, S>::value, int>;
