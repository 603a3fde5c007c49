// Loading SDL on first use: the system's library with every function bound, loaded once; and
// the failures (no such library, a file that is no library, a library without SDL's functions),
// each naming the library with the dynamic linker's reason and leaving nothing loaded.
#include "platform/window/sdl_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

std::string mappedFiles() { return testing::readFile("/proc/self/maps"); }

TEST(SdlLibrary, TheSystemsSdlIsLoadedOnceWithEveryFunctionBound) {
  const auto loaded = sdlLibrary();
  const auto* problem = std::get_if<std::string>(&loaded);
  ASSERT_EQ(problem, nullptr) << *problem;
  const SdlLibrary& sdl = *std::get<const SdlLibrary*>(loaded);
#define VESTO_EXPECT_BOUND(function) EXPECT_NE(sdl.function, nullptr) << #function;
  VESTO_SDL_FUNCTIONS(VESTO_EXPECT_BOUND)
#undef VESTO_EXPECT_BOUND
  EXPECT_NE(mappedFiles().find(kSdlLibraryName), std::string::npos);

  // The functions are SDL's own: starting no subsystem at all works anywhere.
  EXPECT_EQ(sdl.SDL_Init(0), 0) << sdl.SDL_GetError();
  sdl.SDL_Quit();

  const auto again = sdlLibrary();
  ASSERT_TRUE(std::holds_alternative<const SdlLibrary*>(again));
  EXPECT_EQ(std::get<const SdlLibrary*>(again), &sdl) << "the first load is the only one";
}

TEST(SdlLibrary, AFailedLoadNamesTheLibraryGivesTheLinkersReasonAndKeepsNothingLoaded) {
  const testing::TemporaryFolder folder;
  const std::string empty_file = (folder.path() / "libSDL2-2.0.so.0").string();
  std::ofstream{empty_file};
  struct Case {
    const char* what;
    std::string name;
    std::string reason;  // words of dlerror's text
  };
  const Case cases[] = {
      {"no such library", "libvesto-no-such-library.so.0", "cannot open shared object file"},
      {"an empty file", empty_file, "file too short"},
      {"a library without SDL's functions", SDL_STAND_IN_PATH, "undefined symbol: SDL_"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    const auto loaded = loadSdlLibrary(test_case.name.c_str());
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    const std::string& problem = std::get<std::string>(loaded);
    EXPECT_EQ(problem.rfind("cannot load " + test_case.name + ": ", 0), 0u) << problem;
    EXPECT_NE(problem.find(test_case.reason), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line: " << problem;
    EXPECT_EQ(mappedFiles().find(test_case.name), std::string::npos) << "still loaded";
  }
}

}  // namespace
}  // namespace vesto
