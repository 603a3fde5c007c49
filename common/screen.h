// The screen facility both programs draw, read keys, pause and touch files through: a 640 x 200
// screen of 16 colours with 8 x 8 text cells, the PC keyboard, the console, drive C and the machine.
// platform/ realises it on Linux; nothing outside this header is called by the programs.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

// The screen's geometry (kScreenWidth, kScreenHeight, kCellSize, kTextColumns, kTextRows) and the
// painter's ShapeControl and PutImageAction, which the wings below the facility share.
#include "platform/screen/screen_vocabulary.h"

namespace vesto {

// ---- Modes ---------------------------------------------------------------------------------

inline constexpr int kGraphicsMode = 14;  // 640 x 200, 16 colours
inline constexpr int kStartMode = -1;     // the mode in force when the program started

enum class ClearArea : int { Screen = 0, Viewport = 1, TextWindow = 2 };

// 14 clears the screen and makes the viewport and the text window the whole screen; -1 gives back
// the 80 x 25 character screen the program started on (cleared, cursor at its first cell).
void setVideoMode(int mode);

// ---- Graphics: coordinates relative to the viewport origin, output clipped to the viewport ---

void setBackgroundColor(int colour);  // colour 0 stays black whatever is asked
void setColor(int colour);            // drawing colour 0-15 for every primitive below
// Clips later graphics to (x1,y1)-(x2,y2), both corners included, and moves the origin to
// (x1,y1); (0,0)-(640,200) gives back the whole screen.
void setViewport(int x1, int y1, int x2, int y2);
// Paints colour 0 over the whole screen, the viewport or the text window; Screen and TextWindow
// also put the text position at the window's first cell.
void clearScreen(ClearArea area);
void moveTo(int x, int y);
void lineTo(int x, int y);  // both ends drawn; the graphics position moves to (x,y)
void setPixel(int x, int y);
void drawRectangle(ShapeControl control, int x1, int y1, int x2, int y2);
// The ellipse inscribed in the box; its outline is closed for a 4-connected fill and the filled
// ellipse is exactly the outline and what it encloses.
void drawEllipse(ShapeControl control, int x1, int y1, int x2, int y2);
// Boundary fill: every pixel 4-connected to (x,y) that is not of the boundary colour, within the
// viewport, takes the drawing colour. A seed of the boundary colour or outside the viewport fills
// nothing.
void floodFill(int x, int y, int boundary_colour);
// Bytes getImage needs for the rectangle (corners in any order).
long imageSize(int x1, int y1, int x2, int y2);
// Saves the rectangle into the caller's buffer; pixels off the screen read as 0. Does nothing
// when the buffer is smaller than imageSize says.
void getImage(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer);
// Draws a saved image with its top-left corner at (x,y); draws nothing unless the whole image
// lies inside the viewport, or when the buffer holds no image that getImage wrote.
void putImage(int x, int y, std::span<const std::uint8_t> buffer, PutImageAction action);

// ---- Text: 1-based rows and columns of 8 x 8 cells -------------------------------------------

// Rows and columns of the whole screen, clamped to it; the text position and the console cursor
// go to the window's first cell.
void setTextWindow(int row1, int column1, int row2, int column2);
// Within the text window; values below 1 count as 1, values past the window as its last row or
// column. The console cursor follows.
void setTextPosition(int row, int column);
void setTextColor(int colour);
// Paints whole cells from the text position, glyph in the text colour on colour 0. "\n" goes to
// column 1 of the next row, "\r" to column 1. Past the window's right edge a character goes to
// the next row with wrap on (the window scrolls at its bottom); with wrap off it and the rest of
// the string are dropped. The console cursor ends behind the last cell written.
void outText(const char* text);
void setWrap(bool on);  // on when a program starts

// ---- Console: the cursor of the screen, like the PC's teletype output ----------------------

// Writes at the console cursor in the text colour, ignoring the text window: "\a" rings the bell
// and draws nothing, "\b" moves back one cell, "\r" to column 1, "\n" to column 1 of the next
// row; past column 80 output goes on in the next row and the screen scrolls at its bottom.
// Returns the number of characters formatted, as printf does.
int consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void echoChar(char character);  // one character at the console cursor; only "\a", "\b", "\r",
                                // "\n" act, "\n" without a carriage return
// scanf("%ld"): skips blanks and line ends, reading echoed lines ended by Enter (Backspace edits
// a line) as needed, then converts a leading decimal number. Returns nothing, and leaves the
// offending characters unread, when no number stands there. Values beyond 32 bits saturate.
std::optional<std::int32_t> consoleReadNumber();
void discardConsoleInput();  // forgets what number input has read but not converted
// perror: the message, ": ", the system's text for errno and a line end, on the console (the
// screen) and on the standard error output.
void perror(const char* message);

// ---- Keyboard ---------------------------------------------------------------------------------

// Waits for a key and returns its character code, without echo; a key without one gives 0 and
// then, at the next call, its scan code. A pushed-back code comes first.
int getKey();
bool keyPressed();       // a key (or a pushed-back code) is waiting; nothing is consumed
int ungetKey(int code);  // pushes back one code; returns it, or EOF when one is already waiting
// Waits for a whole key: scan code in the high byte, character code in the low byte.
unsigned readKeyboard();

// ---- The interrupt signal ---------------------------------------------------------------------

// The C standard's signal() for SIGINT, which Ctrl-C (and Ctrl-Break) raises: returns the
// previous action, or SIG_ERR. Before a handler runs its action is reset to SIG_DFL; the handler
// runs at the facility's wait points (key waits, console output, pauses), after which the
// interrupted operation goes on. SIG_DFL ends the program once the display has given the terminal
// back. Other signal numbers are passed to the system's signal().
using SignalHandler = void (*)(int);
SignalHandler signal(int signal_number, SignalHandler handler);

// ---- Machine ---------------------------------------------------------------------------------

// The counted pause: N counts last N delay units (VESTO_DELAY_NS); the screen is shown first and
// the time is spent sleeping.
void busyWaitDelay(std::int32_t counts);
void disableInterrupts();  // no key or interrupt handling from now on
[[noreturn]] void restartMachine();

// ---- Drive C and files -----------------------------------------------------------------------
// Drive C is one host directory (VESTO_DRIVE_C) and always the current drive; the host's current
// directory is its current directory. "c:\dir" names a directory below drive C's root, "c:\" the
// root, "c:name" and a bare name lie in the current directory; any other name is a host path.

inline constexpr int kDriveC = 3;  // drives count from A as 1

int getCurrentDrive();                   // always kDriveC
int selectDrive(int drive);              // 0 for kDriveC, -1 for any other drive
int changeDirectory(const char* path);   // 0, or -1 with errno
int makeDirectory(const char* path);     // 0, or -1 with errno; owner-only access
std::string getCurrentDirectory();       // "C:\DIR" within drive C, else the host path
// The full host path of the first "name" in the current directory, then in each ";"-separated
// entry (a host path or a drive C path) of the environment variable `variable`; "" when none.
// Whatever stands under the name ends the search, a directory or a broken link too: opening it
// then says why it is no file.
std::string searchPath(const char* name, const char* variable);
// fopen with the name mapped as above; files it creates are readable and writable by their owner
// only. "x" after "w" or "a" creates the file and fails with EEXIST where the name stands, a
// symbolic link included, as C11's "wx" does. nullptr with errno on failure.
std::FILE* openFile(const char* name, const char* mode);
int removeFile(const char* name);                        // 0, or -1 with errno
int renameFile(const char* from, const char* to);        // 0, or -1 with errno
long fileLength(std::FILE* stream);                      // bytes, or -1 with errno
// Writes what the stream buffers and waits until the file's data is on the disk (fflush, then
// fsync): 0, or -1 with errno. Replacing a file by renaming relies on it.
int syncFile(std::FILE* stream);
// The way back from a write that failed part-way: drops the bytes the stream holds unwritten,
// cuts the file to `length` bytes and writes `bytes` back at `offset`, straight to the file,
// whatever the stream's buffer holds. The stream is then fit only to be closed. 0, or -1 with
// errno.
int restoreFile(std::FILE* stream, long length, long offset, std::span<const char> bytes);

}  // namespace vesto
