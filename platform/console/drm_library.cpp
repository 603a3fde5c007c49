// Loading libdrm with dlopen and looking its functions up with dlsym; once loaded it stays.
#include "platform/console/drm_library.h"

#include "platform/host/shared_library.h"

namespace vesto {
namespace {

// Binding stops at the first function that cannot be found and returns that failure, so a table
// handed out has every entry set. The handle is never closed, because the table's pointers lead
// into the loaded library.
std::variant<DrmLibrary, std::string> loadDrmLibrary() {
  std::string failure;
  void* handle = openSharedLibrary(kDrmLibraryName, failure);
  if (handle == nullptr) return failure;
  DrmLibrary library;
#define VESTO_DRM_LOOKUP(function)                                                        \
  if (auto failed = bindFunction(handle, kDrmLibraryName, #function, library.function)) { \
    return *failed;                                                                       \
  }
  VESTO_DRM_FUNCTIONS(VESTO_DRM_LOOKUP)
#undef VESTO_DRM_LOOKUP
  return library;
}

}  // namespace

std::variant<const DrmLibrary*, std::string> drmLibrary() {
  // Initialised once, even when first calls race; a failure is kept as well, so later calls do not
  // retry.
  static const std::variant<DrmLibrary, std::string> loaded = loadDrmLibrary();
  if (const auto* library = std::get_if<DrmLibrary>(&loaded)) return library;
  return std::get<std::string>(loaded);
}

}  // namespace vesto
