#pragma once
// A colour of the receiver's window compared with a tolerance, as an assertion that says what it saw.

#include <gtest/gtest.h>

#include "tests/support/receiver_window.h"

namespace interop {

::testing::AssertionResult near(const qv::test::Rgb& got, const qv::test::Rgb& want, int tolerance);

}  // namespace interop
