// Loading libtermkey on first use: the system's library with every function bound, loaded once
// and able to decode; and a library that cannot be loaded, named with the dynamic linker's reason.
#include "platform/keyboard/termkey_library.h"

#include <gtest/gtest.h>

#include <string>

namespace vesto {
namespace {

TEST(TermkeyLibrary, TheSystemsLibtermkeyIsLoadedOnceWithEveryFunctionBound) {
  const auto loaded = termkeyLibrary();
  const auto* problem = std::get_if<std::string>(&loaded);
  ASSERT_EQ(problem, nullptr) << *problem;
  const TermkeyLibrary& termkey = *std::get<const TermkeyLibrary*>(loaded);
#define VESTO_EXPECT_BOUND(function) EXPECT_NE(termkey.function, nullptr) << #function;
  VESTO_TERMKEY_FUNCTIONS(VESTO_EXPECT_BOUND)
#undef VESTO_EXPECT_BOUND

  // The functions are libtermkey's own: they decode a key.
  TermKey* keys = termkey.termkey_new_abstract("xterm", TERMKEY_FLAG_UTF8);
  ASSERT_NE(keys, nullptr);
  termkey.termkey_push_bytes(keys, "\x1b[A", 3);
  TermKeyKey key{};
  EXPECT_EQ(termkey.termkey_getkey(keys, &key), TERMKEY_RES_KEY);
  EXPECT_EQ(key.type, TERMKEY_TYPE_KEYSYM);
  EXPECT_EQ(key.code.sym, TERMKEY_SYM_UP);
  termkey.termkey_destroy(keys);

  const auto again = termkeyLibrary();
  ASSERT_TRUE(std::holds_alternative<const TermkeyLibrary*>(again));
  EXPECT_EQ(std::get<const TermkeyLibrary*>(again), &termkey) << "the first load is the only one";
}

TEST(TermkeyLibrary, AFailedLoadNamesTheLibraryAndGivesTheLinkersReason) {
  const char* name = "libvesto-no-such-termkey.so.1";
  const auto loaded = loadTermkeyLibrary(name);
  ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
  const std::string& problem = std::get<std::string>(loaded);
  EXPECT_EQ(problem.rfind(std::string("cannot load ") + name + ": ", 0), 0u) << problem;
  EXPECT_NE(problem.find("cannot open shared object file"), std::string::npos) << problem;
}

}  // namespace
}  // namespace vesto
