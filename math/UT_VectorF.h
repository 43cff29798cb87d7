// Float vector over an inclusive index range v[low] .. v[high] (usually 1
// to n): the operand of the dense, eigen and sparse solvers.
//
// An owned block holds high - low + 2 floats; element low is the block's
// second float, the first is a spare slot in front of the range. A vector
// may instead view storage owned elsewhere; a view must not outlive it.
// Element-wise operations walk this vector's own range and read the other
// vector at the same indices; the caller keeps the ranges compatible.
#pragma once

class UT_VectorF {
public:
    // Starts empty and unowned, then init(low, high).
    UT_VectorF(int low, int high);
    // A new owned vector over the other's range with its elements.
    UT_VectorF(const UT_VectorF &v);
    ~UT_VectorF();

    // Makes this an owned vector over low..high and returns the base. An
    // owned block is reused when the new length fits in the old one; the
    // contents are not cleared. A view always gets a new block.
    float *init(int low, int high);
    // This becomes an unowned view of v[low..high] renumbered from 1. A
    // view into this vector's own block (of itself, or of a view of it)
    // keeps owning the block.
    void subVector(const UT_VectorF &v, int low, int high);
    // This becomes an unowned view with element low at data[0]. Data inside
    // this vector's own block keeps the block owned.
    void wrap(float *data, int low, int high);
    // Renumbers the range to start at newLow over the same storage.
    void rebase(int newLow);
    void setLow(int newLow) { rebase(newLow); }

    int getLow() const { return myLow; }
    int getHigh() const { return myHigh; }
    int length() const { return myHigh >= myLow ? myHigh - myLow + 1 : 0; }
    int isEmpty() const { return myLow > myHigh; }
    int isOwned() const { return myOwned; }
    // base()[i] is element i for low <= i <= high.
    float *base() { return myBase; }
    const float *base() const { return myBase; }

    // Element i; not range-checked.
    float &operator()(int i) { return myBase[i]; }
    float operator()(int i) const { return myBase[i]; }
    float &operator[](int i) { return myBase[i]; }
    float operator[](int i) const { return myBase[i]; }

    void zero();
    // Type 0: the largest absolute element (the vector must not be empty);
    // 1: the sum of absolute values; other: the Euclidean length.
    double norm(int type) const;
    // The sum of squares.
    double norm2() const;
    void negate();
    // v[i] = w[i] - v[i].
    void subtractFrom(const UT_VectorF &w);
    // v[i] += s·w[i].
    void addScaled(float s, const UT_VectorF &w);
    // v[i] = s·v[i] + w[i].
    void scaleAndAdd(float s, const UT_VectorF &w);

    // Copies w[i] for every i of this vector's own range.
    UT_VectorF &operator=(const UT_VectorF &w);
    UT_VectorF &operator+=(const UT_VectorF &w);
    UT_VectorF &operator-=(const UT_VectorF &w);
    UT_VectorF &operator*=(float s);
    // Multiplies by the float 1/s.
    UT_VectorF &operator/=(float s);

private:
    void freeBlock();
    // Whether p lies in the block this vector owns.
    bool holdsInBlock(const float *p) const;

    int myLow;
    int myHigh;
    int myOwned;
    // The block start when owned (null otherwise).
    float *myBlock;
    // Number of floats in the owned block.
    int myBlockSize;
    float *myBase;
};

// The sum of a[i]·b[i] over a's range.
double UTdot(const UT_VectorF &a, const UT_VectorF &b);
