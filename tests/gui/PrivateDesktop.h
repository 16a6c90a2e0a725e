#pragma once
// A desktop of the test's own: a private X server (Xvfb) with a window
// manager (openbox), on which one test runs again in a child process. Real
// clicks, wheel turns and keys (the X server's test extension) then reach
// the program as they would on a user's desktop, without another test's
// window in the way and without disturbing the tests on the shared screen.
//
//   TEST_F(Suite, Name)
//   {
//       if (!guitest::IsOnPrivateDesktop())
//           return guitest::RunOnPrivateDesktop();
//       ... the test itself ...
//   }
#include <string>

namespace guitest {

// True in the child process that runs on the private desktop.
bool IsOnPrivateDesktop();

// Starts the private desktop, runs the current test there and reports its
// result as this test's: its failures fail this test, a skip there skips it.
// Skips only when Xvfb or openbox is not installed; a desktop that does not
// come up fails the test. The screen is nWidth x nHeight pixels. A test that
// does not end there within CTest's limit for a test fails before that limit,
// with what it wrote and (where gdb is installed) where its threads stood.
void RunOnPrivateDesktop(int nWidth = 1600, int nHeight = 1000);

// A fixture whose set-up (windows, the toolkit) runs only on the private
// desktop: the test's own process only hands the test over.
//
//   class MyScreenTest : public guitest::COnPrivateDesktop<MyTest> {};
template <class TFixture>
class COnPrivateDesktop : public TFixture {
protected:
    static void SetUpTestSuite()
    {
        if (IsOnPrivateDesktop()) TFixture::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        if (IsOnPrivateDesktop()) TFixture::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (IsOnPrivateDesktop()) TFixture::SetUp();
    }
    void TearDown() override
    {
        if (IsOnPrivateDesktop()) TFixture::TearDown();
    }
};

} // namespace guitest
