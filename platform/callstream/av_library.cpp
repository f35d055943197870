/*
 * Opens three shared libraries and fills a table of function pointers from them. Both public
 * functions read one function-local static, so the first call does the loading and its outcome,
 * table or error text, stands for the rest of the run. load_library hands a failure to its caller,
 * while loaded_library aborts on one.
 */
#include "platform/callstream/av_library.hpp"

#include <dlfcn.h>

#include <cstdlib>

extern "C" {
#include <libavutil/macros.h>
}

namespace varn_callstream::av {
namespace {

// The major version comes from the headers, because struct layouts can change between majors; a
// major of 61 gives "libavcodec.so.61".
struct Sonames {
  const char* avcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
  const char* avutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  const char* swscale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
};

struct Handles {
  void* avcodec = nullptr;
  void* avutil = nullptr;
  void* swscale = nullptr;
};

std::expected<void*, std::string> open_library(const char* soname) {
  if (void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    return handle;
  }
  // Read once and kept: dlerror clears the error, so a second call would return null.
  const char* reason = ::dlerror();
  return std::unexpected(std::string("cannot load ") + soname + ": " +
                         (reason != nullptr ? reason : "unknown error"));
}

std::expected<Library, std::string> open_libraries() {
  const Sonames sonames;
  Handles handles;
  // libavutil goes first because the other two depend on it, so its absence is reported under its
  // own name.
  for (auto [handle, soname] :
       {std::pair{&handles.avutil, sonames.avutil}, std::pair{&handles.avcodec, sonames.avcodec},
        std::pair{&handles.swscale, sonames.swscale}}) {
    auto opened = open_library(soname);
    if (!opened) {
      return std::unexpected(opened.error());
    }
    *handle = *opened;
  }
  Library library;
// One missing function fails the whole load, so a returned Library has no null pointers.
#define VARN_AV_RESOLVE(lib, name)                                                              \
  library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handles.lib, #name));              \
  if (library.name == nullptr) {                                                                \
    return std::unexpected(std::string("cannot load ") + sonames.lib + ": it has no " + #name); \
  }
  VARN_AV_FUNCTIONS(VARN_AV_RESOLVE)
#undef VARN_AV_RESOLVE
  return library;
}

const std::expected<Library, std::string>& the_library() {
  // Loaded by the first caller, on whichever thread that is; never unloaded (see the header).
  static const std::expected<Library, std::string> library = open_libraries();
  return library;
}

}  // namespace

std::expected<const Library*, std::string> load_library() {
  const auto& library = the_library();
  if (!library) {
    return std::unexpected(library.error());
  }
  return &*library;
}

const Library& loaded_library() {
  const auto& library = the_library();
  if (!library) {
    std::abort();  // a codec handle exists only after a successful load
  }
  return *library;
}

}  // namespace varn_callstream::av
