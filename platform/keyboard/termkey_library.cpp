// Loading libtermkey with dlopen and looking its functions up with dlsym; once loaded it stays.
#include "platform/keyboard/termkey_library.h"

#include "platform/host/shared_library.h"

namespace vesto {

std::variant<TermkeyLibrary, std::string> loadTermkeyLibrary(const char* name) {
  std::string failure;
  void* handle = openSharedLibrary(name, failure);
  if (handle == nullptr) return failure;
  TermkeyLibrary library;
// Expands to one lookup per listed function, so termkey_getkey is sought by that very name and
// stored in the member so called; the first that fails returns its reason, and no half-filled
// table gets out.
#define VESTO_TERMKEY_LOOKUP(function) \
  if (auto failed = bindFunction(handle, name, #function, library.function)) return *failed;
  VESTO_TERMKEY_FUNCTIONS(VESTO_TERMKEY_LOOKUP)
#undef VESTO_TERMKEY_LOOKUP
  return library;
}

std::variant<const TermkeyLibrary*, std::string> termkeyLibrary() {
  // Initialised once even if threads race here; a failure is kept too, so loading is not tried
  // again.
  static const std::variant<TermkeyLibrary, std::string> loaded =
      loadTermkeyLibrary(kTermkeyLibraryName);
  // Points into the static above, so it stays valid after the return.
  if (const auto* library = std::get_if<TermkeyLibrary>(&loaded)) return library;
  return std::get<std::string>(loaded);
}

}  // namespace vesto
