/*
 * Checks the COM shim's BSTR, VARIANT, SAFEARRAY and GUID helpers on their own, without a codec.
 * It covers string lengths with embedded nuls and null inputs, VariantClear on owned strings and
 * arrays, array bounds, element type and lock counting, and GUID comparison by value.
 */
#include "com/ComPtr.h"

#include <gtest/gtest.h>

TEST(ComShim, BstrKeepsLengthAndEmbeddedNuls)
{
    // The literal holds five characters plus a terminator. The explicit length 5 keeps the nul at
    // index 2, and the shim still adds a terminator at index 5.
    const wchar_t text[] = L"ab\0cd";
    BSTR s = SysAllocStringLen(text, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(s[3], L'c');
    EXPECT_EQ(s[5], L'\0');
    SysFreeString(s);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(ComShim, VariantClearFreesStringsAndArrays)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"reel");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(names, nullptr);
    // The strings are handed to the array and the array to the variant, so VariantClear is the
    // only release of all three.
    static_cast<BSTR*>(names->pvData)[0] = SysAllocString(L"a");
    static_cast<BSTR*>(names->pvData)[1] = SysAllocString(L"b");
    v.vt = VT_SAFEARRAY;
    v.parray = names;
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(ComShim, SafeArrayBoundsTypeAndLocking)
{
    // A lower bound of 3 with 4 elements gives an upper bound of 3 + 4 − 1 = 6.
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 3, 4);
    ASSERT_NE(a, nullptr);
    LONG low = 0, high = 0;
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &high), S_OK);
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 6);
    EXPECT_EQ(vt, VT_R4);
    EXPECT_EQ(SafeArrayGetLBound(a, 2, &low), DISP_E_BADINDEX);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(a, &data), S_OK);
    static_cast<float*>(data)[3] = 0.5f;
    // Access locks the array, so destruction is refused while it is locked. The second unaccess
    // has no lock left to release.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
}

TEST(ComShim, GuidComparesByValue)
{
    constexpr GUID a = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    GUID b = a;
    EXPECT_TRUE(a == b);
    // Only the last byte changes, from 11 to 12, so a sorts before b.
    b.Data4[7] = 12;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
}
