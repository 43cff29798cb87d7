// Int vector over an inclusive index range v[low] .. v[high]; always owns a
// block of high - low + 2 ints laid out like that of UT_VectorF.
#pragma once

class UT_IntVector {
public:
    UT_IntVector(int low, int high);
    ~UT_IntVector();

    UT_IntVector(const UT_IntVector &) = delete;
    UT_IntVector &operator=(const UT_IntVector &) = delete;

    int getLow() const { return myLow; }
    int getHigh() const { return myHigh; }
    int length() const { return myHigh >= myLow ? myHigh - myLow + 1 : 0; }
    int *base() { return myBase; }
    const int *base() const { return myBase; }

    // Element i; not range-checked.
    int &operator()(int i) { return myBase[i]; }
    int operator()(int i) const { return myBase[i]; }
    int &operator[](int i) { return myBase[i]; }
    int operator[](int i) const { return myBase[i]; }

    void zero();
    // Renumbers the range to start at newLow over the same storage.
    void rebase(int newLow);
    void setLow(int newLow) { rebase(newLow); }

private:
    int myLow;
    int myHigh;
    int *myBlock;
    int *myBase;
};
