#include "web/web_convert.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "program/batch.hpp"
#include "program/command_line.hpp"
#include "program/run_file.hpp"

namespace facetor {
namespace {

// The file's bytes, handed out as the readers ask for them, with the progress told about a
// hundred times in all, and at the end.
class memory_input final : public byte_source {
 public:
  memory_input(std::string_view bytes, const web_progress& progress)
      : rest_(bytes), size_(bytes.size()), progress_(progress) {}
  std::ptrdiff_t read(std::span<char> into) override {
    const std::size_t n = std::min(into.size(), rest_.size());
    std::memcpy(into.data(), rest_.data(), n);
    rest_.remove_prefix(n);
    const std::uint64_t done = size_ - rest_.size();
    if (progress_ && (done >= next_told_ || rest_.empty()) && done != told_) {
      progress_(done, size_);
      told_ = done;
      next_told_ = done + size_ / 100 + 1;
    }
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string_view rest_;
  std::uint64_t size_;
  const web_progress& progress_;
  std::uint64_t told_ = 0, next_told_ = 0;
};

struct string_output final : byte_sink {
  std::string& bytes;
  explicit string_output(std::string& b) : bytes(b) {}
  bool write(std::span<const char> more) override {
    bytes.append(more.data(), more.size());
    return true;
  }
};

}  // namespace

web_run web_convert(std::span<const std::string> args, std::string_view stl,
                    const web_progress& progress) {
  web_run run;
  std::vector<char*> words;
  for (const std::string& arg : args) words.push_back(const_cast<char*>(arg.c_str()));
  const command_line command = read_command_line(words);
  if (command.asks == request::bad_option) {
    run.status = exit_usage;
    run.messages = command.problem + "\n";
    return run;
  }
  // The page names one input and no output, and asks for nothing else: anything other than a
  // plain conversion is its own mistake.
  if (command.asks != request::convert || command.names.size() != 1) {
    run.status = exit_usage;
    run.messages = "The page names one STL file and no other.\n";
    return run;
  }
  // The output is named as --each names it, and the counts are always made: the page shows them.
  const file_conversion job = {command.stl_name, each_output_name(command.stl_name, ""),
                               command.options,  true,
                               command.part,     command.part_header};
  run.dat_name = job.dat_name;
  run_messages to;
  to.messages.text = &run.messages;
  to.warnings.text = &run.messages;
  to.statistics.text = &run.stats;
  try {
    memory_input in(stl, progress);
    string_output out(run.dat);
    run.status = report_conversion(job, convert_input(job, in, stl.size(), out), to);
  } catch (const std::bad_alloc&) {
    run.dat = {};  // gives its memory back for the message
    run.status = report_out_of_memory(job, to);
  }
  if (run.status != exit_ok) run.dat.clear();
  return run;
}

}  // namespace facetor
