// The window display on SDL2, called through the table loaded when the window opens: an index
// framebuffer turned through the palette into a streaming texture drawn with nearest filtering,
// keys and close requests queued in the order they came, and waits that sleep in SDL's event wait.
#include "platform/window/window_display.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <utility>

#include "platform/display/screen_dump.h"
#include "platform/window/late_wakeup_errors.h"
#include "platform/window/sdl_library.h"
#include "platform/window/window_keys.h"

namespace vesto {
namespace {

// The longest single event wait: how soon a signal that arrived during a wait is noticed.
constexpr std::chrono::milliseconds kSignalCheck{50};
// SDL's bare console has no event wait of its own and would poll every millisecond; sleeping in
// steps of this length keeps keys prompt without that.
constexpr std::chrono::milliseconds kBareConsoleStep{10};
// Keys typed while the program does not read are kept up to this many; the rest are dropped.
constexpr std::size_t kMaxQueuedInputs = 1024;

constexpr int kToneRate = 22050;
constexpr double kToneHz = 880.0;
constexpr double kToneSeconds = 0.15;
constexpr double kToneFadeSeconds = 0.005;  // no click at either end
constexpr double kToneLevel = 0.25 * 32767.0;

std::string sdlError(const SdlLibrary& sdl, const char* call) {
  return std::string(call) + ": " + sdl.SDL_GetError();
}

// SDL and its sound server start threads; a signal for the process must reach the facility's
// thread, so they are started with the interrupt and termination signals blocked.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

// Where no sound device exists the sound libraries SDL tries say so on the standard error output,
// a dozen lines at every start; the bell's flash already answers for that, so they are not shown.
class StandardErrorSilenced {
 public:
  StandardErrorSilenced() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nothing >= 0) ::dup2(nothing, STDERR_FILENO);
    if (nothing >= 0) ::close(nothing);
  }
  ~StandardErrorSilenced() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_ = -1;
};

// SDL's own sine: the programs need no maths library of their own for this one wave.
std::vector<std::int16_t> makeTone(const SdlLibrary& sdl) {
  const auto samples = static_cast<std::size_t>(kToneRate * kToneSeconds);
  const auto fade = static_cast<double>(kToneRate) * kToneFadeSeconds;
  std::vector<std::int16_t> tone(samples);
  for (std::size_t index = 0; index < samples; ++index) {
    const auto at = static_cast<double>(index);
    const double envelope =
        std::min({1.0, at / fade, static_cast<double>(samples - index) / fade});
    tone[index] = static_cast<std::int16_t>(
        kToneLevel * envelope * sdl.SDL_sin(2.0 * std::numbers::pi * kToneHz * at / kToneRate));
  }
  return tone;
}

void sleepFor(std::chrono::nanoseconds length) {
  if (length <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
  const timespec request{.tv_sec = static_cast<std::time_t>(seconds.count()),
                         .tv_nsec = static_cast<long>((length - seconds).count())};
  ::clock_nanosleep(CLOCK_MONOTONIC, 0, &request, nullptr);
}

}  // namespace

WindowDisplay::WindowDisplay(Options options) : options_(std::move(options)) {
  if (options_.signal_wakes) seen_wakes_ = options_.signal_wakes();
}

std::variant<std::unique_ptr<WindowDisplay>, std::string> WindowDisplay::open(Options options) {
  std::unique_ptr<WindowDisplay> display(new WindowDisplay(std::move(options)));
  if (auto problem = display->start()) return std::move(*problem);
  return display;
}

WindowDisplay::~WindowDisplay() { close(); }

std::optional<std::string> WindowDisplay::start() {
  // SDL is loaded only now, when a window is to open: a run on another display never loads it.
  auto loaded = sdlLibrary();
  if (auto* problem = std::get_if<std::string>(&loaded)) return std::move(*problem);
  sdl_ = std::get<const SdlLibrary*>(loaded);
  // The facility handles the interrupt and termination signals itself; left on, SDL would turn
  // them into a quit event that nobody reads.
  sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Closing the window is a request the program answers (the guard refuses it), not a quit.
  sdl_->SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  sdl_->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl_->SDL_SetHint(SDL_HINT_APP_NAME, options_.title.c_str());
  passOverLateWakeupErrors();
  SignalsBlocked blocked;
  if (options_.video_drivers.empty()) {
    if (sdl_->SDL_Init(SDL_INIT_VIDEO) != 0) return sdlError(*sdl_, "SDL_Init");
  } else {
    std::string failures;
    for (const std::string& driver : options_.video_drivers) {
      // Over an SDL_VIDEODRIVER that is set but empty, which SDL's own hint would not be.
      sdl_->SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
      if (sdl_->SDL_Init(SDL_INIT_VIDEO) == 0) {
        failures.clear();
        break;
      }
      failures += (failures.empty() ? "" : "; ") + sdlError(*sdl_, ("SDL_Init " + driver).c_str());
    }
    if (!failures.empty()) return failures;
  }
  started_ = true;
  // Where no real driver starts SDL falls back to drivers that show nothing; a window nobody
  // can see would wait for keys nobody can type.
  const std::string driver = sdl_->SDL_GetCurrentVideoDriver();
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (driver == invisible) return "SDL found no display, only its driver " + driver;
  }

  SDL_Rect usable{};
  if (sdl_->SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  const WindowSize size = initialWindowSize(usable.w, usable.h, options_.scale);
  // Hidden until the renderer is made: an OpenGL renderer makes SDL create the window anew, and
  // the window shown must be the one that stays.
  const Uint32 flags =
      SDL_WINDOW_HIDDEN |
      (options_.bare_console ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE);
  window_ = sdl_->SDL_CreateWindow(options_.title.c_str(), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                             static_cast<int>(SDL_WINDOWPOS_CENTERED), size.width, size.height,
                             flags);
  if (window_ == nullptr) return sdlError(*sdl_, "SDL_CreateWindow");
  if (auto problem = makeRenderer(driver)) return problem;
  // Opaque texels: the picture is copied, never blended, so that a software copy of one format
  // to the same is a plain stretch.
  texture_ = sdl_->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               Framebuffer::kWidth, Framebuffer::kHeight);
  if (texture_ == nullptr) return sdlError(*sdl_, "SDL_CreateTexture");
  sdl_->SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  sdl_->SDL_ShowWindow(window_);
  if (options_.bare_console) sdl_->SDL_ShowCursor(SDL_DISABLE);
  sdl_->SDL_StartTextInput();
  needs_render_ = true;
  drainEvents();
  return std::nullopt;
}

std::optional<std::string> WindowDisplay::makeRenderer(const std::string& driver) {
  // An X window takes the picture from SDL's software renderer through the window's own image in
  // shared memory: a 640 x 200 picture stretched by whole blocks costs the processor little,
  // and no OpenGL stack is loaded and compiled (where OpenGL itself runs on the processor, that
  // alone held the first frame up by some 80 ms). Elsewhere (Wayland, the bare console) SDL has
  // no such image and makes its renderer of choice.
  if (driver == "x11") {
    sdl_->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = sdl_->SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ != nullptr) return std::nullopt;
  }
  renderer_ = sdl_->SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = sdl_->SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return sdlError(*sdl_, "SDL_CreateRenderer");
  return std::nullopt;
}

void WindowDisplay::openSound() {
  sound_tried_ = true;
  // The sound's threads, like the window's, leave the interrupt and termination to the facility.
  const SignalsBlocked blocked;
  const StandardErrorSilenced quiet;
  if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec wanted{};
  wanted.freq = kToneRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  SDL_AudioSpec obtained{};
  audio_device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  // Without a device the sound stays started, unused, until the window closes: quitting it now
  // would wait for its device watch (ALSA's sleeps 0.1 s at a time) while the bell holds up the
  // program.
  if (audio_device_ == 0) return;
  tone_ = makeTone(*sdl_);
  sdl_->SDL_PauseAudioDevice(audio_device_, 0);
}

void WindowDisplay::close() {
  if (audio_device_ != 0) sdl_->SDL_CloseAudioDevice(audio_device_);
  audio_device_ = 0;
  if (texture_ != nullptr) sdl_->SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  if (renderer_ != nullptr) sdl_->SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_ != nullptr) sdl_->SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (started_) sdl_->SDL_Quit();
  started_ = false;
}

void WindowDisplay::enterMode(VideoMode) {
  // Both modes are drawn in the same window: the start mode as its 80 x 25 characters.
}

void WindowDisplay::present(const ScreenView& view) {
  Framebuffer picture = pixelsOf(view);
  if (!shown_ || *shown_ != picture) {
    shown_ = std::move(picture);
    upload();
    needs_render_ = true;
  }
  updateFlash();
  if (needs_render_) render();
}

void WindowDisplay::bell() {
  // The sound opens with the first bell, not with the window: finding that no sound device
  // exists takes milliseconds, and most runs never ring.
  if (!sound_tried_) openSound();
  if (audio_device_ != 0) {
    const auto tone_bytes = static_cast<Uint32>(tone_.size() * sizeof(std::int16_t));
    // A burst of bells sounds as one long tone, never a queue that plays on after the run.
    if (sdl_->SDL_GetQueuedAudioSize(audio_device_) < tone_bytes) {
      sdl_->SDL_QueueAudio(audio_device_, tone_.data(), tone_bytes);
    }
    return;
  }
  flash_.ring(BellFlash::Clock::now());
  updateFlash();
}

InputEvent WindowDisplay::nextInput(InputWait wait) {
  for (;;) {
    drainEvents();
    updateFlash();
    if (!inputs_.empty()) {
      const InputEvent input = inputs_.front();
      inputs_.pop_front();
      return input;
    }
    if (wait == InputWait::Poll || signalArrived()) return {.kind = InputKind::None};
    waitForEvents(kSignalCheck);
  }
}

void WindowDisplay::pause(std::chrono::nanoseconds length) {
  const auto deadline = std::chrono::steady_clock::now() + length;
  for (;;) {
    drainEvents();
    updateFlash();
    if (signalArrived()) return;
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::nanoseconds::zero()) return;
    waitForEvents(std::min<std::chrono::nanoseconds>(remaining, kSignalCheck));
  }
}

void WindowDisplay::endRun(RunEnd, const ScreenView&) {
  // The tone is short; waiting for it to finish would hold up the run's end for nothing.
  close();
}

void WindowDisplay::drainEvents() {
  if (!started_) return;
  SDL_Event event;
  while (sdl_->SDL_PollEvent(&event) == 1) handle(event);
  if (needs_render_) render();
}

void WindowDisplay::waitForEvents(std::chrono::nanoseconds longest) {
  if (const auto flash_end = flash_.endsAfter(BellFlash::Clock::now())) {
    longest = std::min<std::chrono::nanoseconds>(longest, *flash_end - BellFlash::Clock::now());
  }
  if (!started_ || options_.bare_console || longest < std::chrono::milliseconds(1)) {
    sleepFor(std::min<std::chrono::nanoseconds>(longest, kBareConsoleStep));
    return;
  }
  SDL_Event event;
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(longest);
  if (sdl_->SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds.count())) == 1) handle(event);
}

void WindowDisplay::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      // SDL keeps the modifiers' state itself and, when the window gains the focus, reads it
      // from the keyboard as it is then: keys that were already waiting can come with a Ctrl
      // that was not held when they were typed. The text that the same key typed (it follows at
      // once) is what the window system saw, so a key press with text gives the text alone.
      SDL_Event next;
      if (sdl_->SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
          next.type == SDL_TEXTINPUT) {
        break;
      }
      if (const InputEvent input = translateKeyPress(event.key.keysym);
          input.kind != InputKind::None) {
        queue(input);
      }
      break;
    }
    case SDL_TEXTINPUT:
      for (const PcKey& key : translateText(event.text.text)) {
        queue({.kind = InputKind::Key, .key = key});
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        queue({.kind = InputKind::Interrupt});
      } else {
        // Shown, exposed, resized, restored: whatever it was, the picture is drawn again.
        needs_render_ = true;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      upload();
      needs_render_ = true;
      break;
    default:
      break;
  }
}

void WindowDisplay::queue(InputEvent input) {
  if (inputs_.size() < kMaxQueuedInputs) inputs_.push_back(input);
}

bool WindowDisplay::signalArrived() {
  if (!options_.signal_wakes) return false;
  const unsigned wakes = options_.signal_wakes();
  if (wakes == seen_wakes_) return false;
  seen_wakes_ = wakes;
  return true;
}

void WindowDisplay::upload() {
  const bool flash = flash_.showing(BellFlash::Clock::now());
  flash_uploaded_ = flash;
  if (texture_ == nullptr || !shown_) return;
  void* texels = nullptr;
  int pitch_bytes = 0;
  if (sdl_->SDL_LockTexture(texture_, nullptr, &texels, &pitch_bytes) != 0) return;
  const auto pitch = static_cast<std::size_t>(pitch_bytes) / sizeof(std::uint32_t);
  paintTexels(*shown_, flash,
              std::span<std::uint32_t>(static_cast<std::uint32_t*>(texels),
                                       pitch * static_cast<std::size_t>(Framebuffer::kHeight)),
              pitch);
  sdl_->SDL_UnlockTexture(texture_);
}

void WindowDisplay::render() {
  needs_render_ = false;
  // Nothing is drawn before the first picture, which follows at once: a black frame before it
  // would only hold it up.
  if (renderer_ == nullptr || !shown_) return;
  int width = 0, height = 0;
  if (sdl_->SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  const PictureArea area = pictureArea(width, height, options_.scale);
  const SDL_Rect target{area.x, area.y, area.width, area.height};
  // The black around the picture; a picture that fills the window leaves none to clear.
  if (area.x > 0 || area.y > 0 || area.width < width || area.height < height) {
    sdl_->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_->SDL_RenderClear(renderer_);
  }
  sdl_->SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  sdl_->SDL_RenderPresent(renderer_);
}

void WindowDisplay::updateFlash() {
  if (flash_.showing(BellFlash::Clock::now()) == flash_uploaded_) return;
  upload();
  render();
}

}  // namespace vesto
