// Stand-in for a header the packaged OpenCASCADE 7.6 development files
// leave out (Poly_ArrayOfNodes.hxx and Poly_ArrayOfUVNodes.hxx include it,
// and every topology header reaches those). It is put on the include path of
// the reference generators only when the installed headers lack it. The
// generators never make triangulations, so only the declarations matter;
// the members keep the library's layout all the same: data, stride, size,
// ownership.
#ifndef KV_REF_NCOLLECTION_ALIASEDARRAY_HXX
#define KV_REF_NCOLLECTION_ALIASEDARRAY_HXX

#include <Standard.hxx>
#include <Standard_DefineAlloc.hxx>
#include <Standard_Integer.hxx>
#include <Standard_OutOfMemory.hxx>
#include <Standard_OutOfRange.hxx>
#include <Standard_TypeMismatch.hxx>

#include <cstring>

template <int MyAlignSize = 16>
class NCollection_AliasedArray
{
public:
  DEFINE_STANDARD_ALLOC

  NCollection_AliasedArray (Standard_Integer theStride)
  : myData (NULL), myStride (theStride), mySize (0), myDeletable (Standard_False) {}

  NCollection_AliasedArray (Standard_Integer theStride, Standard_Integer theLength)
  : myData (NULL), myStride (theStride), mySize (theLength), myDeletable (Standard_True)
  {
    if (theLength <= 0 || theStride <= 0)
      throw Standard_OutOfRange ("NCollection_AliasedArray, stride or length is not positive");
    myData = (Standard_Byte* )Standard::AllocateAligned (SizeBytes(), MyAlignSize);
    if (myData == NULL)
      throw Standard_OutOfMemory ("NCollection_AliasedArray, allocation failed");
  }

  template<typename Type_t>
  NCollection_AliasedArray (const Type_t& theBegin, Standard_Integer theLength)
  : myData ((Standard_Byte* )&theBegin), myStride ((Standard_Integer )sizeof(Type_t)),
    mySize (theLength), myDeletable (Standard_False) {}

  NCollection_AliasedArray (NCollection_AliasedArray&& theOther)
  : myData (theOther.myData), myStride (theOther.myStride), mySize (theOther.mySize),
    myDeletable (theOther.myDeletable)
  {
    theOther.myDeletable = Standard_False;
  }

  ~NCollection_AliasedArray()
  {
    if (myDeletable)
      Standard::FreeAligned (myData);
  }

  Standard_Integer Stride() const { return myStride; }
  Standard_Integer Size() const { return mySize; }
  Standard_Integer Length() const { return mySize; }
  Standard_Boolean IsEmpty() const { return mySize == 0; }
  Standard_Integer Lower() const { return 0; }
  Standard_Integer Upper() const { return mySize - 1; }
  Standard_Boolean IsDeletable() const { return myDeletable; }
  Standard_Boolean IsAllocated() const { return myDeletable; }
  Standard_Size SizeBytes() const { return size_t(myStride) * size_t(mySize); }

  NCollection_AliasedArray& Move (NCollection_AliasedArray& theOther)
  {
    if (&theOther == this)
      return *this;
    if (myDeletable)
      Standard::FreeAligned (myData);
    myStride = theOther.myStride;
    mySize = theOther.mySize;
    myDeletable = theOther.myDeletable;
    myData = theOther.myData;
    theOther.myDeletable = Standard_False;
    return *this;
  }

  template<typename Type_t> const Type_t& Value (Standard_Integer theIndex) const
  {
    return *reinterpret_cast<const Type_t*>(myData + size_t(myStride) * size_t(theIndex));
  }

  template<typename Type_t> Type_t& ChangeValue (Standard_Integer theIndex)
  {
    return *reinterpret_cast<Type_t* >(myData + size_t(myStride) * size_t(theIndex));
  }

protected:
  Standard_Byte* myData;
  Standard_Integer myStride;
  Standard_Integer mySize;
  Standard_Boolean myDeletable;
};

#endif
