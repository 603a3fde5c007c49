// Terminal key decoding as a table from the bytes a terminal sends to the PC keys they must give,
// for the terminals the programs meet (xterm and its kin, tmux and screen, the Linux console).
#include "platform/keyboard/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace vesto {
namespace {

// "c/s" for a key (character and scan code), "^C" for the interrupt; keys separated by blanks.
std::string describe(const InputEvent& event) {
  if (event.kind == InputKind::Interrupt) return "^C";
  // No expected string in the table holds "?", so an event of some other kind makes its row fail
  // instead of passing unseen.
  if (event.kind != InputKind::Key) return "?";
  // The character goes out as a number, so a lower-case a reads "97/30", and a key that types
  // nothing, such as the up arrow, reads "0/72".
  return std::to_string(event.key.character) + "/" + std::to_string(event.key.scan);
}

// Everything the bytes give, a held Escape included once its wait is over.
std::string decodeAll(const char* term, const std::string& bytes) {
  TerminalKeyDecoder decoder(term);
  decoder.push(bytes);
  // The unforced pass comes first and takes whatever is complete; the forced pass then settles
  // what is still held at the end. For a lone "\x1b" the first gives nothing and the second gives
  // "27/1".
  std::string keys;
  while (auto event = decoder.next(/*force=*/false)) keys += describe(*event) + " ";
  while (auto event = decoder.next(/*force=*/true)) keys += describe(*event) + " ";
  // Drops the blank after the last key, so the result compares equal to the table's text. Bytes
  // that give no key leave the string empty, and pop_back on an empty string is undefined, hence
  // the check.
  if (!keys.empty()) keys.pop_back();
  return keys;
}

struct KeyCase {
  const char* term;
  // A std::string rather than a pointer, because the Ctrl-@ row holds a zero byte, which would end
  // a C string; that row gives its length explicitly.
  std::string bytes;
  const char* keys;
  const char* what;
};

TEST(TerminalKeys, BytesGiveThePcKeys) {
  // Some literals are split in two, as in "a\x03" "b", because a hex escape takes in every hex
  // digit that follows: "\x03b" would be the single character 0x3b. Keep the split when adding
  // rows whose escape is followed by 0-9 or a-f.
  const KeyCase cases[] = {
      {"xterm", "aZ5 ", "97/30 90/44 53/6 32/57", "printable characters as themselves"},
      {"xterm", "\r", "13/28", "Enter"},
      {"xterm", "\x7f", "8/14", "DEL, what Backspace sends on most terminals"},
      {"xterm", "\x08", "8/14", "Ctrl-H, what Backspace sends on others"},
      {"xterm", "\t", "9/15", "Tab"},
      {"xterm", "\x1b[Z", "0/15", "Shift-Tab"},
      {"xterm", "\x1b", "27/1", "a lone Escape, once its wait is over"},
      {"xterm", "\x1b[A\x1b[B\x1b[D\x1b[C", "0/72 0/80 0/75 0/77", "arrows"},
      {"xterm", "\x1bOA\x1bOB\x1bOD\x1bOC", "0/72 0/80 0/75 0/77", "arrows in cursor-key mode"},
      {"xterm", "\x1b[H\x1b[F", "0/71 0/79", "Home and End"},
      {"xterm", "\x1bOH\x1bOF", "0/71 0/79", "Home and End in cursor-key mode"},
      {"screen", "\x1b[1~\x1b[4~", "0/71 0/79", "Home and End as tmux and screen send them"},
      {"xterm", "\x1b[5~\x1b[6~", "0/73 0/81", "PgUp and PgDn"},
      {"xterm", "\x1b[2~\x1b[3~", "0/82 0/83", "Ins and Del"},
      {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", "0/59 0/60 0/61 0/62", "F1 to F4"},
      {"xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       "0/63 0/64 0/65 0/66 0/67 0/68", "F5 to F10"},
      {"xterm", "\x1b[23~\x1b[24~", "0/133 0/134", "F11 and F12"},
      {"xterm", "\x1b[3;5~\x1b[1;5A", "0/83 0/72", "modifiers on such keys give the plain key"},
      {"linux", "\x1b[[A\x1b[[E", "0/59 0/63", "F1 and F5 on the Linux console"},
      {"linux", "\x1b[1~\x1b[4~\x7f", "0/71 0/79 8/14", "Home, End, Backspace on the console"},
      {"tmux-256color", "\x1b[A\x1b[3~", "0/72 0/83", "inside tmux"},
      {"", "\x1b[A", "0/72", "an unknown terminal still has the ANSI sequences"},
      {"xterm", "\x03", "^C", "Ctrl-C is the interrupt, never a key"},
      {"xterm", "a\x03" "b", "97/30 ^C 98/48", "in its place among the keys"},
      {"xterm", "\x1c\x1a", "28/43 26/44", "Ctrl-\\ and Ctrl-Z are keys"},
      {"xterm", "\x13\x11", "19/31 17/16", "Ctrl-S and Ctrl-Q are keys: no flow control"},
      {"xterm", "\x01\x1d", "1/30 29/27", "other control codes"},
      {"xterm", std::string("\0", 1), "0/3", "Ctrl-@ gives 0, then 3"},
      {"xterm", "\x1bx\x1b" "5", "0/45 0/124", "Alt with a letter or digit"},
      {"xterm", "\xc3\xa9\xc3\x9c", "130/0 154/0", "UTF-8 characters of the PC character set"},
      {"xterm", "\xe2\x96\x91\xe2\x95\x90", "176/0 205/0", "block and line characters too"},
      {"xterm", "\xe2\x82\xac" "a", "97/30", "a character the PC does not have is dropped"},
      {"xterm", "\x1bOp\x1bOM", "48/11 13/28", "keypad keys in application mode"},
      {"xterm", "\x1b[M !!" "a", "97/30", "a mouse report is no key"},
      {"xterm", "\x1b[?1;2c" "a", "97/30", "nor is a terminal's answer to a query"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decodeAll(c.term, c.bytes), c.keys) << c.what << " (TERM=" << c.term << ")";
  }
}

TEST(TerminalKeys, AnEscapeWaitsForTheRestOfItsSequence) {
  TerminalKeyDecoder decoder("xterm");
  decoder.push("\x1b");
  EXPECT_FALSE(decoder.next().has_value()) << "Escape may start a sequence";
  // next() returns the same empty optional for nothing to read and for an unfinished sequence;
  // holdsPrefix() is what tells the two apart.
  EXPECT_TRUE(decoder.holdsPrefix());
  decoder.push("[");
  EXPECT_FALSE(decoder.next().has_value());
  decoder.push("A");
  const auto up = decoder.next();
  // ASSERT, not EXPECT: it leaves the test here, before an empty optional is dereferenced below.
  ASSERT_TRUE(up.has_value()) << "the sequence completed in three pieces";
  EXPECT_EQ(describe(*up), "0/72");
  EXPECT_FALSE(decoder.holdsPrefix());
}

TEST(TerminalKeys, AHeldEscapeIsTheEscapeKeyWhenItsWaitIsOver) {
  TerminalKeyDecoder decoder("xterm");
  decoder.push("\x1b");
  EXPECT_FALSE(decoder.next().has_value());
  const auto escape = decoder.next(/*force=*/true);
  ASSERT_TRUE(escape.has_value());
  EXPECT_EQ(describe(*escape), "27/1");
  // Checks that the forced Escape was used up. Were its byte still held, the q would arrive as the
  // second half of an Alt key, with character 0 like the Alt-x row of the table, and not as
  // "113/16".
  decoder.push("q");
  const auto letter = decoder.next();
  ASSERT_TRUE(letter.has_value()) << "the key after it is a key of its own";
  EXPECT_EQ(describe(*letter), "113/16");
}

TEST(TerminalKeys, APartialUtf8CharacterWaitsForItsLastByte) {
  TerminalKeyDecoder decoder("xterm");
  // 0xC3 opens a two-byte character, so it is held like an Escape. With 0xA9 it makes U+00E9, code
  // 130 on the PC; the scan code is 0.
  decoder.push("\xc3");
  EXPECT_FALSE(decoder.next().has_value());
  decoder.push("\xa9");
  const auto e_acute = decoder.next();
  ASSERT_TRUE(e_acute.has_value());
  EXPECT_EQ(describe(*e_acute), "130/0");
}

}  // namespace
}  // namespace vesto
