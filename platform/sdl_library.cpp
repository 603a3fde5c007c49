// Loading SDL with dlopen and looking its functions up with dlsym, each failure given in the
// dynamic linker's own words. A library once loaded is never closed: SDL may still hold threads
// and handlers of its own libraries when the program ends.
#include "platform/sdl_library.h"

#include <dlfcn.h>

#include <optional>

namespace vesto {
namespace {

std::string reasonOrElse(const char* fallback) {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : fallback;
}

// The function `symbol` of `handle`, into `entry`; or why the library gives none.
template <typename Function>
std::optional<std::string> lookUp(void* handle, const char* symbol, Function& entry) {
  ::dlerror();  // a symbol found with a null value leaves no error of its own
  entry = reinterpret_cast<Function>(::dlsym(handle, symbol));
  if (entry != nullptr) return std::nullopt;
  return reasonOrElse((std::string(symbol) + " is null").c_str());
}

}  // namespace

std::variant<SdlLibrary, std::string> loadSdlLibrary(const char* name) {
  const std::string cannot_load = std::string("cannot load ") + name + ": ";
  // Every function bound now: a library that lacks one fails here, where the window can still
  // give way, and not in the middle of a run.
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return cannot_load + reasonOrElse("no reason given");
  SdlLibrary library;
#define VESTO_SDL_LOOKUP(function)                                       \
  if (auto reason = lookUp(handle, #function, library.function)) {       \
    ::dlclose(handle);                                                   \
    return cannot_load + *reason;                                        \
  }
  VESTO_SDL_FUNCTIONS(VESTO_SDL_LOOKUP)
#undef VESTO_SDL_LOOKUP
  return library;
}

std::variant<const SdlLibrary*, std::string> sdlLibrary() {
  static const std::variant<SdlLibrary, std::string> loaded = loadSdlLibrary(kSdlLibraryName);
  if (const auto* library = std::get_if<SdlLibrary>(&loaded)) return library;
  return std::get<std::string>(loaded);
}

}  // namespace vesto
