// SDL2 loaded the first time a window is opened, not when a program starts: SDL brings some fifty
// shared libraries (sound servers, X11, Wayland, codecs), which a headless or terminal run would
// otherwise load and relocate at every start. Owns the table of SDL functions the platform calls.
#pragma once

#include <SDL.h>

#include <string>
#include <variant>

namespace vesto {

// The library's soname (see openSharedLibrary).
inline constexpr const char* kSdlLibraryName = "libSDL2-2.0.so.0";

// Every SDL function the platform calls. A call through anything but this table would not link:
// the programs do not link SDL.
#define VESTO_SDL_FUNCTIONS(X)                                                                   \
  X(SDL_GetError)                                                                                \
  X(SDL_SetHint)                                                                                 \
  X(SDL_SetHintWithPriority)                                                                     \
  X(SDL_Init)                                                                                    \
  X(SDL_InitSubSystem)                                                                           \
  X(SDL_QuitSubSystem)                                                                           \
  X(SDL_Quit)                                                                                    \
  X(SDL_GetCurrentVideoDriver)                                                                   \
  X(SDL_GetDisplayUsableBounds)                                                                  \
  X(SDL_CreateWindow)                                                                            \
  X(SDL_ShowWindow)                                                                              \
  X(SDL_DestroyWindow)                                                                           \
  X(SDL_ShowCursor)                                                                              \
  X(SDL_CreateRenderer)                                                                          \
  X(SDL_DestroyRenderer)                                                                         \
  X(SDL_GetRendererOutputSize)                                                                   \
  X(SDL_SetRenderDrawColor)                                                                      \
  X(SDL_RenderClear)                                                                             \
  X(SDL_RenderCopy)                                                                              \
  X(SDL_RenderPresent)                                                                           \
  X(SDL_CreateTexture)                                                                           \
  X(SDL_DestroyTexture)                                                                          \
  X(SDL_SetTextureScaleMode)                                                                     \
  X(SDL_LockTexture)                                                                             \
  X(SDL_UnlockTexture)                                                                           \
  X(SDL_StartTextInput)                                                                          \
  X(SDL_PollEvent)                                                                               \
  X(SDL_WaitEventTimeout)                                                                        \
  X(SDL_PeepEvents)                                                                              \
  X(SDL_OpenAudioDevice)                                                                         \
  X(SDL_PauseAudioDevice)                                                                        \
  X(SDL_QueueAudio)                                                                              \
  X(SDL_GetQueuedAudioSize)                                                                      \
  X(SDL_CloseAudioDevice)                                                                        \
  X(SDL_sin)

// SDL's functions, typed as its headers declare them; all of them set once the table exists.
struct SdlLibrary {
#define VESTO_SDL_ENTRY(name) decltype(&::name) name = nullptr;
  VESTO_SDL_FUNCTIONS(VESTO_SDL_ENTRY)
#undef VESTO_SDL_ENTRY
};

// SDL, loaded and looked up on the first call; every later call gives the same table, or the
// same failure: one line that names the library and gives the dynamic linker's reason.
std::variant<const SdlLibrary*, std::string> sdlLibrary();

// One load of the library `name` (found as dlopen finds it) and the lookup of every function.
// A failure closes what it opened. The facility loads only kSdlLibraryName, through
// sdlLibrary(); other names are for the tests of failures.
std::variant<SdlLibrary, std::string> loadSdlLibrary(const char* name);

}  // namespace vesto
