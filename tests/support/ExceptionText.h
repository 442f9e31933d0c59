#pragma once
// The check of an exception's type and exact text that every test uses: the text of an
// exception is behaviour, so a test names the type it expects and the whole message.

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace snapdeck::test {

// Runs Body and tells whether it threw E (exactly E when Exact, else E or a descendant) whose
// what() is Text.
template <class E, class F>
::testing::AssertionResult ThrowsText(F&& Body, const std::string& Text, bool Exact) {
  try {
    Body();
  } catch (const E& e) {
    if (Exact && typeid(e) != typeid(E))
      return ::testing::AssertionFailure() << "threw a descendant (" << typeid(e).name()
                                           << ") of the type expected, \"" << e.what() << "\"";
    if (e.what() != Text)
      return ::testing::AssertionFailure()
             << "threw \"" << e.what() << "\", expected \"" << Text << "\"";
    return ::testing::AssertionSuccess();
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure()
           << "threw another type (" << typeid(e).name() << "), \"" << e.what() << "\"";
  } catch (...) {
    return ::testing::AssertionFailure() << "threw something that is no std::exception";
  }
  return ::testing::AssertionFailure() << "threw nothing, expected \"" << Text << "\"";
}

}  // namespace snapdeck::test

// Runs Statement and checks that it throws ExceptionType or a descendant with the text Text.
#define EXPECT_THROW_TEXT(Statement, ExceptionType, Text) \
  EXPECT_TRUE(::snapdeck::test::ThrowsText<ExceptionType>([&] { Statement; }, Text, false))
// The same, with exactly ExceptionType: a descendant fails.
#define EXPECT_THROW_EXACTLY(Statement, ExceptionType, Text) \
  EXPECT_TRUE(::snapdeck::test::ThrowsText<ExceptionType>([&] { Statement; }, Text, true))
