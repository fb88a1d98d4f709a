/*
 * Checks the usage message built from a program name and its option text, comparing whole strings
 * so that every blank and line break counts. The main test runs short_usage over a table that
 * covers where an item ends, when a line wraps and how a long item is cut. A second test captures
 * standard output to show that pr_short_usage prints such a message.
 */
#include <gtest/gtest.h>

#include <string>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

// `head` followed by `count` copies of `c`.
std::string run(std::string_view head, std::size_t count, char c) {
  // The count leaves out the head: run("-", 65, 'a') is 66 characters long.
  return std::string(head).append(count, c);
}

struct usage_row {
  std::string name, option_text, message, why;
};

TEST(ShortUsage, OneItemPerOptionLineWrappedAt78Columns) {
  const std::string indent(12, ' ');  // as wide as "usage:  tool"
  const std::string long_name(100, 'n');
  // "usage:  " takes 8 columns and the name 100, so the first line is over the limit before any
  // item is added.
  const std::string long_indent(108, ' ');
  // With "usage:  p" at 9 columns and 3 more for the blank and brackets, 66 characters end at
  // column 78 and 67 at 79, one on each side of the limit.
  const std::string option_66 = run("-", 65, 'a');
  const std::string option_67 = run("-", 66, 'a');
  // Items of 19 characters take 22 columns: three fill a line to exactly 78.
  const std::string i19[] = {run("-a", 17, 'a'), run("-b", 17, 'b'), run("-c", 17, 'c'),
                             run("-d", 17, 'd')};
  // A blank ends an item unless '<' or '[' follows it, so "-n number" gives "-n" but "-r <a> <b>
  // [c]" stays whole. The 14 characters of "-opt0 <value0>" take 17 columns: three items after the
  // 12 of "usage:  tool" reach 63, and a fourth would make 80.
  const usage_row rows[] = {
      {"tool", "", "usage:  tool\n", "no option lines"},
      {"tool", "-i <file>  input file\n-o <file>  output file\n-v  verbose",
       "usage:  tool [-i <file>] [-o <file>] [-v]\n", "three options"},
      {"tool",
       "-opt0 <value0>  description\n-opt1 <value1>  description\n-opt2 <value2>  description\n"
       "-opt3 <value3>  description\n-opt4 <value4>  description\n-opt5 <value5>  description\n"
       "-opt6 <value6>  description\n-opt7 <value7>  description\n",
       "usage:  tool [-opt0 <value0>] [-opt1 <value1>] [-opt2 <value2>]\n" + indent +
           " [-opt3 <value3>] [-opt4 <value4>] [-opt5 <value5>]\n" + indent +
           " [-opt6 <value6>] [-opt7 <value7>]\n",
       "a fourth item would bring a line to 80"},
      {"tool",
       i19[0] + "\n" + i19[1] + "\n" + i19[2] + "\n" + i19[3] + "\n" + i19[0] + "\n" + i19[1] +
           "\n" + i19[2],
       "usage:  tool [" + i19[0] + "] [" + i19[1] + "] [" + i19[2] + "]\n" + indent + " [" +
           i19[3] + "] [" + i19[0] + "] [" + i19[1] + "]\n" + indent + " [" + i19[2] + "]\n",
       "lines of exactly 78 keep their last item"},
      {"p", option_66 + "  text", "usage:  p [" + option_66 + "]\n", "a first line of 78"},
      {"p", option_67 + "  text", run("usage:  p\n", 9, ' ') + " [" + option_67 + "]\n",
       "79 wraps, and the item is not measured again"},
      {"tool", "  -a  indented\n-b  text\nplain line -c\n\n-d <x> [y]  both",
       "usage:  tool [-b] [-d <x> [y]]\n", "only lines starting with '-'"},
      {"tool", "-r <a> <b> [c]  desc\n-n number  count\n-a -b  both",
       "usage:  tool [-r <a> <b> [c]] [-n] [-a]\n", "placeholders stay after single blanks"},
      {"tool", "-v\tverbose mode\n-q  quiet", "usage:  tool [-v\tverbose] [-q]\n",
       "a tab does not end an item"},
      {"tool", "-x <n>", "usage:  tool [-x <n>]\n", "an item at the end of the text"},
      {"tool", "-x <n>\n-y\n", "usage:  tool [-x <n>] [-y]\n", "an item at a line break"},
      {"tool", "-x \n-y <", "usage:  tool [-x] [-y <]\n", "a blank before a line break"},
      {"tool", run("-", 89, 'z') + "  desc",
       "usage:  tool\n" + indent + run(" [-", 79, 'z') + "]\n",
       "an option run cut to its first 80 characters"},
      {"tool", run("-a <", 90, 'b') + ">",
       "usage:  tool\n" + indent + run(" [-a <", 76, 'b') + "]\n",
       "the cut falls inside a placeholder"},
      {long_name, "-a\n-b",
       "usage:  " + long_name + "\n" + long_indent + " [-a]\n" + long_indent + " [-b]\n",
       "no limit on the name: every item on its own line"},
  };
  for (const usage_row& r : rows) EXPECT_EQ(short_usage(r.name, r.option_text), r.message) << r.why;
  // A blank that ends the text ends its item too, whatever lies in memory past the text.
  EXPECT_EQ(short_usage("tool", std::string_view("-x <n>").substr(0, 3)), "usage:  tool [-x]\n");
}

TEST(PrShortUsage, PrintsTheMessageOnStandardOutput) {
  // Capturing has to start before the call; GetCapturedStdout then ends it and returns the text,
  // so the message is compared and not shown in the test's output.
  testing::internal::CaptureStdout();
  pr_short_usage("tool", "-i <file>  input file\n-v  verbose");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "usage:  tool [-i <file>] [-v]\n");
}

}  // namespace
