// The one facility of a run: the screen of both modes, the drawing and text state, the keyboard,
// drive C and the display backend, started from the settings on first use. The free functions of
// common/screen.h forward here; every end of the run passes through endRun.
#pragma once

#include <memory>

#include "common/screen.h"
#include "platform/host/console_line.h"
#include "platform/display/display.h"
#include "platform/host/drive.h"
#include "platform/screen/framebuffer.h"
#include "platform/keyboard/keyboard.h"
#include "platform/screen/painter.h"
#include "platform/host/settings.h"
#include "platform/screen/text_output.h"
#include "platform/screen/text_screen.h"

namespace vesto {

class Facility {
 public:
  // Starts the facility on first use. A setting that cannot be used ends the process with a
  // one-line message and kExitUnusableSetting.
  static Facility& instance();

  Facility(const Facility&) = delete;
  Facility& operator=(const Facility&) = delete;

  void setVideoMode(int mode);
  void clearScreen(ClearArea area);

  Painter& painter() { return painter_; }
  TextOutput& text() { return text_; }
  Keyboard& keyboard() { return keyboard_; }
  ConsoleLineReader& lineReader() { return line_reader_; }
  const DriveC& drive() const { return drive_; }

  // Console output is a wait point: an interrupt that arrived is handled before the write.
  void consoleWrite(std::string_view text, bool newline_returns = true);
  void pause(std::int32_t counts);
  void disableInterrupts();
  [[noreturn]] void restartMachine();

  // Shows the screen as it stands.
  void present();
  // Handles an interrupt that arrived, as the program's action says.
  void dispatchInterrupts();
  // The run ends: the display shows the last screen and gives the terminal back. Runs once.
  void endRun(RunEnd how);

 private:
  Facility(Settings settings, std::unique_ptr<Display> display);
  ScreenView view() const { return {mode_, graphics_, start_text_}; }
  [[noreturn]] void endByInterrupt();
  [[noreturn]] void endForLostInput();

  Settings settings_;
  std::unique_ptr<Display> display_;
  VideoMode mode_ = VideoMode::Start;
  Framebuffer graphics_{FramebufferMemory::Source::MappedAhead};
  TextScreen start_text_;
  GraphicsCells graphics_cells_{graphics_};
  Painter painter_{graphics_};
  TextOutput text_;
  Keyboard keyboard_;
  ConsoleLineReader line_reader_;
  DriveC drive_;
  bool ended_ = false;
};

// How a restart ends the run for the display: where something resets the machine after the run
// (reboot(2) of its own, or the start-up unit) the last picture may stand until the reset; else
// the run ends as any other, everything given back.
RunEnd restartEnd(RestartChoice restart);

}  // namespace vesto
