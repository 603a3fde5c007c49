// Terminal keys into PC keys: libtermkey does the decoding of sequences and UTF-8; the mapping
// below gives each key the codes the PC keyboard gives for it.
#include "platform/keyboard/terminal_keys.h"

#include <array>
#include <unordered_map>

#include "platform/screen/font.h"
#include "platform/keyboard/pc_keys.h"
#include "platform/keyboard/termkey_library.h"

namespace vesto {
namespace {

constexpr std::uint8_t kCtrlAtScan = 3;  // Ctrl-@ (Ctrl-2) gives 0, then 3
constexpr std::uint8_t kAltDigitFirstScan = 120;  // Alt-1 ... Alt-9, Alt-0: 120 ... 129
constexpr std::uint8_t kAltMinusScan = 130, kAltEqualsScan = 131;

InputEvent keyOf(std::uint8_t character, std::uint8_t scan) {
  return {.kind = InputKind::Key, .key = {.character = character, .scan = scan}};
}
InputEvent keyOf(std::uint8_t character) {
  return keyOf(character, scanCodeForCharacter(character));
}
InputEvent twoCodeKey(std::uint8_t scan) { return keyOf(0, scan); }

// Unicode back to the PC character set, for characters beyond ASCII.
std::optional<std::uint8_t> pcCodeFor(long codepoint) {
  static const std::unordered_map<char32_t, std::uint8_t> codes = [] {
    std::unordered_map<char32_t, std::uint8_t> table;
    for (int code = 1; code < 256; ++code) {
      if (code >= 32 && code < 127) continue;  // ASCII stands for itself
      table.try_emplace(unicodeFor(static_cast<std::uint8_t>(code)), static_cast<std::uint8_t>(code));
    }
    return table;
  }();
  if (codepoint < 0) return std::nullopt;
  if (codepoint < 128) return static_cast<std::uint8_t>(codepoint);
  const auto found = codes.find(static_cast<char32_t>(codepoint));
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

std::optional<InputEvent> altKey(long codepoint) {
  if (codepoint >= 'a' && codepoint <= 'z') codepoint -= 'a' - 'A';
  if (codepoint >= 'A' && codepoint <= 'Z') {
    return twoCodeKey(scanCodeForCharacter(static_cast<std::uint8_t>(codepoint)));
  }
  if (codepoint >= '1' && codepoint <= '9') {
    return twoCodeKey(static_cast<std::uint8_t>(kAltDigitFirstScan + (codepoint - '1')));
  }
  if (codepoint == '0') return twoCodeKey(kAltDigitFirstScan + 9);
  if (codepoint == '-') return twoCodeKey(kAltMinusScan);
  if (codepoint == '=') return twoCodeKey(kAltEqualsScan);
  return std::nullopt;
}

std::optional<InputEvent> characterKey(const TermKeyKey& key) {
  const long codepoint = key.code.codepoint;
  const bool ctrl = (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  const bool alt = (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
  if (ctrl) {
    // The terminal sends the control codes; libtermkey reports them as Ctrl with a character.
    if (codepoint == 'c' || codepoint == 'C') return InputEvent{.kind = InputKind::Interrupt};
    if (codepoint == ' ' || codepoint == '@') return twoCodeKey(kCtrlAtScan);
    long control = -1;
    if (codepoint >= 'a' && codepoint <= 'z') control = codepoint - 'a' + 1;
    if (codepoint >= 'A' && codepoint <= '_') control = codepoint & 0x1F;
    if (control >= 0) {
      if (alt) return altKey(codepoint);
      return keyOf(static_cast<std::uint8_t>(control));
    }
  }
  if (alt) {
    if (auto pc = altKey(codepoint)) return pc;
  }
  const auto code = pcCodeFor(codepoint);
  if (!code) return std::nullopt;
  return keyOf(*code);
}

std::optional<InputEvent> symbolKey(const TermKeyKey& key) {
  switch (key.code.sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:  // what most terminals send for Backspace
      return keyOf(key::kBackspace);
    case TERMKEY_SYM_TAB:
      if ((key.modifiers & TERMKEY_KEYMOD_SHIFT) != 0) return twoCodeKey(scanCodeForCharacter(key::kTab));
      return keyOf(key::kTab);
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return keyOf(key::kEnter);
    case TERMKEY_SYM_ESCAPE: return keyOf(key::kEscape);
    case TERMKEY_SYM_SPACE: return keyOf(' ');
    case TERMKEY_SYM_UP: return twoCodeKey(scan::kUp);
    case TERMKEY_SYM_DOWN: return twoCodeKey(scan::kDown);
    case TERMKEY_SYM_LEFT: return twoCodeKey(scan::kLeft);
    case TERMKEY_SYM_RIGHT: return twoCodeKey(scan::kRight);
    // The VT220 keypad's Find and Select sit where Home and End are, and some terminals send
    // their sequences for those keys.
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:
      return twoCodeKey(scan::kHome);
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:
      return twoCodeKey(scan::kEnd);
    case TERMKEY_SYM_PAGEUP: return twoCodeKey(scan::kPageUp);
    case TERMKEY_SYM_PAGEDOWN: return twoCodeKey(scan::kPageDown);
    case TERMKEY_SYM_INSERT: return twoCodeKey(scan::kInsert);
    case TERMKEY_SYM_DELETE: return twoCodeKey(scan::kDelete);
    default: return std::nullopt;
  }
}

std::optional<InputEvent> functionKey(int number) {
  if (number >= 1 && number <= 10) return twoCodeKey(static_cast<std::uint8_t>(scan::kF1 + number - 1));
  if (number == 11) return twoCodeKey(scan::kF11);
  if (number == 12) return twoCodeKey(scan::kF12);
  return std::nullopt;
}

// Modifiers on keys without a character (Shift-F1, Ctrl-Left) give the key's plain codes.
std::optional<InputEvent> pcKeyFor(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE: return characterKey(key);
    case TERMKEY_TYPE_KEYSYM: return symbolKey(key);
    case TERMKEY_TYPE_FUNCTION: return functionKey(key.code.number);
    default: return std::nullopt;  // mouse, reports and sequences nobody types
  }
}

}  // namespace

TerminalKeyDecoder::TerminalKeyDecoder(const char* term) : term_(term != nullptr ? term : "") {}

TerminalKeyDecoder::~TerminalKeyDecoder() {
  if (keys_ != nullptr) library_->termkey_destroy(keys_);
}

// Loading libtermkey and reading and indexing the terminal's description take about a
// millisecond, as long as the rest of a start, so they wait for the first bytes.
TermKey* TerminalKeyDecoder::start() {
  if (started_) return keys_;
  started_ = true;
  const auto loaded = termkeyLibrary();
  if (const auto* failure = std::get_if<std::string>(&loaded)) {
    failure_ = *failure;
    return nullptr;
  }
  library_ = std::get<const TermkeyLibrary*>(loaded);
  // UTF-8 whatever the locale says: the display writes UTF-8 and expects it back.
  keys_ = library_->termkey_new_abstract(term_.c_str(), TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
  if (keys_ == nullptr) failure_ = "cannot start libtermkey for TERM=" + term_;
  return keys_;
}

std::size_t TerminalKeyDecoder::room() {
  TermKey* keys = start();
  return keys != nullptr ? library_->termkey_get_buffer_remaining(keys) : 0;
}

void TerminalKeyDecoder::push(std::string_view bytes) {
  TermKey* keys = start();
  if (keys == nullptr) return;
  library_->termkey_push_bytes(keys, bytes.data(), bytes.size());
}

std::optional<InputEvent> TerminalKeyDecoder::next(bool force) {
  if (keys_ == nullptr) return std::nullopt;
  for (;;) {
    TermKeyKey key{};
    TermKeyResult result = library_->termkey_getkey(keys_, &key);
    if (result == TERMKEY_RES_AGAIN) {
      if (!force) {
        holds_prefix_ = true;
        return std::nullopt;
      }
      result = library_->termkey_getkey_force(keys_, &key);
    }
    holds_prefix_ = false;
    if (result != TERMKEY_RES_KEY) return std::nullopt;
    if (auto event = pcKeyFor(key)) return event;
  }
}

}  // namespace vesto
