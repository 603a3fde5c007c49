// The window display: the screen's exact pixels in an SDL window (or full screen on the bare
// console), PC keys from the window's keyboard, Ctrl-C, Ctrl-Break and a request to close the
// window as the interrupt, and the bell as a short tone or, without sound, a flash.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/display/display.h"
#include "platform/window/window_picture.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace vesto {

struct SdlLibrary;

class WindowDisplay final : public Display {
 public:
  struct Options {
    std::string title;
    int scale = 0;              // VESTO_SCALE; 0 fits the window
    bool bare_console = false;  // full screen, no pointer
    // SDL's video drivers to try in turn, so that a failure names the one that should have
    // worked; none: SDL's own choice (SDL_VIDEODRIVER).
    std::vector<std::string> video_drivers;
    // Counts the wakes of the signals a wait must serve (the interrupt, SIGTERM, SIGHUP): the
    // event wait cannot be woken by them, so it looks at this between short waits and comes back
    // when it changed.
    std::function<unsigned()> signal_wakes;
  };

  // Loads SDL (the first time) and opens the window, or says in one line why it cannot: the line
  // names the library and gives the dynamic linker's reason where SDL itself cannot be loaded.
  static std::variant<std::unique_ptr<WindowDisplay>, std::string> open(Options options);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void enterMode(VideoMode mode) override;
  void present(const ScreenView& view) override;
  void bell() override;
  InputEvent nextInput(InputWait wait) override;
  void pause(std::chrono::nanoseconds length) override;
  void endRun(RunEnd how, const ScreenView& last) override;
  // The window closes with the run: its last frame is never drawn. At exit that drawing went
  // through graphics libraries (Mesa's shader compiler) that may already be ending, and could
  // hang there.
  bool keepsLastFrame() const override { return false; }

 private:
  explicit WindowDisplay(Options options);
  std::optional<std::string> start();
  // The renderer for SDL's video driver `driver`, or why none could be made.
  std::optional<std::string> makeRenderer(const std::string& driver);
  // Opens the sound for the bell's tone, once; where it cannot, the bell flashes from then on.
  void openSound();
  void close();

  // Handles every event waiting, then redraws if the window asked for it.
  void drainEvents();
  // Waits up to `longest` for an event (a little longer below a millisecond's resolution: never).
  void waitForEvents(std::chrono::nanoseconds longest);
  void handle(const SDL_Event& event);
  void queue(InputEvent input);
  bool signalArrived();

  void upload();
  void render();
  // Takes the flash off once its time is over.
  void updateFlash();

  Options options_;
  const SdlLibrary* sdl_ = nullptr;  // set once SDL is loaded; the objects below need it
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool sound_tried_ = false;        // the first bell opens the sound
  std::uint32_t audio_device_ = 0;  // 0: no sound, the bell flashes
  std::vector<std::int16_t> tone_;
  bool started_ = false;

  std::optional<Framebuffer> shown_;  // the screen last presented
  bool flash_uploaded_ = false;       // the texture holds the flashed picture
  bool needs_render_ = false;
  BellFlash flash_;
  std::deque<InputEvent> inputs_;
  unsigned seen_wakes_ = 0;
};

}  // namespace vesto
