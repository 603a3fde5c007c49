// Loading a library on demand: dlopen by soname, every failure in the dynamic linker's words.
#include "platform/host/shared_library.h"

namespace vesto {

std::string dynamicLinkerReason(const char* fallback) {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : fallback;
}

void* openSharedLibrary(const char* name, std::string& failure) {
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    failure = std::string("cannot load ") + name + ": " + dynamicLinkerReason("no reason given");
  }
  return handle;
}

}  // namespace vesto
