#include "program/run_file.hpp"

#include <cinttypes>
#include <new>

#include "program/files.hpp"

namespace facetor {
namespace {

exit_status convert_opened(const file_conversion& job, const run_messages& to) {
  input_file in;
  if (!open_input(job.stl_name, in)) {
    say(to.messages, "Cannot open STL file %s for reading.\n", shown_name(job.stl_name).c_str());
    return exit_failed;
  }
  output_file out;
  switch (open_output(job.dat_name, in, out)) {
    case open_output_status::ok:
      break;
    case open_output_status::cannot_create:
      say(to.messages, "Cannot open DAT file %s for writing.\n", shown_name(job.dat_name).c_str());
      return exit_failed;
    case open_output_status::is_input:
      say(to.messages, "Cannot convert STL file %s into itself.\n",
          shown_name(job.stl_name).c_str());
      return exit_failed;
  }

  convert_stats stats;
  // Only a regular file has a size to check its stated facet count against; other inputs are
  // told binary by a NUL in their first bytes alone.
  std::optional<std::uint64_t> size;
  if (in.regular) size = in.size;
  convert_status status = convert_stl(in, size, out, stats, job.options);
  in.handle.close();
  if (status == convert_status::ok && !commit_output(out)) status = convert_status::write_failed;

  switch (status) {
    case convert_status::ok:
      break;
    case convert_status::read_failed:
    case convert_status::not_stl:
      say(to.messages, "Cannot read STL file %s.\n", shown_name(job.stl_name).c_str());
      return exit_failed;
    case convert_status::write_failed:
      say(to.messages, "Cannot write DAT file %s.\n", shown_name(job.dat_name).c_str());
      return exit_failed;
  }
  if (job.stats)
    say(to.statistics,
        "solids: %" PRIu64 ", triangles written: %" PRIu64 ", vertex groups dropped: %" PRIu64
        " short (fewer than three vertices), %" PRIu64
        " long (more than three, extra vertices ignored), %" PRIu64
        " cut off (by a solid or end-solid line or the end of the input)\n",
        stats.solids, stats.triangles, stats.short_groups, stats.long_groups,
        stats.cut_off_groups);
  return exit_ok;
}

}  // namespace

run_messages standard_messages(std::string_view dat_name) {
  run_messages to;
  to.messages.stream = dat_name == "-" ? stderr : stdout;
  to.statistics.stream = stderr;
  return to;
}

exit_status run_file(const file_conversion& job, const run_messages& to) {
  try {
    return convert_opened(job, to);
  } catch (const std::bad_alloc&) {
    // Unwinding has closed the files and removed the temporary output, and given back the
    // memory the conversion held, so the message can be made.
    say(to.messages, "Not enough memory to convert STL file %s.\n",
        shown_name(job.stl_name).c_str());
    return exit_failed;
  }
}

}  // namespace facetor
