#include "program/run_file.hpp"

#include <algorithm>
#include <cinttypes>
#include <new>
#include <string>

#include "program/files.hpp"
#include "program/progress.hpp"

namespace facetor {
namespace {

// The parts library's longest file name, ".dat" included.
constexpr std::size_t longest_part_name = 60;

// Whether an author names a user of the library's site, as "Real Name [username]" does.
bool has_username(std::string_view author) {
  const std::size_t open = author.rfind('[');
  return open != std::string_view::npos && author.size() > open + 2 && author.back() == ']';
}

// The --stats line of a part: what cleaning dropped, the quads and lines written, and the
// certificate or why there is none.
std::string part_summary(const part_stats& part) {
  auto count = [](std::uint64_t n, const char* what) { return std::to_string(n) + " " + what; };
  auto counted = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // Repairs are named only when there were any.
  std::string repairs;
  auto repair = [&](std::uint64_t n, const char* one, const char* many) {
    if (n == 0) return;
    repairs += (repairs.empty() ? "repaired: " : ", ") + counted(n, one, many);
  };
  repair(part.split_t_junctions, "T-junction split", "T-junctions split");
  repair(part.rewound, "triangle rewound", "triangles rewound");
  repair(part.turned_inside_out, "piece turned outside in", "pieces turned outside in");
  repair(part.collapsed_slivers, "sliver collapsed", "slivers collapsed");
  repair(part.slivers_left, "sliver left", "slivers left");
  if (!repairs.empty()) repairs += "; ";
  std::string text =
      "part: triangles dropped: " + count(part.degenerate, "degenerate (zero area), ") +
      count(part.duplicate, "duplicate; ") + repairs + counted(part.quads, "quad", "quads") +
      "; lines: " + count(part.edge_lines, "edge, ") +
      count(part.conditional_lines, "conditional; BFC ");
  if (part.certified) return text + "CERTIFY CCW";
  text += "NOCERTIFY: ";
  std::string why;
  auto add = [&](std::uint64_t n, const char* one, const char* many) {
    if (n == 0) return;
    if (!why.empty()) why += ", ";
    why += counted(n, one, many);
  };
  add(part.open_edges, "open edge", "open edges");
  add(part.inconsistent_edges, "inconsistently wound edge", "inconsistently wound edges");
  add(part.crowded_edges, "edge of more than two triangles", "edges of more than two triangles");
  // The volume means something only for a closed, consistently wound surface.
  if (why.empty()) why = part.volume < 0 ? "inside out (negative volume)" : "no volume";
  return text + why;
}

// The name a part calls itself: its output's file name, without the folders as this platform
// writes them (Windows with '\' too).
std::string part_name(const file_conversion& job) {
  auto base = [](const std::string& name) { return name_of(path_of(name).filename()); };
  return part_file_name(base(job.stl_name), base(job.dat_name));
}

// Warns of each rule of the parts library that the part's header breaks where an option or
// the output's name mends it; the part is written all the same.
void say_header_warnings(const file_conversion& job, message_sink to) {
  const std::string name = part_name(job);
  const std::string shown = shown_name(name);
  const std::string& author = job.part_header.author;
  if (author.empty())
    say(to,
        "Part %s has no author, which the parts library requires: give --author \"Real Name "
        "[username]\".\n",
        shown.c_str());
  else if (!has_username(author))
    say(to,
        "Part %s has no [username] in its author, which the parts library requires: give --author "
        "\"Real Name [username]\".\n",
        shown.c_str());
  std::string_view stem = name;
  if (stem.ends_with(".dat")) stem.remove_suffix(4);
  if (!std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      }))
    say(to,
        "Part %s has characters other than a-z, 0-9, _ and - in its name, which the parts "
        "library refuses: name the output with those alone.\n",
        shown.c_str());
  if (name.size() > longest_part_name)
    say(to,
        "Part %s has a name longer than %zu characters, which the parts library refuses: "
        "name the output shorter.\n",
        shown.c_str(), longest_part_name);
}

// Converts into a finished part, named after the output's file.
conversion convert_as_part(const file_conversion& job, byte_source& in,
                           std::optional<std::uint64_t> size, byte_sink& out,
                           build_progress* progress) {
  part_options options = job.part_header;
  options.name = part_name(job);
  conversion done;
  done.result =
      convert_part(in, size, out, done.stats, job.options, options, done.part, {}, progress);
  return done;
}

// The work of a part after its reading, counted on the progress line as a share of the
// input's size (none for an input of unknown size: the line then shows no percentage).
class build_counter final : public build_progress {
 public:
  build_counter(progress_meter& meter, std::uint64_t size) : meter_(meter), size_(size) {}
  void built(double fraction) override {
    const auto target = static_cast<std::uint64_t>(fraction * static_cast<double>(size_));
    if (target <= reported_) return;
    meter_.add_built(target - reported_);
    reported_ = target;
  }

 private:
  progress_meter& meter_;
  std::uint64_t size_;
  std::uint64_t reported_ = 0;
};

void say_too_many_files(const run_messages& to, const file_conversion& job) {
  say(to.messages, "Too many files open to convert STL file %s.\n",
      shown_name(job.stl_name).c_str());
}

exit_status convert_opened(const file_conversion& job, const run_messages& to,
                           convert_stats& stats) {
  input_file in;
  switch (open_input(job.stl_name, in)) {
    case open_input_status::ok:
      break;
    case open_input_status::cannot_open:
      say(to.messages, "Cannot open STL file %s for reading.\n", shown_name(job.stl_name).c_str());
      return exit_failed;
    case open_input_status::too_many_files:
      say_too_many_files(to, job);
      return exit_failed;
  }
  output_file out;
  // An empty name names no file: refused before anything is read, as the platform might
  // otherwise take it for the current folder only when the output is put in place.
  switch (job.dat_name.empty() ? open_output_status::cannot_create
                               : open_output(job.dat_name, in, out)) {
    case open_output_status::ok:
      break;
    case open_output_status::too_many_files:
      say_too_many_files(to, job);
      return exit_failed;
    case open_output_status::cannot_create:
      say(to.messages, "Cannot open DAT file %s for writing.\n", shown_name(job.dat_name).c_str());
      return exit_failed;
    case open_output_status::is_input:
      say(to.messages, "Cannot convert STL file %s into itself.\n",
          shown_name(job.stl_name).c_str());
      return exit_failed;
  }

  // Counting costs a clock read per block read, and nothing at all without a progress line.
  std::optional<counting_source> counted;
  if (to.progress) counted.emplace(in, *to.progress);
  byte_source& source = counted ? static_cast<byte_source&>(*counted) : in;
  // Only a regular file has a size to check its stated facet count against; other inputs are
  // told binary by a NUL in their first bytes alone.
  std::optional<std::uint64_t> size;
  if (in.regular) size = in.size;
  std::optional<build_counter> building;
  if (to.progress && job.part) building.emplace(*to.progress, size.value_or(0));
  conversion done = convert_input(job, source, size, out, building ? &*building : nullptr);
  if (building) building->built(1);  // a failed build is over too
  in.handle.close();
  if (done.result == conversion_result::ok && !commit_output(out))
    done.result = conversion_result::write_failed;
  stats = done.stats;
  return report_conversion(job, done, to);
}

}  // namespace

conversion convert_input(const file_conversion& job, byte_source& in,
                         std::optional<std::uint64_t> size, byte_sink& out,
                         build_progress* progress) {
  if (job.part) return convert_as_part(job, in, size, out, progress);
  conversion done;
  done.result = result_of(convert_stl(in, size, out, done.stats, job.options));
  return done;
}

exit_status report_conversion(const file_conversion& job, const conversion& done,
                              const run_messages& to) {
  switch (done.result) {
    case conversion_result::ok:
      break;
    case conversion_result::read_failed:
    case conversion_result::not_stl:
      say(to.messages, "Cannot read STL file %s.\n", shown_name(job.stl_name).c_str());
      return exit_failed;
    case conversion_result::too_large:
      say(to.messages, "STL file %s has too many vertices for --part.\n",
          shown_name(job.stl_name).c_str());
      return exit_failed;
    case conversion_result::write_failed:
      say(to.messages, "Cannot write DAT file %s.\n", shown_name(job.dat_name).c_str());
      return exit_failed;
  }
  // Text that is no STL at all (a README, another mesh format) converts to nothing: say so,
  // though it is no failure.
  const convert_stats& stats = done.stats;
  if (stats.triangles == 0 && stats.solids == 0 && stats.short_groups == 0 &&
      stats.cut_off_groups == 0 && stats.facet_lines == 0)
    say(to.warnings, "STL file %s holds no triangles.\n", shown_name(job.stl_name).c_str());
  if (job.part) say_header_warnings(job, to.warnings);
  if (job.stats) say_stats(to.statistics, stats);
  if (job.stats && job.part) say(to.statistics, "%s\n", part_summary(done.part).c_str());
  return exit_ok;
}

exit_status report_out_of_memory(const file_conversion& job, const run_messages& to) {
  say(to.messages, "Not enough memory to convert STL file %s.\n", shown_name(job.stl_name).c_str());
  return exit_failed;
}

run_messages standard_messages(std::string_view dat_name) {
  run_messages to;
  to.messages.stream = dat_name == "-" ? stderr : stdout;
  to.statistics.stream = stderr;
  to.warnings.stream = stderr;
  return to;
}

void say_stats(message_sink to, const convert_stats& stats) {
  say(to,
      "solids: %" PRIu64 ", triangles written: %" PRIu64 ", vertex groups dropped: %" PRIu64
      " short (fewer than three vertices), %" PRIu64
      " long (more than three, extra vertices ignored), %" PRIu64
      " cut off (by a solid or end-solid line or the end of the input)\n",
      stats.solids, stats.triangles, stats.short_groups, stats.long_groups, stats.cut_off_groups);
}

exit_status run_file(const file_conversion& job, const run_messages& to, convert_stats* written) {
  try {
    convert_stats stats;
    exit_status status = convert_opened(job, to, stats);
    if (written && status == exit_ok) *written = stats;
    return status;
  } catch (const std::bad_alloc&) {
    // Unwinding has closed the files and removed the temporary output, and given back the
    // memory the conversion held, so the message can be made.
    return report_out_of_memory(job, to);
  }
}

}  // namespace facetor
