// libdrm loaded when the console display opens a card, not when a program starts: a run on
// another display never loads it. Owns the table of its functions.
#pragma once

#include <xf86drm.h>
#include <xf86drmMode.h>

#include <string>
#include <variant>

namespace vesto {

// The library's soname (see openSharedLibrary).
inline constexpr const char* kDrmLibraryName = "libdrm.so.2";

// Every libdrm function the console display calls. A call through anything but this table would
// not link: the programs do not link libdrm.
#define VESTO_DRM_FUNCTIONS(X) \
  X(drmIoctl)                  \
  X(drmGetCap)                 \
  X(drmSetMaster)              \
  X(drmDropMaster)             \
  X(drmModeGetResources)       \
  X(drmModeFreeResources)      \
  X(drmModeGetConnector)       \
  X(drmModeFreeConnector)      \
  X(drmModeGetEncoder)         \
  X(drmModeFreeEncoder)        \
  X(drmModeGetCrtc)            \
  X(drmModeFreeCrtc)           \
  X(drmModeSetCrtc)            \
  X(drmModeAddFB)              \
  X(drmModeRmFB)               \
  X(drmModeDirtyFB)

// libdrm's functions, typed as its headers declare them; all of them set once the table exists.
struct DrmLibrary {
#define VESTO_DRM_ENTRY(name) decltype(&::name) name = nullptr;
  VESTO_DRM_FUNCTIONS(VESTO_DRM_ENTRY)
#undef VESTO_DRM_ENTRY
};

// libdrm, loaded and looked up on the first call; every later call gives the same table, or the
// same failure: one line that names the library and gives the dynamic linker's reason.
std::variant<const DrmLibrary*, std::string> drmLibrary();

}  // namespace vesto
