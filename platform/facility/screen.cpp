// The free functions of common/screen.h, each forwarding to the run's facility.
#include "common/screen.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/facility/facility.h"
#include "platform/host/file_access.h"
#include "platform/host/interrupt_gate.h"

namespace vesto {
namespace {

// Gives programs a set of plain functions for screen, keys, signals, drive and files, nearly all
// passed to one process-wide facility. The first call that needs it starts it, which may take over
// the terminal or end the process on an unusable setting. Drawing goes to the painter and direct
// text to the text output, while console writes and pauses go through the facility itself, because
// pending interrupts are handled there. Failing file and drive-selection calls answer -1 with
// errno set.
Facility& facility() { return Facility::instance(); }

}  // namespace

void setVideoMode(int mode) { facility().setVideoMode(mode); }
// The argument is ignored, yet a first call here still starts the display.
void setBackgroundColor(int /*colour*/) {
  // Colour 0 of the palette is never changed: the background stays black.
  facility();
}
void setColor(int colour) { facility().painter().setColor(colour); }
void setViewport(int x1, int y1, int x2, int y2) { facility().painter().setViewport(x1, y1, x2, y2); }
void clearScreen(ClearArea area) { facility().clearScreen(area); }
void moveTo(int x, int y) { facility().painter().moveTo(x, y); }
void lineTo(int x, int y) { facility().painter().lineTo(x, y); }
void setPixel(int x, int y) { facility().painter().setPixel(x, y); }
void drawRectangle(ShapeControl control, int x1, int y1, int x2, int y2) {
  facility().painter().drawRectangle(control, x1, y1, x2, y2);
}
void drawEllipse(ShapeControl control, int x1, int y1, int x2, int y2) {
  facility().painter().drawEllipse(control, x1, y1, x2, y2);
}
void floodFill(int x, int y, int boundary_colour) {
  facility().painter().floodFill(x, y, boundary_colour);
}
// Static arithmetic on the corners, so asking for a size doesn't start the facility.
long imageSize(int x1, int y1, int x2, int y2) { return Painter::imageSize(x1, y1, x2, y2); }
void getImage(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer) {
  facility().painter().getImage(x1, y1, x2, y2, buffer);
}
void putImage(int x, int y, std::span<const std::uint8_t> buffer, PutImageAction action) {
  facility().painter().putImage(x, y, buffer, action);
}

void setTextWindow(int row1, int column1, int row2, int column2) {
  facility().text().setWindow(row1, column1, row2, column2);
}
void setTextPosition(int row, int column) { facility().text().setPosition(row, column); }
void setTextColor(int colour) { facility().text().setColor(colour); }
// Null prints as an empty string. Unlike consolePrintf, this goes straight to the text output
// without handling pending interrupts first.
void outText(const char* text) { facility().text().outText(text != nullptr ? text : ""); }
void setWrap(bool on) { facility().text().setWrap(on); }

int consolePrintf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list measuring;
  // vsnprintf uses up the list it is given, so the measuring pass gets a copy and the writing pass
  // the original.
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) {
    va_end(arguments);
    return length;
  }
  // One more than the length, for the terminating zero: "%d" with 42 measures 2, takes 3 bytes,
  // and the view below passes on 2.
  std::vector<char> formatted(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(formatted.data(), formatted.size(), format, arguments);
  va_end(arguments);
  facility().consoleWrite(std::string_view(formatted.data(), static_cast<std::size_t>(length)));
  return length;
}

void echoChar(char character) {
  facility().consoleWrite(std::string_view(&character, 1), /*newline_returns=*/false);
}

std::optional<std::int32_t> consoleReadNumber() { return facility().lineReader().readNumber(); }
void discardConsoleInput() { facility().lineReader().discard(); }

void perror(const char* message) {
  // Saved first, since building and writing the report can change errno; it is put back at the end
  // for the caller.
  const int error = errno;
  std::string report;
  if (message != nullptr && *message != '\0') report = std::string(message) + ": ";
  report += std::strerror(error);
  report += '\n';
  std::fputs(report.c_str(), stderr);
  facility().consoleWrite(report);
  errno = error;
}

// A wait for a key presents the screen first, through the keyboard's before_wait hook.
int getKey() { return facility().keyboard().getKey(); }
bool keyPressed() { return facility().keyboard().keyPressed(); }
int ungetKey(int code) { return facility().keyboard().ungetKey(code); }
unsigned readKeyboard() { return facility().keyboard().readKeyboard(); }

SignalHandler signal(int signal_number, SignalHandler handler) {
  if (signal_number != SIGINT) return std::signal(signal_number, handler);
  // SIG_ERR is the failure answer, so it can't also be an action.
  if (handler == SIG_ERR) {
    errno = EINVAL;
    return SIG_ERR;
  }
  facility();  // the recording handler is in place before the program's action counts
  return InterruptGate::instance().setAction(handler);
}

// Sleeps rather than spins: 5000 counts at a delay_ns of 1000 last 5 ms from the call. Zero or
// negative counts still show the screen and handle interrupts.
void busyWaitDelay(std::int32_t counts) { facility().pause(counts); }
void disableInterrupts() { facility().disableInterrupts(); }
void restartMachine() { facility().restartMachine(); }

int getCurrentDrive() { return kDriveC; }
int selectDrive(int drive) {
  if (drive == kDriveC) return 0;
  errno = ENODEV;
  return -1;
}
int changeDirectory(const char* path) { return facility().drive().changeDirectory(path); }
int makeDirectory(const char* path) { return facility().drive().makeDirectory(path); }
std::string getCurrentDirectory() { return facility().drive().currentDirectory(); }
std::string searchPath(const char* name, const char* variable) {
  return facility().drive().searchPath(name, variable);
}

std::FILE* openFile(const char* name, const char* mode) {
  return openStream(facility().drive().hostPath(name), mode);
}
int removeFile(const char* name) {
  const auto path = facility().drive().hostPath(name);
  // An empty host path never reaches the system, so errno is set here.
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return std::remove(path.c_str()) == 0 ? 0 : -1;
}
int renameFile(const char* from, const char* to) {
  const auto from_path = facility().drive().hostPath(from);
  const auto to_path = facility().drive().hostPath(to);
  // Both names are checked before the rename, so one bad name leaves the files untouched.
  if (from_path.empty() || to_path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return std::rename(from_path.c_str(), to_path.c_str()) == 0 ? 0 : -1;
}
long fileLength(std::FILE* stream) { return streamLength(stream); }
int syncFile(std::FILE* stream) { return syncStream(stream); }
int restoreFile(std::FILE* stream, long length, long offset, std::span<const char> bytes) {
  return restoreStream(stream, length, offset, bytes);
}

}  // namespace vesto
