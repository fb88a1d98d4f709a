// One file's conversion as the program runs it: open the files, convert, put the output in
// place, report. A batch runs it once per file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "facetor/convert.hpp"
#include "part/part_builder.hpp"
#include "program/messages.hpp"

namespace facetor {

class progress_meter;

enum exit_status : int { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

// One file to convert, as a command line names it.
struct file_conversion {
  std::string stl_name;              // "-" is standard input
  std::string dat_name = "out.dat";  // "-" is standard output
  convert_options options;
  bool stats = false;        // after success, say what was written and dropped
  bool part = false;         // write a finished part (--part)
  part_options part_header;  // its title, author and crease angle
};

// Where one run's lines go: its messages, the --stats line, warnings about a run that did not
// fail, and the progress line's count of bytes read (when one is shown).
struct run_messages {
  message_sink messages;
  message_sink statistics;
  message_sink warnings;
  progress_meter* progress = nullptr;
};

// The streams of a single run: messages on standard output, or on standard error when the
// LDraw data goes to standard output (`dat_name` "-"), so the two never mix; the statistics
// line and warnings on standard error.
run_messages standard_messages(std::string_view dat_name);

// Converts one file. On success the output holds the whole conversion (and an input without
// a single solid, facet or vertex line gets a warning); on any failure (a file that cannot be
// opened, read or written, the output being the input, too little memory, too many files
// open) one message names the file, and the file that had the output's name is left as it was. The
// counts of a successful conversion go to `written` when given.
exit_status run_file(const file_conversion& job, const run_messages& to,
                     convert_stats* written = nullptr);

// --- The conversion itself, files aside ----------------------------------------------------
// run_file opens the files around these; the web page's module calls them on bytes in memory.

// What converting one input gave.
struct conversion {
  conversion_result result = conversion_result::ok;
  convert_stats stats;
  part_stats part;  // with --part
};

// Converts `in` (of `size` bytes, when known) into `out` as `job` asks: plainly or as a part,
// whose work after the reading `progress` hears of when given.
conversion convert_input(const file_conversion& job, byte_source& in,
                         std::optional<std::uint64_t> size, byte_sink& out,
                         build_progress* progress = nullptr);

// Says what became of a conversion, its output put in place or not: a failure's message, or
// the warning for an input without STL and, with --stats, the counts. Returns the exit status.
exit_status report_conversion(const file_conversion& job, const conversion& done,
                              const run_messages& to);

// Says that memory ran out while converting `job`; returns the exit status.
exit_status report_out_of_memory(const file_conversion& job, const run_messages& to);

// Writes the --stats line of `stats`.
void say_stats(message_sink to, const convert_stats& stats);

}  // namespace facetor
