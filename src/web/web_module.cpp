// The web page's WebAssembly module: the C functions that web/facetor-api.js calls around
// web_convert, and the progress it reports to the page's worker.
#include <emscripten.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_convert.hpp"

namespace {

// Hands (bytes read, size) to the worker's handler, when it set one.
EM_JS(void, tell_progress, (double read, double size), {
  if (Module.facetorProgress) Module.facetorProgress(read, size);
});

// The texts of a run, numbered as facetor-api.js numbers them.
enum text_kind { dat = 0, dat_name = 1, messages = 2, stats = 3 };

const std::string& text_of(const facetor::web_run& run, int which) {
  switch (which) {
    case dat:
      return run.dat;
    case dat_name:
      return run.dat_name;
    case messages:
      return run.messages;
    default:
      return run.stats;
  }
}

}  // namespace

extern "C" {

// Converts the `stl_size` bytes at `stl` with the program's arguments at `arguments`, each
// ended by a NUL, the file's name last; null when memory ran out before the conversion began.
EMSCRIPTEN_KEEPALIVE facetor::web_run* facetor_web_convert(const char* arguments,
                                                           std::size_t arguments_size,
                                                           const char* stl, std::size_t stl_size) {
  try {
    std::vector<std::string> args;
    for (std::string_view rest(arguments, arguments_size); !rest.empty();) {
      const std::size_t end = rest.find('\0');
      args.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    auto progress = [](std::uint64_t read, std::uint64_t size) {
      tell_progress(static_cast<double>(read), static_cast<double>(size));
    };
    return new facetor::web_run(facetor::web_convert(args, {stl, stl_size}, progress));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

EMSCRIPTEN_KEEPALIVE int facetor_web_status(const facetor::web_run* run) { return run->status; }

EMSCRIPTEN_KEEPALIVE const char* facetor_web_text(const facetor::web_run* run, int which) {
  return text_of(*run, which).data();
}

EMSCRIPTEN_KEEPALIVE std::size_t facetor_web_size(const facetor::web_run* run, int which) {
  return text_of(*run, which).size();
}

EMSCRIPTEN_KEEPALIVE void facetor_web_free(facetor::web_run* run) { delete run; }

}  // extern "C"
