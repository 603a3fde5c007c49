// libtermkey loaded when the terminal display's key decoder starts, at the first bytes typed,
// not when a program starts: with libunibilium it is two more libraries to load and relocate,
// which a run would otherwise pay for before its first screen. Owns the table of its functions.
#pragma once

#include <termkey.h>

#include <string>
#include <variant>

namespace vesto {

// The library's soname (see openSharedLibrary).
inline constexpr const char* kTermkeyLibraryName = "libtermkey.so.1";

// Every libtermkey function the platform calls. A call through anything but this table would not
// link: the programs do not link libtermkey.
#define VESTO_TERMKEY_FUNCTIONS(X) \
  X(termkey_new_abstract)          \
  X(termkey_destroy)               \
  X(termkey_get_buffer_remaining)  \
  X(termkey_push_bytes)            \
  X(termkey_getkey)                \
  X(termkey_getkey_force)

// libtermkey's functions, typed as its header declares them; all of them set once the table
// exists.
struct TermkeyLibrary {
#define VESTO_TERMKEY_ENTRY(name) decltype(&::name) name = nullptr;
  VESTO_TERMKEY_FUNCTIONS(VESTO_TERMKEY_ENTRY)
#undef VESTO_TERMKEY_ENTRY
};

// libtermkey, loaded and looked up on the first call; every later call gives the same table, or
// the same failure: one line that names the library and gives the dynamic linker's reason.
std::variant<const TermkeyLibrary*, std::string> termkeyLibrary();

// One load of the library `name` and the lookup of every function; a failure closes what it
// opened. The decoder loads only kTermkeyLibraryName, through termkeyLibrary(); other names are
// for the tests of failures.
std::variant<TermkeyLibrary, std::string> loadTermkeyLibrary(const char* name);

}  // namespace vesto
