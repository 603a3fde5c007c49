// The guard's run from start to end: preparation, loading the table, the three attempts, the
// denial and restart, and the two early ends (no table found, the table not opened).
#include "guard/login.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/emblem.h"
#include "common/screen.h"
#include "common/table.h"
#include "guard/attempt_log.h"
#include "guard/break_key.h"
#include "guard/entry.h"
#include "guard/loaded_table.h"
#include "guard/refusal.h"

namespace vesto {
namespace {

constexpr int kAttempts = 3;
constexpr const char* kTableDirectory = "c:\\memryutl";
constexpr const char* kDriveCRoot = "c:\\";
// The variable whose directories the table search tries after the current one.
constexpr const char* kSearchVariable = "*.*";

// What the guard must not leave behind: the typed entry and the loaded table.
struct Secrets {
  EntryBuffer entry = freshEntryBuffer();
  PasswordTable table{};
  void wipe() {
    wipeEntry(entry);
    wipeTable(table);
  }
};

// The facility may end the run from inside a key wait (the keyboard is gone) and a restart never
// comes back, so the secrets are also wiped by an exit handler while a run holds them.
Secrets* g_secrets = nullptr;

void wipeSecretsAtExit() {
  if (g_secrets != nullptr) g_secrets->wipe();
}

class WipedOnEveryEnd {
 public:
  explicit WipedOnEveryEnd(Secrets& secrets) : secrets_(secrets) {
    static const bool registered = std::atexit(wipeSecretsAtExit) == 0;
    static_cast<void>(registered);
    g_secrets = &secrets_;
  }
  ~WipedOnEveryEnd() {
    secrets_.wipe();
    g_secrets = nullptr;
  }
  WipedOnEveryEnd(const WipedOnEveryEnd&) = delete;
  WipedOnEveryEnd& operator=(const WipedOnEveryEnd&) = delete;

 private:
  Secrets& secrets_;
};

// Drive C and "c:\memryutl" current, the directory made when missing. Failures are not looked at:
// the search then runs wherever the guard stands.
void enterTableDirectory() {
  if (getCurrentDrive() != kDriveC) static_cast<void>(selectDrive(kDriveC));
  if (changeDirectory(kTableDirectory) != 0) {
    static_cast<void>(makeDirectory(kTableDirectory));
    static_cast<void>(changeDirectory(kTableDirectory));
  }
}

// No table: the machine is handed over after a notice in the start mode and a key.
int showMissingTableNotice(int search_error) {
  logNoTable();
  setVideoMode(kStartMode);
  errno = search_error;
  vesto::perror("\n\n\nThe enviornment does not contain the VESTO Password Table!\n\n");
  consolePrintf("\n\n\nYou must set-up the Password Table in order to use VESTO security!");
  consolePrintf("\n\n\n\nHIT ANY KEY.");
  // A key without a character code gives 0 first; its scan code then ends the wait.
  while (getKey() == 0) {
  }
  return changeDirectory(kDriveCRoot) == 0 ? kExitLetIn : kExitRootNotEntered;
}

// The report lands at the console cursor behind "PASSWORD"; the graphics mode stays.
int reportOpenFailure() {
  vesto::perror("The 'open' function bombed! ");
  logTableNotOpened();
  static_cast<void>(changeDirectory(kDriveCRoot));
  return kExitTableNotOpened;
}

// Reads one entry into the buffer, lighting a cell for each letter or digit.
void readEntry(EntryBuffer& buffer) {
  setColor(10);
  EntryInProgress entry(buffer);
  while (!entry.ended()) {
    const int cell = entry.take(getKey());
    if (cell != 0) fillEntryCell(cell);
  }
  terminateEntry(buffer);
}

}  // namespace

int runGuard() {
  Secrets secrets;
  const WipedOnEveryEnd wiped(secrets);

  setVideoMode(kGraphicsMode);
  // A refusal is reported and the password is still asked for: nobody gets in without one.
  static_cast<void>(installBreakKeyRefusal());
  drawEmblem(EmblemFor::Guard);
  drawPasswordPanel();  // its viewport stays in force for every entry cell below
  enterTableDirectory();

  const std::string table_path = searchPath(kTableName, kSearchVariable);
  if (table_path.empty()) return showMissingTableNotice(errno);
  // Opened for update although only read: a table that may not be written is not accepted.
  std::FILE* table_stream = openFile(table_path.c_str(), "rb+");
  if (table_stream == nullptr) return reportOpenFailure();
  // The stream stays open until the program ends.
  loadTable(table_stream, secrets.table);

  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    readEntry(secrets.entry);
    const bool accepted = tableHolds(secrets.table, secrets.entry.data());
    if (accepted) {
      secrets.wipe();
      logLetIn(attempt, kAttempts);
      setVideoMode(kStartMode);
      static_cast<void>(changeDirectory(kDriveCRoot));
      return kExitLetIn;
    }
    clearEntryText(secrets.entry);
    logRefusedEntry(attempt, kAttempts);
    showRefusal(kAttempts - attempt);
  }

  logDenial(kAttempts);
  showDenial();
  secrets.wipe();
  static_cast<void>(changeDirectory(kDriveCRoot));
  setVideoMode(kStartMode);
  restartMachine();
}

}  // namespace vesto
