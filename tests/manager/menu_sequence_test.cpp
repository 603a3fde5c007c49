// The manager's run in the order its steps happen, on a recording stand-in for the screen
// facility: the pauses and their lengths (which no screen shows), a slide that runs its 41 steps,
// where the table is opened, written, flushed and closed, and which service is called when.
// This file defines every function of common/screen.h and the services, so the linker takes
// these instead of the platform's and the placeholders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/screen.h"
#include "manager/services.h"
#include "manager/startup.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

// A key as a script gives it: keyPressed answers "no" `polls_before` times before it is seen.
struct ScriptedKey {
  // Only keyPressed counts this down. A key read without polling is handed over at once, whatever
  // is left here.
  int polls_before = 0;
  int character = 0;
  // Used by getKey only when character is 0, as the second half of a two-part key; readKeyboard
  // puts it in the high byte.
  int scan = 0;
};

// The cookie behind a FILE* made by openFile. The stream owns it: closeStream closes the
// descriptor and deletes it, so no pointer to it may be kept past fclose.
struct RecordedStream {
  int fd = -1;
  std::string name;
  // The stream's own key in Recorder::streams, which closeStream needs to erase the entry. It is
  // filled in after fopencookie, since the cookie has to exist before the stream does.
  std::FILE* stream = nullptr;
};

struct Recorder {
  std::vector<std::string> events;
  std::deque<ScriptedKey> keys;
  // Set by nextKey when a read finds the script empty, and not reset within a test. From then on
  // getKey answers 13.
  bool script_ran_out = false;
  bool fail_writes = false;
  std::filesystem::path directory;
  // The streams now open. An empty map is what noteService reports as "table closed".
  std::map<std::FILE*, RecordedStream*> streams;
  // The scan code getKey still owes after it has returned 0, or -1 when none is due.
  int pending_scan = -1;
  int text_colour = 15;
  int colour = 0;

  void note(std::string event) { events.push_back(std::move(event)); }
};

// Points at the fixture's recorder while a ManagerSequence test lives and is null otherwise, so
// recorder() may be called only during such a test.
Recorder* g_recorder = nullptr;
Recorder& recorder() { return *g_recorder; }

// Makes control codes readable in events. The bell becomes \a; other codes below 32 become \x and
// their decimal value, so 27 reads \x27. The cast keeps codes from 128 up from counting as
// negative, and they pass unchanged.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\a') {
      out += "\\a";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

ssize_t readStream(void* cookie, char* buffer, size_t size) {
  return ::read(static_cast<RecordedStream*>(cookie)->fd, buffer, size);
}
// Runs when the C library empties the stream's buffer, not at each fprintf. A "write" event
// therefore marks the moment of the flush and shows all the bytes that went out together. With
// fail_writes set, nothing reaches the descriptor.
ssize_t writeStream(void* cookie, const char* buffer, size_t size) {
  auto* stream = static_cast<RecordedStream*>(cookie);
  if (recorder().fail_writes) {
    recorder().note("write failed " + stream->name);
    errno = ENOSPC;
    return -1;
  }
  recorder().note("write " + stream->name + " '" + escaped(std::string_view(buffer, size)) + "'");
  return ::write(stream->fd, buffer, size);
}
int seekStream(void* cookie, off64_t* offset, int whence) {
  const off_t position = ::lseek(static_cast<RecordedStream*>(cookie)->fd, *offset, whence);
  if (position < 0) return -1;
  *offset = position;
  // fopencookie expects the new position back through *offset; the return value tells only success
  // or failure.
  return 0;
}
// Called from within fclose, after any buffered bytes have gone through writeStream, so "write"
// comes before "close" in the events. The map entry goes first because its key is read from the
// cookie deleted below.
int closeStream(void* cookie) {
  auto* stream = static_cast<RecordedStream*>(cookie);
  recorder().note("close " + stream->name);
  recorder().streams.erase(stream->stream);
  ::close(stream->fd);
  delete stream;
  return 0;
}

// Turns an fopen mode into open flags. "rb+" gives O_RDWR without O_CREAT, so opening a missing
// table fails instead of creating it. A first letter other than r or w is taken as append.
int openFlags(const std::string& mode) {
  const bool update = mode.find('+') != std::string::npos;
  switch (mode[0]) {
    case 'r': return update ? O_RDWR : O_RDONLY;
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    default: return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  }
}

// The one place where keys leave the script, for both getKey and readKeyboard. Polls still left on
// the key are dropped with it.
ScriptedKey nextKey() {
  if (recorder().keys.empty()) {
    recorder().script_ran_out = true;
    return {0, 'E', 0x12};  // ends the menu, so a faulty run still comes back
  }
  const ScriptedKey key = recorder().keys.front();
  recorder().keys.pop_front();
  return key;
}

}  // namespace

// ---- The facility, recorded ---------------------------------------------------------------------

void setVideoMode(int mode) { recorder().note("mode " + std::to_string(mode)); }
void setBackgroundColor(int) {}
// Kept rather than noted; the colour shows up as " c1" and the like on the rectangle or fill drawn
// with it.
void setColor(int colour) { recorder().colour = colour; }
void setViewport(int x1, int y1, int x2, int y2) {
  recorder().note("viewport " + std::to_string(x1) + "," + std::to_string(y1) + "-" +
                  std::to_string(x2) + "," + std::to_string(y2));
}
void clearScreen(ClearArea area) {
  recorder().note(area == ClearArea::TextWindow ? "clear window" : "clear");
}
void moveTo(int, int) {}
void lineTo(int, int) {}
void setPixel(int, int) {}
void drawRectangle(ShapeControl control, int x1, int y1, int x2, int y2) {
  recorder().note(std::string("rect ") + (control == ShapeControl::Filled ? "filled " : "outline ") +
                  std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
                  std::to_string(y2) + " c" + std::to_string(recorder().colour));
}
void drawEllipse(ShapeControl, int, int, int, int) {}
void floodFill(int x, int y, int boundary_colour) {
  recorder().note("fill " + std::to_string(x) + "," + std::to_string(y) + " to " +
                  std::to_string(boundary_colour) + " c" + std::to_string(recorder().colour));
}
// A fixed size, whatever the area. It is the 64 in the expected "save image" and "put image"
// events.
long imageSize(int, int, int, int) { return 64; }
void getImage(int, int, int, int, std::span<std::uint8_t> buffer) {
  recorder().note("save image of " + std::to_string(buffer.size()) + " bytes");
}
void putImage(int x, int y, std::span<const std::uint8_t> buffer, PutImageAction) {
  recorder().note("put image at " + std::to_string(x) + "," + std::to_string(y) + " of " +
                  std::to_string(buffer.size()) + " bytes");
}
void setTextWindow(int, int, int, int) {}
void setTextPosition(int, int) {}
void setTextColor(int colour) { recorder().text_colour = colour; }
void outText(const char* text) {
  recorder().note("text " + std::to_string(recorder().text_colour) + " '" + escaped(text) + "'");
}
void setWrap(bool) {}
// Text beyond 255 characters is cut in the event, while the returned length is that of the whole
// text, as printf would count it.
int consolePrintf(const char* format, ...) {
  char formatted[256];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(formatted, sizeof formatted, format, arguments);
  va_end(arguments);
  recorder().note("console '" + escaped(formatted) + "'");
  return length;
}
void echoChar(char character) { recorder().note("echo '" + escaped(std::string(1, character)) + "'"); }
std::optional<std::int32_t> consoleReadNumber() { return std::nullopt; }
void discardConsoleInput() { recorder().note("discard input"); }
void perror(const char* message) { recorder().note(std::string("perror ") + escaped(message)); }

// Delivers a key without a character in two calls: {0, 0, 59} gives 0 first and 59 on the next
// call, each with its own "key" event. A scan code still due is served before the script is
// touched.
int getKey() {
  if (recorder().pending_scan >= 0) {
    const int scan = std::exchange(recorder().pending_scan, -1);
    recorder().note("key " + std::to_string(scan));
    return scan;
  }
  const ScriptedKey key = nextKey();
  // No event is noted here, so the invented Enter cannot be mistaken for a scripted key.
  if (recorder().script_ran_out) return 13;
  if (key.character == 0) recorder().pending_scan = key.scan;
  recorder().note("key " + std::to_string(key.character));
  return key.character;
}
// Answers without consuming the key. With an empty script it says yes, so that a waiting loop goes
// on to read and nextKey can flag the shortage instead of the test hanging.
bool keyPressed() {
  if (!recorder().keys.empty() && recorder().keys.front().polls_before > 0) {
    --recorder().keys.front().polls_before;
    recorder().note("poll no");
    return false;
  }
  recorder().note("poll yes");
  return true;
}
int ungetKey(int code) { return code; }
// Gives the whole key in one read, scan code in the high byte and character in the low one: 'E'
// with scan 0x12 becomes 0x1245.
unsigned readKeyboard() {
  const ScriptedKey key = nextKey();
  recorder().note("key " + std::to_string(key.character));
  return static_cast<unsigned>(key.scan << 8 | key.character);
}
SignalHandler signal(int, SignalHandler) { return SIG_DFL; }
// Records the length instead of waiting, so the tests can check pauses without taking that time.
void busyWaitDelay(std::int32_t counts) { recorder().note("pause " + std::to_string(counts)); }
void disableInterrupts() {}
void restartMachine() { std::abort(); }
int getCurrentDrive() { return kDriveC; }
int selectDrive(int) { return 0; }
int changeDirectory(const char*) { return 0; }
int makeDirectory(const char*) { return 0; }
std::string getCurrentDirectory() { return "C:\\"; }
// Looks only in the test's own folder and ignores the second argument, so files elsewhere on the
// machine cannot affect a run. A missing file gives an empty string.
std::string searchPath(const char* name, const char*) {
  const auto path = recorder().directory / name;
  return std::filesystem::exists(path) ? path.string() : std::string();
}
std::FILE* openFile(const char* name, const char* mode) {
  // Noted before the attempt, so an open that fails is in the events too.
  recorder().note(std::string("open ") + name + " " + mode);
  const int fd = ::open((recorder().directory / name).c_str(), openFlags(mode) | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  auto* stream = new RecordedStream{fd, name, nullptr};
  stream->stream = ::fopencookie(stream, mode, {readStream, writeStream, seekStream, closeStream});
  recorder().streams[stream->stream] = stream;
  return stream->stream;
}
int removeFile(const char*) { return 0; }
int renameFile(const char*, const char*) { return 0; }
// Asks the descriptor, so bytes still waiting in the stream's buffer are not counted. The stream
// must come from openFile and still be open, or at() throws.
long fileLength(std::FILE* stream) {
  struct stat status {};
  return ::fstat(recorder().streams.at(stream)->fd, &status) == 0 ? static_cast<long>(status.st_size) : -1;
}
int restoreFile(std::FILE*, long, long, std::span<const char>) {
  recorder().note("restore");
  return 0;
}

// ---- The services, recorded with whether the menu's stream on the table is still open ----------

namespace {
// Looks at the map at the moment of the call, which is how the tests see that the menu closed its
// stream before handing over.
void noteService(const char* name) {
  recorder().note(std::string("service ") + name +
                  (recorder().streams.empty() ? " (table closed)" : " (table open)"));
}
}  // namespace

int addPassword() { noteService("add"); return 0; }
int modifyPassword() { noteService("modify"); return 0; }
int deletePassword() { noteService("delete"); return 0; }
int compactTable() { noteService("compact"); return 0; }
std::optional<std::int32_t> askSlotNumber() { return 0; }

// ---- The tests --------------------------------------------------------------------------------

namespace {

// Gives each test a fresh folder and recorder. The folder is declared first and so outlives the
// recorder, and the pointer is cleared before either is destroyed.
class ManagerSequence : public ::testing::Test {
 protected:
  ManagerSequence() {
    recorder_.directory = folder_.path();
    g_recorder = &recorder_;
  }
  ~ManagerSequence() override { g_recorder = nullptr; }

  void writeTable(const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the manager opens it.
    std::ofstream(folder_.path() / "vesto.dat", std::ios::binary) << bytes;
  }
  std::string table() const { return testing::readFile(folder_.path() / "vesto.dat"); }

  // Runs the manager to its end; the script must end it with E.
  void runManagerWith(std::deque<ScriptedKey> keys) {
    // Replaces the script but keeps earlier events; a test that runs the manager more than once
    // has to clear them itself.
    recorder_.keys = std::move(keys);
    EXPECT_EQ(runManager(), 0);
    EXPECT_FALSE(recorder_.script_ran_out) << "the run wanted more keys than the script had";
  }

  std::vector<std::string> eventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> chosen;
    for (const auto& event : recorder_.events) {
      // rfind with position 0 can match only at the start, which makes it a prefix test.
      if (event.rfind(prefix, 0) == 0) chosen.push_back(event);
    }
    return chosen;
  }

  // The events from the first that starts with `first` on, `count` of them.
  std::vector<std::string> eventsFrom(const std::string& first, std::size_t count) const {
    for (std::size_t i = 0; i < recorder_.events.size(); ++i) {
      if (recorder_.events[i].rfind(first, 0) != 0) continue;
      // Cut at the end of the recording, so a run that stopped early gives a shorter list and a
      // failed comparison, not a read past the end.
      const std::size_t end = std::min(recorder_.events.size(), i + count);
      return {recorder_.events.begin() + static_cast<long>(i), recorder_.events.begin() + static_cast<long>(end)};
    }
    // A list that names the missing event makes the failure message say what was looked for.
    return {"<no event " + first + ">"};
  }

  std::string allEvents() const {
    std::string text;
    for (const auto& event : recorder_.events) text += "  " + event + "\n";
    return text;
  }

  testing::TemporaryFolder folder_;
  Recorder recorder_;
};

// Expands pairs of length and repeat count: {1000, 6} becomes six "pause 1000" events in a row.
std::vector<std::string> pauses(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<std::string> sequence;
  for (const auto& [length, times] : runs) {
    for (int i = 0; i < times; ++i) sequence.push_back("pause " + std::to_string(length));
  }
  return sequence;
}

// Takes the character first, unlike ScriptedKey's own field order, and leaves the scan code 0.
constexpr ScriptedKey key(int character, int polls_before = 0) { return {polls_before, character, 0}; }

TEST_F(ManagerSequence, OpeningPictureStandsForOnePauseBeforeTheBlueFlood) {
  writeTable("ABC      ");
  runManagerWith({key('E')});
  // Three consecutive events, so the test also fails if anything else recorded slips in between
  // viewport, pause and flood.
  EXPECT_EQ(eventsFrom("viewport 0,0-640,200", 3),
            (std::vector<std::string>{"viewport 0,0-640,200", "pause 50000", "fill 105,55 to 8 c1"}))
      << allEvents();
  EXPECT_EQ(eventsFrom("fill 105,55", 2),
            (std::vector<std::string>{"fill 105,55 to 8 c1", "save image of 64 bytes"}))
      << "the emblem is saved right after the flood";
  EXPECT_EQ(eventsStartingWith("put image at 450"), (std::vector<std::string>{"put image at 450,75 of 64 bytes"}));
  EXPECT_EQ(recorder_.events.front(), "mode 14");
  EXPECT_EQ(recorder_.events.back(), "mode -1") << "the Exit gives back the start mode last";
}

struct PromptCase {
  const char* name;
  int polls_before;  // how long the key lets the prompt cycle run before it is seen
  std::vector<std::string> pauses;
};

TEST_F(ManagerSequence, PromptCyclePausesUntilAKeyIsSeen) {
  // Each 1000 pause of the slide comes before its poll, so 5 refusals make 6 pauses. 41 refusals
  // use up the slide and the next poll, after the 100000 pause, sees the key. With 42 that poll is
  // refused too and a second cycle begins. A key seen during the slide still leaves one 100000
  // pause after it.
  const PromptCase cases[] = {
      {"key waiting while the white prompt stands", 0,
       pauses({{50000, 1}, {100000, 1}, {1000, 1}, {100000, 1}})},
      {"key arriving at the slide's sixth step", 5,
       pauses({{50000, 1}, {100000, 1}, {1000, 6}, {100000, 1}})},
      {"key arriving during the exit hint", 41,
       pauses({{50000, 1}, {100000, 1}, {1000, 41}, {100000, 1}})},
      {"no key in the whole first cycle", 42,
       pauses({{50000, 1}, {100000, 1}, {1000, 41}, {100000, 1}, {100000, 1}, {1000, 1}, {100000, 1}})},
  };
  for (const PromptCase& c : cases) {
    // The cases share one recorder, so the pauses of the previous run have to go first.
    recorder_.events.clear();
    writeTable("ABC      ");
    runManagerWith({key('E', c.polls_before)});
    EXPECT_EQ(eventsStartingWith("pause"), c.pauses) << c.name;
  }
}

TEST_F(ManagerSequence, SlideWritesThePromptFortyOneTimesInYellow) {
  writeTable("ABC      ");
  // 41 refused polls let the slide run to its end, and the key is seen before a second cycle could
  // add to the counts.
  runManagerWith({key('E', 41)});
  const auto texts = eventsStartingWith("text 14 ' Key-in");
  EXPECT_EQ(texts.size(), 41u);
  EXPECT_EQ(eventsStartingWith("text 15 ' Key-in").size(), 1u) << "the white prompt once";
  EXPECT_EQ(eventsFrom("text 12 ' \"E\"", 3),
            (std::vector<std::string>{"text 12 ' \"E\" to EXIT '", "pause 100000", "poll yes"}));
}

TEST_F(ManagerSequence, UnavailableChoiceRingsAfterItsTextAndKeepsTheTableOpen) {
  // 90 bytes is over the 88 up to which Add has room, so A is refused while Modify and Exit still
  // work.
  writeTable(std::string(90, 'Q'));
  runManagerWith({key('A'), key('m'), key('E')});
  // The refused A is followed by m to show that the menu goes on with the same open stream. The
  // events name keys by code: 65 is A and 109 is m.
  EXPECT_EQ(eventsFrom("key 65", 10),
            (std::vector<std::string>{"key 65", "text 12 'UNAVAILABLE CHOICE: Use MODIFY or DELETE'",
                                      "console '\\a'", "pause 150000",
                                      "rect filled 100,159-500,169 c1",
                                      "rect outline 135,159-457,169 c13", "discard input",
                                      "text 15 ' Key-in FIRST LETTER of desired SERVICE '",
                                      "pause 100000", "text 14 ' Key-in FIRST LETTER of desired SERVICE '"}))
      << allEvents();
  EXPECT_EQ(eventsFrom("key 109", 3),
            (std::vector<std::string>{"key 109", "close vesto.dat", "service modify (table closed)"}))
      << "the table stayed open through the refusal and is closed before the service";
  EXPECT_EQ(eventsStartingWith("open").size(), 2u) << "one pass before Modify, one after";
}

TEST_F(ManagerSequence, IllegalChoiceRingsBeforeItsText) {
  writeTable("ABC      ");
  // Key 120 in the events is the x. The E after it is read in the same pass, hence the single open
  // below.
  runManagerWith({key('x'), key('E')});
  EXPECT_EQ(eventsFrom("key 120", 6),
            (std::vector<std::string>{"key 120", "clear window", "console '\\a'",
                                      "text 12 'ILLEGAL CHOICE'", "pause 70000",
                                      "rect filled 100,159-500,169 c1"}))
      << allEvents();
  EXPECT_EQ(eventsStartingWith("open").size(), 1u) << "a refusal does not start a new pass";
}

TEST_F(ManagerSequence, ServicesAreCalledWithTheTableClosedAndANewPassFollows) {
  writeTable("ABC      ");
  // Three services and the exit make four passes, and so four opens and four listings. The mixed
  // case shows that either form of a letter is accepted.
  runManagerWith({key('a'), key('M'), key('d'), key('e')});
  EXPECT_EQ(eventsStartingWith("service"),
            (std::vector<std::string>{"service add (table closed)", "service modify (table closed)",
                                      "service delete (table closed)"}));
  EXPECT_EQ(eventsStartingWith("open"),
            std::vector<std::string>(4, "open vesto.dat rb+"));
  const auto lists = eventsStartingWith("text 6 'ABC     '");
  EXPECT_EQ(lists.size(), 4u) << "every pass lists the table again";
  EXPECT_EQ(eventsStartingWith("text 15 'NOW PASSWORDS'").size(), 1u) << "the heading once";
}

TEST_F(ManagerSequence, SetupWritesAndFlushesEachRowBeforeTheNextKey) {
  runManagerWith({key('a'), key('b'), key('c'), key(13), key('D'), key(13), key(13), key('E')});
  EXPECT_EQ(table(), "ABC      D        ");
  // The table is made with the first finished row, not before: a run ended while the first row
  // is typed leaves none.
  EXPECT_EQ(eventsFrom("key 13", 7),
            (std::vector<std::string>{"key 13", "open vesto.dat wb", "text 14 'ABC'", "text 10 'ABC'",
                                      "write vesto.dat 'ABC      '", "text 12 '2)'", "key 68"}))
      << allEvents();
  EXPECT_EQ(eventsStartingWith("open vesto.dat wb").size(), 1u);
  EXPECT_EQ(eventsStartingWith("echo"),
            (std::vector<std::string>{"echo 'a'", "echo 'b'", "echo 'c'", "echo 'D'"}));
  EXPECT_EQ(eventsFrom("close vesto.dat", 2),
            (std::vector<std::string>{"close vesto.dat", "rect filled 180,50-317,151 c1"}));
  EXPECT_EQ(eventsStartingWith("console"), std::vector<std::string>{}) << "no bell";
}

TEST_F(ManagerSequence, SetupWhoseRowCouldNotBeWrittenEndsWith12) {
  // The row's record reaches the file with the row's flush; when that fails the setup does not
  // go on to write later rows into the place of the lost one.
  recorder_.fail_writes = true;
  // EXPECT_EXIT runs the manager in a child process, so its events never reach this recorder and
  // only the exit code and the file can be checked. The script goes on past the failed row, so a
  // setup that carried on would have keys to read and not end with 12.
  EXPECT_EXIT(runManagerWith({key('A'), key('B'), key(13), key('C'), key(13), key(13), key('E')}),
              ::testing::ExitedWithCode(12), "");
  EXPECT_EQ(table(), "") << "nothing reached the file";
}

TEST_F(ManagerSequence, SetupRefusesKeysWithoutACharacterWithOneBellAndNoEcho) {
  // The key with scan code 59 arrives as two reads, 0 and 59, yet may ring only once; key 200
  // gives the second bell. Neither leaves a trace in the record or the echo.
  runManagerWith({key('A'), ScriptedKey{0, 0, 59}, key(200), key('B'), key(13), key(13), key('E')});
  EXPECT_EQ(table(), "AB       ");
  EXPECT_EQ(eventsStartingWith("console"),
            (std::vector<std::string>{"console '\\a'", "console '\\a'"}));
  EXPECT_EQ(eventsStartingWith("echo"), (std::vector<std::string>{"echo 'A'", "echo 'B'"}));
}

}  // namespace
}  // namespace vesto
