// Libraries that a display needs only once it is in use, loaded then with dlopen instead of at
// every start, and their functions looked up with dlsym; each failure in the dynamic linker's
// own words, as one line that names the library.
#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>

namespace vesto {

// dlerror()'s text, or `fallback` when it has none.
std::string dynamicLinkerReason(const char* fallback);

// The library `name`, loaded with every function bound now (a library that lacks one fails
// here, not in the middle of a run) and its symbols kept to itself. Given by its soname, the
// dynamic linker's own search finds it: nothing in the environment or the settings can point a
// guard that runs as root elsewhere. Null on failure, with `failure` set to
// "cannot load NAME: REASON".
void* openSharedLibrary(const char* name, std::string& failure);

// The function `symbol` of the library `handle` (loaded as `name`) into `entry`; on failure the
// library is closed and the "cannot load NAME: REASON" line given.
template <typename Function>
std::optional<std::string> bindFunction(void* handle, const char* name, const char* symbol,
                                        Function& entry) {
  ::dlerror();  // a symbol found with a null value leaves no error of its own
  entry = reinterpret_cast<Function>(::dlsym(handle, symbol));
  if (entry != nullptr) return std::nullopt;
  std::string failure = std::string("cannot load ") + name + ": " +
                        dynamicLinkerReason((std::string(symbol) + " is null").c_str());
  ::dlclose(handle);
  return failure;
}

}  // namespace vesto
