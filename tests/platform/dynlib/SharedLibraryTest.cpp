// Libraries opened on first use: a missing library or function is a clear
// error that leaves the caller's pointers alone.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "platform/dynlib/SharedLibrary.h"

namespace {

using CosFn = double (*)(double);

// LoadSymbols gets one library name and a list of Symbol entries, each pairing a function name
// with the pointer variable to fill. Both pointers must come back set from a single call.
TEST(SharedLibrary, ResolvesEveryFunctionOfALibrary)
{
    double (*pfnCos)(double) = nullptr;
    double (*pfnSqrt)(double) = nullptr;
    std::string strError;
    // The error text is streamed only when the assertion fails, so a load problem on the test
    // machine shows its reason.
    ASSERT_TRUE(
        dynlib::LoadSymbols("libm.so.6", {dynlib::Symbol("cos", pfnCos), dynlib::Symbol("sqrt", pfnSqrt)}, &strError))
        << strError;
    ASSERT_NE(pfnCos, nullptr);
    // cos(0) = 1 and sqrt(16) = 4 are exact, so DOUBLE_EQ can demand them from the resolved
    // pointers.
    EXPECT_DOUBLE_EQ(pfnCos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(pfnSqrt(16.0), 4.0);
}

// One case fails at the library, the other at a function inside a library that opens. In the
// second case "cos" exists, yet its pointer must still stay null, so the fill must be all or
// nothing.
TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamedAndFillsNothing)
{
    const struct {
        const char* pszLibrary;
        const char* pszFunction;
        const char* pszNamed; // what the reason must mention
    } aCases[] = {
        {"libterravane-no-such-library.so.1", "cos", "libterravane-no-such-library.so.1"},
        {"libm.so.6", "no_such_function_here", "no_such_function_here"},
    };
    for (const auto& c : aCases) {
        double (*pfnCos)(double) = nullptr;
        double (*pfnOther)(double) = nullptr;
        std::string strError;
        EXPECT_FALSE(dynlib::LoadSymbols(
            c.pszLibrary, {dynlib::Symbol("cos", pfnCos), dynlib::Symbol(c.pszFunction, pfnOther)}, &strError));
        EXPECT_EQ(pfnCos, nullptr) << c.pszLibrary;
        EXPECT_EQ(pfnOther, nullptr) << c.pszLibrary;
        // The reason has to name what was missing: the library path in the first case, the
        // function name in the second.
        EXPECT_NE(strError.find(c.pszNamed), std::string::npos) << strError;
    }
}

// Four threads race on each CLibraryOnce object. Every thread must get the same answer, true for
// libm and false for the missing library.
TEST(SharedLibrary, LoadedOnceFromAnyThreadAndTheOutcomeKept)
{
    dynlib::CLibraryOnce good("libm.so.6"), bad("libterravane-no-such-library.so.1");
    CosFn pfnCos = nullptr, pfnBad = nullptr;
    std::vector<std::thread> aThreads;
    // Each result is stored as char rather than bool, because std::vector<bool> packs its elements
    // into shared bytes and the threads write their slots concurrently.
    std::vector<char> abGood(4), abBad(4);
    for (size_t i = 0; i < abGood.size(); ++i)
        aThreads.emplace_back([&, i] {
            abGood[i] = good.Load({dynlib::Symbol("cos", pfnCos)}, nullptr);
            abBad[i] = bad.Load({dynlib::Symbol("cos", pfnBad)}, nullptr);
        });
    for (auto& t : aThreads)
        t.join();
    for (size_t i = 0; i < abGood.size(); ++i) {
        EXPECT_TRUE(abGood[i]);
        EXPECT_FALSE(abBad[i]);
    }
    // Once the threads are joined, the pointer filled by the racing loads is callable.
    EXPECT_DOUBLE_EQ(pfnCos(0.0), 1.0);
    std::string strError;
    // A later call on the failed object fails again with a "cannot be loaded" reason and still
    // writes nothing, so the outcome is kept.
    EXPECT_FALSE(bad.Load({dynlib::Symbol("cos", pfnBad)}, &strError));
    EXPECT_NE(strError.find("cannot be loaded"), std::string::npos) << strError;
    EXPECT_EQ(pfnBad, nullptr);
}

} // namespace
