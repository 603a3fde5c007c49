// What the services share: their exit codes and the system's failure texts, the warning they
// give in the working box's manner, the wipes that end them, and the table's length as it stands.
#pragma once

#include <array>
#include <optional>

#include "common/table.h"
#include "manager/password_entry.h"

namespace vesto {

inline constexpr int kExitTableNotOpened = 99;
inline constexpr int kExitRecordNotWritten = 12;
inline constexpr int kExitPositioningFailed = 15;
inline constexpr int kExitFlushFailed = 10;
inline constexpr int kExitCloseFailed = 11;
// The compaction could not put the compacted table in place; the table stands as it was.
inline constexpr int kExitCompactionFailed = 13;

inline constexpr const char* kOpenBombedText = "The 'open' function bombed! ";
inline constexpr const char* kRecordNotWrittenText = "\aThe RECORD was not written! ";
inline constexpr const char* kNotCompactedText = "\aThe TABLE was not compacted! ";

// Ends the program at once, the graphics mode left in force; with a message, reported first in
// the perror form (the message, ": ", the system's text for errno).
[[noreturn]] void endProgram(int exit_code);
[[noreturn]] void reportAndEnd(const char* message, int exit_code);

// The bell, then `warning` in light red from row 23, column 26 and `detail` in green behind it,
// where the invalid password warning stands; a pause lets it be read before the wipe.
void showWarning(const char* warning, const char* detail);

// How one attempt at typing a password ended.
enum class EntryEnd { Completed, Abandoned, KeyRefused };

// Reads keys into `entry` until it is full or completed, abandoned, or a key is refused; each key
// taken is echoed at the console cursor. What a refused key means is the service's own.
EntryEnd typeEntry(PasswordEntry& entry);

// The new password right-aligned in eight cells, as Add and Modify show it to be confirmed.
using ConfirmationText = std::array<char, kRecordSize>;

// Shows the new password in light green in the entry field (the text window in force) and
// " Correct? (Y/N) " on row 23 from column 31, then reads the answer: every key but N and n
// confirms.
bool confirmPassword(const PasswordEntry& entry, ConfirmationText& confirmation);

// Wipes the typed password and its confirmation text.
void forget(PasswordEntry& entry, ConfirmationText& confirmation);

// The refusal of a slot number: the warning and the range of slots served.
void refuseSlotNumber(std::optional<long> table_length);

// The table's length in bytes; none when it cannot be opened for reading or measured.
std::optional<long> tableLength();

// The end of every service: the white margin outside the title frame flooded again (which takes
// the warnings and questions below the frame away), the whole screen as viewport, and the white
// strip at the bottom.
void whitenMargin();
// Modify's and Delete's closing wipe: blue over the list and the working area from (55,65) to
// (`blue_right`,169), then the margin as above.
void closingWipe(int blue_right);

}  // namespace vesto
