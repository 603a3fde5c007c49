// Loading SDL with dlopen and looking its functions up with dlsym. A library once loaded is never
// closed: SDL may still hold threads and handlers of its own libraries when the program ends.
#include "platform/window/sdl_library.h"

#include "platform/host/shared_library.h"

namespace vesto {

std::variant<SdlLibrary, std::string> loadSdlLibrary(const char* name) {
  std::string failure;
  void* handle = openSharedLibrary(name, failure);
  if (handle == nullptr) return failure;
  SdlLibrary library;
#define VESTO_SDL_LOOKUP(function) \
  if (auto failed = bindFunction(handle, name, #function, library.function)) return *failed;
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
