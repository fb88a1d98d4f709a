// The web page's conversion: one STL file held in memory, converted as the program converts a
// file of that name, with the same options, bytes, messages and --stats lines. The module
// (web_module.cpp) hands it to the page's JavaScript; the tests call it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace facetor {

// What a conversion gave the page.
struct web_run {
  int status = 0;        // the program's exit status: 0, 1 (the file failed) or 2 (a wrong option)
  std::string dat;       // the LDraw bytes; empty unless the status is 0
  std::string dat_name;  // NAME.dat, the name --each would give the output of NAME.stl
  std::string messages;  // the lines the program would print: a message, a warning
  std::string stats;     // what --stats would print after a conversion that succeeded
};

// Hears now and then how many of the input's bytes were read, of how many.
using web_progress = std::function<void(std::uint64_t read, std::uint64_t size)>;

// Converts `stl`, the bytes of the file named by the last of `args` (the others are the
// program's options, as on its command line), into a web_run.
web_run web_convert(std::span<const std::string> args, std::string_view stl,
                    const web_progress& progress = {});

}  // namespace facetor
