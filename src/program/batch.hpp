// --each: many files converted at once, each by the single-file run, their messages in the
// order of the names.
#pragma once

#include <string>
#include <string_view>

#include "program/command_line.hpp"
#include "program/run_file.hpp"

namespace facetor {

// The file --each writes for `stl_name`: NAME.stl (the suffix in any letter case) gives
// NAME.dat, any other NAME gives NAME.dat; beside the input, or in `output_dir` when that is
// not empty.
std::string each_output_name(std::string_view stl_name, std::string_view output_dir);

// Converts every name of `command` (which asks for request::each). First refuses, converting
// nothing, a name "-", an output folder that is none, two names with one output and an output
// that is one of the inputs (exit_usage). Then runs run_file on `command.jobs` threads (0: one
// per core); prints each file's messages, and with --stats its counts, in the order of the
// names, and the total counts last. exit_failed when any file failed.
exit_status run_batch(const command_line& command, progress_meter* progress);

}  // namespace facetor
