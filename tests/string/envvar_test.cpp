#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <string>
#include <utility>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

using namespace std::string_literals;

#ifdef _WIN32
// Windows' C runtime has no setenv; _putenv_s sets a variable, and removes it when the value
// is empty: no variable there has an empty value.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
constexpr bool empty_values_exist = false;
#else
constexpr bool empty_values_exist = true;
#endif

// Names unlikely to exist anywhere else, set for each test and unset after it.
const std::string long_name = "FACETOR_TEST_" + std::string(200, 'L');
const std::pair<std::string, std::string> variables[] = {
    {"FACETOR_TEST_HOME", "/h/me"},
    {"FACETOR_TEST_B", "bee"},
    {"FACETOR_TEST_E", ""},
    {"FACETOR_TEST_D", "$FACETOR_TEST_HOME"},
    {"FACETOR_TEST_X.Y", "dot"},
    {"FACETOR_TEST_B\tz", "tab"},
    {long_name, "long"},
    {"FACETOR_TEST_EQ", "x=y"},
};

class EnvvarSubst : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, value] : variables)
      ASSERT_EQ(setenv(name.c_str(), value.c_str(), 1), 0) << name;
    unsetenv("FACETOR_TEST_NOPE");
  }
  void TearDown() override {
    for (const auto& [name, value] : variables) unsetenv(name.c_str());
  }
};

TEST_F(EnvvarSubst, ReplacesDefinedReferencesAndCopiesTheRest) {
  struct row {
    std::string text, result;
  };
  const row rows[] = {
      {"$FACETOR_TEST_HOME/x", "/h/me/x"},
      {"a$FACETOR_TEST_HOME", "a/h/me"},
      {"$FACETOR_TEST_HOME:x", "/h/me:x"},
      {"$FACETOR_TEST_HOME\\x", "/h/me\\x"},
      {"$FACETOR_TEST_HOME x", "/h/me x"},
      {"$FACETOR_TEST_NOPE/x", "$FACETOR_TEST_NOPE/x"},
      {"$", "$"},
      {"a$", "a$"},
      {"$/x", "$/x"},
      {"$ x", "$ x"},
      {"$$", "$$"},
      {"", ""},
      {"$FACETOR_TEST_E/x", empty_values_exist ? "/x" : "$FACETOR_TEST_E/x"},
      // The first name is "FACETOR_TEST_HOME$FACETOR_TEST_B", which is not defined.
      {"$FACETOR_TEST_HOME$FACETOR_TEST_B", "$FACETOR_TEST_HOMEbee"},
      {"$FACETOR_TEST_D", "$FACETOR_TEST_HOME"},  // a value is not substituted again
      {"$FACETOR_TEST_X.Y", "dot"},
      {"$FACETOR_TEST_B\tz", "tab"},
      {"$FACETOR_TEST_B.x $FACETOR_TEST_B", "$FACETOR_TEST_B.x bee"},
      {"/$FACETOR_TEST_B/$FACETOR_TEST_B:", "/bee/bee:"},
      {"$" + long_name + "/x", "long/x"},
      {"$FACETOR_TEST_B\0x"s, "$FACETOR_TEST_B\0x"s},  // getenv would read only up to the NUL
      {"\0$FACETOR_TEST_B"s, "\0bee"s},                // a NUL before the '$' does not matter
      {"$FACETOR_TEST_B\0"s, "$FACETOR_TEST_B\0"s},
      // No name holds a '=': getenv would find "FACETOR_TEST_EQ=x" in FACETOR_TEST_EQ's entry.
      {"$FACETOR_TEST_EQ=x", "$FACETOR_TEST_EQ=x"},
      {"$FACETOR_TEST_EQ", "x=y"},
  };
  for (const row& r : rows) EXPECT_EQ(envvar_subst(r.text), r.result) << '"' << r.text << '"';
}

// An environment can hold an entry such as "=NAME=value", which getenv finds when asked for
// "=NAME"; a reference to it is still copied unchanged, as no name may hold a '='.
TEST(EnvvarSubstOwnEnvironment, NoNameStartsWithAnEqualsSign) {
  char odd_entry[] = "=FACETOR_TEST_Q=found";
  char long_entry[] = "FACETOR_TEST_LONGER_THAN_ANY_NAME_HERE=1";
  char* own_environment[] = {odd_entry, long_entry, nullptr};
  char** saved = environ;
  environ = own_environment;
  std::string result = envvar_subst("$=FACETOR_TEST_Q/x");
  environ = saved;
  EXPECT_EQ(result, "$=FACETOR_TEST_Q/x");
}

// A word of many '$' holds a name per '$', each running to the word's end; only the last one
// here is defined.
TEST_F(EnvvarSubst, FindsTheLastReferenceOfALongWord) {
  const std::string dollars(100'000, '$');
  EXPECT_EQ(envvar_subst(dollars + "FACETOR_TEST_B/" + dollars),
            dollars.substr(1) + "bee/" + dollars);
}

}  // namespace
