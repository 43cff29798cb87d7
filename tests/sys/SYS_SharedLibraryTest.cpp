#include "sys/SYS_SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A library of the system opens by its file name, and a function found in
// it runs: zlib answers its version text.
TEST(SYS_SharedLibraryTest, OpensALibraryAndFindsItsFunctions)
{
    std::string why;
    void *z = SYSopenSharedLibrary("libz.so.1", &why);
    ASSERT_NE(z, nullptr) << why;
    auto version = reinterpret_cast<const char *(*)()>(SYSsharedLibrarySymbol(z, "zlibVersion"));
    ASSERT_NE(version, nullptr);
    const char *text = version();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text[0] >= '1' && text[0] <= '9') << text;
    EXPECT_EQ(SYSsharedLibrarySymbol(z, "no_such_function_here"), nullptr);
    // Opening it again gives the same library.
    EXPECT_EQ(SYSopenSharedLibrary("libz.so.1"), z);
}

// What cannot be opened answers null with a reason, never a crash.
TEST(SYS_SharedLibraryTest, MissingLibrariesAndNamesAreRefused)
{
    const struct {
        const char *name;
        const char *reasonHas;
    } cases[] = {{"libkv_no_such_library.so.7", "libkv_no_such_library.so.7"},
                 {"", "no library name"},
                 {nullptr, "no library name"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        std::string why;
        EXPECT_EQ(SYSopenSharedLibrary(c.name, &why), nullptr);
        EXPECT_NE(why.find(c.reasonHas), std::string::npos) << why;
        EXPECT_EQ(SYSopenSharedLibrary(c.name), nullptr);
    }
    EXPECT_EQ(SYSsharedLibrarySymbol(nullptr, "zlibVersion"), nullptr);
}

} // namespace

namespace {

// A table of functions loads whole, or answers why not: the missing
// library or the first missing function is named in the reason.
TEST(SYS_SharedLibraryTest, SymbolTablesLoadWholeOrSayWhatIsMissing)
{
    void *version = nullptr, *crc = nullptr, *missing = nullptr;
    const SYS_LibrarySymbol whole[] = {{"zlibVersion", &version}, {"crc32", &crc}};
    std::string why;
    ASSERT_TRUE(SYSloadLibrarySymbols("libz.so.1", whole, 2, &why)) << why;
    void *z = SYSopenSharedLibrary("libz.so.1");
    EXPECT_EQ(version, SYSsharedLibrarySymbol(z, "zlibVersion"));
    EXPECT_EQ(crc, SYSsharedLibrarySymbol(z, "crc32"));

    const struct {
        const char *library;
        const char *symbol;
        const char *reasonHas;
    } cases[] = {
        {"libkv_no_such_library.so.7", "zlibVersion",
         "cannot load the library libkv_no_such_library.so.7: "},
        {"libz.so.1", "kv_no_such_function", "libz.so.1 has no function kv_no_such_function"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        const SYS_LibrarySymbol symbols[] = {{"zlibVersion", &version}, {c.symbol, &missing}};
        std::string reason;
        EXPECT_FALSE(SYSloadLibrarySymbols(c.library, symbols, 2, &reason));
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    }
}

} // namespace
