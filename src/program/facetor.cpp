// The facetor program: reads the command line, runs what it asks for, and answers with an exit
// status.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "program/batch.hpp"
#include "program/command_line.hpp"
#include "program/console.hpp"
#include "program/files.hpp"
#include "program/progress.hpp"
#include "program/run_file.hpp"

namespace facetor {
namespace {

// Prints `text` on standard output for --help or --version: exit 0, or 1 when it could not be
// written (a full disk, a closed pipe).
int print_text(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return exit_ok;
  std::fputs("Cannot write to standard output.\n", stderr);
  return exit_failed;
}

// The bytes of the named files, for the progress line's percent; 0 when any size is not known
// beforehand, as for standard input or a pipe.
std::uint64_t total_size(std::span<const std::string> names) {
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    std::error_code error;
    if (name == "-" || !std::filesystem::is_regular_file(path_of(name), error)) return 0;
    total += std::filesystem::file_size(path_of(name), error);
    if (error) return 0;
  }
  return total;
}

// The progress line the command line asks for: none when quiet, or when standard error is no
// terminal and --progress was not given.
std::optional<progress_style> progress_wanted(const command_line& command) {
  if (command.progress == progress_mode::always) return progress_style::lines;
  if (command.progress == progress_mode::automatic && standard_error_is_terminal())
    return progress_style::terminal;
  return std::nullopt;
}

// One file, as the command line names it.
exit_status convert_one(const command_line& command) {
  const file_conversion job = {command.stl_name, command.dat_name, command.options,
                               command.stats,    command.part,     command.part_header};
  run_messages to = standard_messages(command.dat_name);
  std::optional<progress_style> style = progress_wanted(command);
  if (!style) return run_file(job, to);
  // The messages wait until the progress line is gone, so that they cannot run into it.
  progress_meter meter(*style, total_size(std::span(&command.stl_name, 1)), 0, command.part);
  std::string messages, statistics, warnings;
  const run_messages shown = to;
  to.messages.text = &messages;
  to.statistics.text = &statistics;
  to.warnings.text = &warnings;
  to.progress = &meter;
  exit_status status = run_file(job, to);
  meter.finish();
  if (!messages.empty()) say(shown.messages, "%s", messages.c_str());
  if (!warnings.empty()) say(shown.warnings, "%s", warnings.c_str());
  if (!statistics.empty()) say(shown.statistics, "%s", statistics.c_str());
  return status;
}

exit_status convert_each(const command_line& command) {
  std::optional<progress_meter> meter;
  if (std::optional<progress_style> style = progress_wanted(command))
    meter.emplace(*style, total_size(command.names), command.names.size(), command.part);
  return run_batch(command, meter ? &*meter : nullptr);
}

}  // namespace
}  // namespace facetor

int main(int argc, char** argv) {
  using namespace facetor;
  // Before anything is opened, so that no file takes a closed stream's place and gets messages.
  if (!fill_closed_standard_streams()) return exit_failed;
  remove_unfinished_outputs_when_stopped();
  use_binary_standard_streams();
  command_line command =
      read_command_line(program_arguments(argc, argv).after_name(), names_matching);
  switch (command.asks) {
    case request::convert:
      return convert_one(command);
    case request::each:
      return convert_each(command);
    case request::no_file:
      std::fputs(no_file_usage().c_str(), stdout);
      return exit_usage;
    case request::help:
      return print_text(usage() + option_help());
    case request::version:
      return print_text(std::string(program_name) + " " FACETOR_VERSION "\n");
    case request::bad_option:
      std::fputs((command.problem + "\n" + usage()).c_str(), stderr);
      return exit_usage;
  }
  return exit_usage;
}
