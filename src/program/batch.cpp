#include "program/batch.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/compat.hpp"
#include "program/files.hpp"
#include "program/progress.hpp"

namespace facetor {

namespace {

namespace fs = std::filesystem;

bool has_stl_suffix(std::string_view name) {
  if (name.size() < 4) return false;
  auto is = [](char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
  std::string_view suffix = name.substr(name.size() - 4);
  return suffix[0] == '.' && is(suffix[1], 's') && is(suffix[2], 't') && is(suffix[3], 'l');
}

// What tells the file `name` leads to from others before anything is written: the file's
// identity when it exists (a hard link, or another spelling on a file system that ignores
// letter case, is the same file), else the absolute path of the file that writing it would
// create, the links on the way followed (a link to a file not made yet included).
std::string file_key(const std::string& name) {
  file_identity identity;
  if (identity_of_name(name, identity)) {
    std::string key = "file";
    for (std::uint64_t word : identity.words) key += " " + std::to_string(word);
    return key;
  }
  const std::string destination = output_destination(name);
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(path_of(destination), error), error);
  return "path " + (error ? destination : name_of(path));
}

// The refusals that come before any file is converted; an empty text when there are none.
std::string plan_problem(const command_line& command, const std::vector<std::string>& outputs) {
  const std::vector<std::string>& names = command.names;
  if (std::find(names.begin(), names.end(), "-") != names.end())
    return "Cannot convert standard input with --each.";
  if (!command.output_dir.empty()) {
    std::error_code error;
    if (!fs::is_directory(path_of(command.output_dir), error))
      return "Cannot find output folder " + shown_name(command.output_dir) + ".";
  }
  std::map<std::string, std::size_t> inputs, written;
  for (std::size_t i = 0; i < names.size(); ++i) inputs.emplace(file_key(names[i]), i);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string key = file_key(outputs[i]);
    auto [first, fresh] = written.emplace(key, i);
    if (!fresh)
      return "Both " + shown_name(names[first->second]) + " and " + shown_name(names[i]) +
             " would be written to " + shown_name(outputs[i]) + ".";
    if (auto input = inputs.find(key); input != inputs.end())
      return "Output " + shown_name(outputs[i]) + " of " + shown_name(names[i]) +
             " would overwrite input " + shown_name(names[input->second]) + ".";
  }
  return {};
}

void add(convert_stats& total, const convert_stats& one) {
  total.solids += one.solids;
  total.triangles += one.triangles;
  total.short_groups += one.short_groups;
  total.long_groups += one.long_groups;
  total.cut_off_groups += one.cut_off_groups;
}

// Each line of `text` after `prefix`.
std::string prefix_lines(const std::string& prefix, std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    out += prefix;
    out += text.substr(0, end);
    text.remove_prefix(end);
  }
  return out;
}

// One file of the batch: what its run said, held until the files before it are reported.
struct file_report {
  std::string messages;
  std::string statistics;
  std::string warnings;
  exit_status status = exit_ok;
  convert_stats written;
  bool done = false;
};

}  // namespace

std::string each_output_name(std::string_view stl_name, std::string_view output_dir) {
  std::string name(has_stl_suffix(stl_name) ? stl_name.substr(0, stl_name.size() - 4) : stl_name);
  name += ".dat";
  if (output_dir.empty()) return name;
  // Joined with '/', which every platform takes, so that messages show the same name
  // everywhere; a folder given with its final separator (or Windows' "C:") needs none.
  const std::string file = name_of(path_of(name).filename());
  if (!path_of(output_dir).has_filename()) return std::string(output_dir) + file;
  return std::string(output_dir) + "/" + file;
}

exit_status run_batch(const command_line& command, progress_meter* progress) {
  const std::vector<std::string>& names = command.names;
  std::vector<std::string> outputs;
  for (const std::string& name : names)
    outputs.push_back(each_output_name(name, command.output_dir));
  if (std::string problem = plan_problem(command, outputs); !problem.empty()) {
    say({stderr}, "%s\n", problem.c_str());
    return exit_usage;
  }

  // Workers take the next name as they come free; this thread prints each file's report once
  // it and all before it are done.
  std::vector<file_report> reports(names.size());
  std::mutex finished;
  std::condition_variable one_finished;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < names.size();) {
      file_report report;
      run_messages to;
      to.messages.text = &report.messages;
      to.statistics.text = &report.statistics;
      to.warnings.text = &report.warnings;
      to.progress = progress;
      report.status = run_file(
          {names[i], outputs[i], command.options, command.stats, command.part, command.part_header},
          to, &report.written);
      report.done = true;
      {
        std::lock_guard<std::mutex> lock(finished);
        reports[i] = std::move(report);
      }
      one_finished.notify_all();
      if (progress) progress->file_done();
    }
  };
  std::size_t jobs = command.jobs > 0 ? command.jobs : std::thread::hardware_concurrency();
  // Each run holds its input and its output open; a few descriptors are left for the rest.
  constexpr std::size_t files_per_run = 2, files_kept_free = 4;
  const std::size_t may_open = files_that_may_still_open();
  jobs = std::min(jobs, may_open > files_kept_free ? (may_open - files_kept_free) / files_per_run
                                                   : std::size_t{1});
  jobs = std::clamp<std::size_t>(jobs, 1, names.size());
  std::vector<compat::joining_thread> workers;
  try {
    for (std::size_t j = 0; j < jobs; ++j) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: those started do the work, or this one alone.
    if (workers.empty()) work();
  }

  std::size_t failed = 0;
  convert_stats total;
  for (std::size_t i = 0; i < names.size(); ++i) {
    file_report report;
    {
      std::unique_lock<std::mutex> lock(finished);
      one_finished.wait(lock, [&] { return reports[i].done; });
      report = std::move(reports[i]);
    }
    std::unique_lock<std::mutex> no_progress_line;
    if (progress) no_progress_line = progress->hold();
    // Collected lines hold no NUL: names in them are shown with control bytes escaped.
    if (!report.messages.empty()) say({stdout}, "%s", report.messages.c_str());
    if (!report.warnings.empty()) say({stderr}, "%s", report.warnings.c_str());
    if (!report.statistics.empty())
      say({stderr}, "%s", prefix_lines(shown_name(names[i]) + ": ", report.statistics).c_str());
    if (report.status != exit_ok)
      ++failed;
    else
      add(total, report.written);
  }
  workers.clear();
  if (progress) progress->finish();
  if (command.stats) {
    say({stderr}, "total: %zu converted, %zu failed; ", names.size() - failed, failed);
    say_stats({stderr}, total);
  }
  return failed > 0 ? exit_failed : exit_ok;
}

}  // namespace facetor
