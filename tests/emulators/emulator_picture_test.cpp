// The guard and the manager in the real terminal emulators, each on an Xvfb server of its own at
// 80 x 25 and 120 x 40: every screenshot of a program's frame must be pixel for pixel the same
// emulator's screenshot of the same cells written the plainest way, and every cell that is one
// colour must show one colour, with no line of another across it. An emulator that cannot start
// here is skipped, and says why. With VESTO_EMULATOR_SHOTS=DIR every pair of screenshots is
// also written to DIR as PPM files, for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <thread>

#include "tests/emulators/emulator_session.h"
#include "tests/emulators/shown_cells.h"
#include "tests/support/model_terminal.h"

namespace vesto::emulators {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kBitmapFont = "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso10646-1";

EmulatorLaunch launchOf(std::vector<std::string> command, std::map<std::string, std::string> files,
                        std::map<std::string, std::string> environment) {
  EmulatorLaunch launch;
  launch.command = std::move(command);
  launch.files = std::move(files);
  launch.environment = std::move(environment);
  return launch;
}

std::string geometry(int columns, int rows) {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

// xterm with the misc-fixed bitmap font, running `inner` (the driver, or a multiplexer on it).
EmulatorLaunch bitmapXterm(int columns, int rows, std::vector<std::string> inner) {
  EmulatorLaunch launch =
      launchOf({"/usr/bin/xterm", "-u8", "-fn", kBitmapFont, "-geometry", geometry(columns, rows),
                "+sb", "-xrm", "XTerm*cursorBlink: false", "-e"},
               {}, {});
  launch.command.insert(launch.command.end(), inner.begin(), inner.end());
  return launch;
}

EmulatorLaunch tmuxInXterm(int columns, int rows, const std::string& options) {
  EmulatorLaunch launch = bitmapXterm(columns, rows,
                                      {"/usr/bin/tmux", "-f", "{folder}/home/tmux.conf", "-L",
                                       "vesto", "new-session", "/bin/sh", "{driver}"});
  launch.files["tmux.conf"] = "set -g status off\n" + options;
  launch.environment["TMUX_TMPDIR"] = "{folder}";
  launch.stop = {"/usr/bin/tmux", "-L", "vesto", "kill-server"};
  return launch;
}

struct Emulator {
  const char* name;
  std::function<EmulatorLaunch(int columns, int rows)> launch;
  // Where this emulator is known still to show the program's cells otherwise than their plainest
  // bytes, or with seams: what is known of why. Its checks run all the same; what they find is
  // reported as a skip that names the fault, never as a pass, and a case whose checks all pass
  // fails until it is taken off this list.
  const char* known_fault = nullptr;
};

const std::vector<Emulator>& emulators() {
  static const std::vector<Emulator> all = {
      {"xterm_bitmap",
       [](int c, int r) {
         return bitmapXterm(c, r, {"/bin/sh", "{driver}"});
       }},
      {"xterm_dejavu",
       [](int c, int r) {
         return launchOf({"/usr/bin/xterm", "-u8", "-fa", "DejaVu Sans Mono", "-fs", "10",
                          "-geometry", geometry(c, r), "+sb", "-xrm", "XTerm*cursorBlink: false",
                          "-e", "/bin/sh", "{driver}"},
                         {}, {});
       }},
      {"st",
       [](int c, int r) {
         return launchOf({"/usr/bin/stterm", "-f", "DejaVu Sans Mono:pixelsize=13", "-g",
                          geometry(c, r), "-e", "/bin/sh", "{driver}"},
                         {}, {});
       }},
      {"rxvt_unicode",
       [](int c, int r) {
         return launchOf({"/usr/bin/urxvt", "-fn", "xft:DejaVu Sans Mono:pixelsize=13", "+sb",
                          "-geometry", geometry(c, r), "-e", "/bin/sh", "{driver}"},
                         {}, {});
       }},
      {"alacritty",
       [](int c, int r) {
         return launchOf(
             {"/usr/bin/alacritty", "--config-file", "{folder}/home/alacritty.yml", "-e", "/bin/sh",
              "{driver}"},
             {{"alacritty.yml",
               "window:\n  dimensions:\n    columns: " + std::to_string(c) +
                   "\n    lines: " + std::to_string(r) +
                   "\n  padding:\n    x: 2\n    y: 2\nfont:\n  normal:\n    family: DejaVu Sans "
                   "Mono\n  size: 10\ncursor:\n  style:\n    blinking: Never\n"}},
             {});
       }},
      {"kitty",
       [](int c, int r) {
         return launchOf(
             {"/usr/bin/kitty", "--config", "{folder}/home/kitty.conf", "/bin/sh", "{driver}"},
             {{"kitty.conf",
               "font_family DejaVu Sans Mono\nfont_size 10\ncursor_blink_interval 0\n"
               "remember_window_size no\ninitial_window_width " +
                   std::to_string(c) + "c\ninitial_window_height " + std::to_string(r) +
                   "c\nwindow_padding_width 0\nenable_audio_bell no\n"
                   "visual_bell_duration 0\nupdate_check_interval 0\n"}},
             {});
       }},
      {"xfce4_terminal_vte",
       [](int c, int r) {
         return launchOf({"/usr/bin/xfce4-terminal", "--disable-server", "--geometry",
                          geometry(c, r), "--hide-menubar", "--hide-toolbar", "--hide-scrollbar",
                          "--font", "DejaVu Sans Mono 10", "-x", "/bin/sh", "{driver}"},
                         {{".config/gtk-3.0/settings.ini", "[Settings]\ngtk-cursor-blink=false\n"}},
                         {});
       }},
      {"konsole",
       [](int c, int r) {
         return launchOf(
             {"/usr/bin/konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "--profile",
              "vesto", "-e", "/bin/sh", "{driver}"},
             {{".local/share/konsole/vesto.profile",
               "[Appearance]\nFont=DejaVu Sans Mono,10,-1,5,50,0,0,0,0,0\n[General]\nName=vesto\n"
               "Parent=FALLBACK/\nShowTerminalSizeHint=false\nTerminalColumns=" +
                   std::to_string(c) + "\nTerminalRows=" + std::to_string(r) +
                   "\n[Scrolling]\nScrollBarPosition=2\n[Terminal Features]\n"
                   "BlinkingCursorEnabled=false\n"}},
             {{"QT_QPA_PLATFORM", "xcb"}});
       }},
      {"mlterm",
       [](int c, int r) {
         return launchOf({"/usr/bin/mlterm", "-g", geometry(c, r), "-e", "/bin/sh", "{driver}"},
                         {{".mlterm/main",
                           "fontsize = 13\nscrollbar_mode = none\nblink_cursor = false\n"
                           "type_engine = xft\nuse_anti_alias = true\n"},
                          {".mlterm/aafont", "DEFAULT = DejaVu Sans Mono\n"}},
                         {});
       },
       "it draws DejaVu Sans Mono's block glyphs unclipped from its cells, and they reach about "
       "an eighth of a pixel into the cell on their left: beside a one-colour cell of another "
       "colour (the boxes' sides, the emblem's shading) that is a faint line, in the plainest "
       "bytes as in the program's; they reach a pixel or less below their cells too, and it "
       "draws again only the rows whose cells changed, so what a row left on the row below "
       "stays where the plainest bytes leave other rows drawn last"},
      {"screen_in_xterm",
       [](int c, int r) {
         EmulatorLaunch launch = bitmapXterm(c, r,
                                             {"/usr/bin/screen", "-c", "{folder}/home/screenrc",
                                              "-S", "vesto", "/bin/sh", "{driver}"});
         launch.files["screenrc"] = "startup_message off\nvbell off\n";
         launch.environment["SCREENDIR"] = "{folder}/run";
         launch.stop = {"/usr/bin/screen", "-S", "vesto", "-X", "quit"};
         return launch;
       }},
      {"tmux_in_xterm", [](int c, int r) { return tmuxInXterm(c, r, ""); }},
      {"tmux_xterm_256color_in_xterm",
       [](int c, int r) { return tmuxInXterm(c, r, "set -g default-terminal xterm-256color\n"); }},
  };
  return all;
}

struct Case {
  std::size_t emulator;
  int columns, rows;
};
void PrintTo(const Case& c, std::ostream* out) {
  *out << emulators()[c.emulator].name << " at " << c.columns << " x " << c.rows;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(emulators()[info.param.emulator].name) + "_" +
         geometry(info.param.columns, info.param.rows);
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (std::size_t index = 0; index < emulators().size(); ++index) {
    cases.push_back({index, 80, 25});
    cases.push_back({index, 120, 40});
  }
  return cases;
}

// Where the cells stand in the window: the first cell's top-left pixel and a cell's size.
struct CellGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// A moment of a run: the window as it stood still, and the cells the bytes up to then show.
struct Moment {
  std::string name;
  Grab grab;
  ShownCells cells;
};

class EmulatorPicture : public ::testing::TestWithParam<Case> {
 protected:
  // The box of the pixels that differ between two grabs within a quarter of the window around
  // one corner (top-left or bottom-right).
  static std::optional<std::array<int, 4>> changedBox(const Grab& before, const Grab& after,
                                                      bool top_left) {
    std::array<int, 4> box{after.width, after.height, -1, -1};  // left, top, right, bottom
    for (int y = 0; y < after.height; ++y) {
      for (int x = 0; x < after.width; ++x) {
        if ((x < after.width / 2 && y < after.height / 2) != top_left) continue;
        if (before.at(x, y) == after.at(x, y)) continue;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
    }
    if (box[2] < 0) return std::nullopt;
    return box;
  }

  // The grid from a calibration: all blanks, then the first and last cell in another colour.
  std::optional<CellGeometry> calibrate(EmulatorSession& session, int columns, int rows,
                                        std::string& why) {
    session.show(plainBytes(blankCells(columns, rows, false)), 30s);
    const Grab blank = session.steadyGrab(250ms, 30s);
    session.show(plainBytes(blankCells(columns, rows, true)), 30s);
    Grab marked;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      marked = session.steadyGrab(250ms, 30s);
      if (marked.width == blank.width && marked.height == blank.height && !(marked == blank)) break;
    }
    if (blank.empty() || marked.width != blank.width || marked.height != blank.height) {
      why = "no steady window for the calibration";
      return std::nullopt;
    }
    const auto first = changedBox(blank, marked, true), last = changedBox(blank, marked, false);
    if (!first || !last) {
      why = "the calibration's marked cells did not show";
      return std::nullopt;
    }
    CellGeometry cell{(*first)[0], (*first)[1], (*first)[2] - (*first)[0] + 1,
                      (*first)[3] - (*first)[1] + 1};
    const bool consistent = (*last)[0] == cell.x + (columns - 1) * cell.width &&
                            (*last)[1] == cell.y + (rows - 1) * cell.height &&
                            (*last)[2] - (*last)[0] + 1 == cell.width &&
                            (*last)[3] - (*last)[1] + 1 == cell.height;
    if (!consistent) {
      why = "the marked cells do not stand on one grid: first at " + std::to_string(cell.x) + "," +
            std::to_string(cell.y) + " size " + std::to_string(cell.width) + "x" +
            std::to_string(cell.height) + ", last at " + std::to_string((*last)[0]) + "," +
            std::to_string((*last)[1]);
      return std::nullopt;
    }
    return cell;
  }

  // Waits until the run `name` has written more than `after` bytes, the cells they show satisfy
  // `wanted`, no byte has come for a while and the window stands still.
  std::optional<Moment> waitForMoment(EmulatorSession& session, const std::string& run,
                                      const std::string& moment, std::size_t after,
                                      const std::function<bool(const ShownCells&)>& wanted,
                                      int columns, int rows) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (session.ended(run)) break;
      const std::string before = session.bytes(run);
      if (before.size() <= after || !wanted(cellsShownBy(before, columns, rows))) {
        std::this_thread::sleep_for(100ms);
        continue;
      }
      const Grab first = session.grab();
      std::this_thread::sleep_for(300ms);
      const Grab second = session.grab();
      const std::string now = session.bytes(run);
      if (now == before && first == second && !second.empty()) {
        return Moment{moment, second, cellsShownBy(now, columns, rows)};
      }
    }
    ADD_FAILURE() << run << ": no steady " << moment
                  << " within 90 s (ended: " << session.ended(run)
                  << "); the emulator said: " << session.emulatorLog();
    return std::nullopt;
  }

  static std::string programScript(const std::string& program, const fs::path& directory,
                                   const fs::path& drive, const std::string& delay) {
    return "cd '" + directory.string() +
           "' || exit 1\nexec env -u DISPLAY -u WAYLAND_DISPLAY "
           "-u VESTO_RESTART VESTO_VIDEO=terminal VESTO_DRIVE_C='" +
           drive.string() + "' VESTO_DELAY_NS=" + delay + " '" + program + "'\n";
  }

  // "" when the two grabs are alike, else how many pixels differ and where the first stands.
  static std::string difference(const Grab& program, const Grab& plain, const CellGeometry& cell,
                                const ShownCells& cells) {
    if (program.width != plain.width || program.height != plain.height) {
      return "the window changed size: " + std::to_string(program.width) + "x" +
             std::to_string(program.height) + " against " + std::to_string(plain.width) + "x" +
             std::to_string(plain.height);
    }
    long differing = 0;
    int first_x = -1, first_y = -1;
    std::vector<bool> rows_hit(static_cast<std::size_t>(cells.rows), false);
    for (int y = 0; y < program.height; ++y) {
      for (int x = 0; x < program.width; ++x) {
        if (program.at(x, y) == plain.at(x, y)) continue;
        if (differing++ == 0) {
          first_x = x;
          first_y = y;
        }
        const int row = (y - cell.y) / std::max(cell.height, 1);
        if (y >= cell.y && row < cells.rows) rows_hit[static_cast<std::size_t>(row)] = true;
      }
    }
    if (differing == 0) return "";
    std::string rows;
    for (int row = 0; row < cells.rows; ++row) {
      if (rows_hit[static_cast<std::size_t>(row)]) rows += " " + std::to_string(row + 1);
    }
    const int column = (first_x - cell.x) / std::max(cell.width, 1),
              row = (first_y - cell.y) / std::max(cell.height, 1);
    std::string what = "outside the cells";
    if (first_x >= cell.x && first_y >= cell.y && column < cells.columns && row < cells.rows) {
      what = "in row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) +
             ", which should show " + testing::describeCell(cells.at(row, column)) + besides(cells, row, column);
    }
    return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first_x) +
           "," + std::to_string(first_y) + ") " + what + "; rows with differences:" + rows;
  }

  // ", between A and B": the cells left and right of one, for messages.
  static std::string besides(const ShownCells& cells, int row, int column) {
    return ", between " +
           (column > 0 ? testing::describeCell(cells.at(row, column - 1)) : "the edge") + " and " +
           (column + 1 < cells.columns ? testing::describeCell(cells.at(row, column + 1))
                                       : "the edge");
  }

  // The cells that are one colour in an ideal rendering but are crossed by a line of another
  // colour in the window: along a pixel row or column of the cell's rectangle, a run of pixels
  // unlike the cell's main colour at least half the cell long. (Antialiased text that leans a
  // pixel or two into a blank beside it is no line.) "" or a count and the first few.
  static std::string seams(const Grab& grab, const CellGeometry& cell, const ShownCells& cells) {
    int seamed = 0;
    std::string first;
    for (int row = 0; row < cells.rows; ++row) {
      for (int column = 0; column < cells.columns; ++column) {
        if (oneColourOf(cells.at(row, column)) < 0) continue;
        const int left = cell.x + column * cell.width, top = cell.y + row * cell.height;
        if (left + cell.width > grab.width || top + cell.height > grab.height) continue;
        std::map<std::uint32_t, int> counts;
        for (int y = top; y < top + cell.height; ++y) {
          for (int x = left; x < left + cell.width; ++x) ++counts[grab.at(x, y)];
        }
        std::uint32_t main = 0;
        int most = 0;
        for (const auto& [colour, count] : counts) {
          if (count > most) {
            most = count;
            main = colour;
          }
        }
        // The longest run unlike the main colour along each row, then along each column.
        auto longest = [&](bool along_rows) {
          int best = 0;
          const int lines = along_rows ? cell.height : cell.width;
          const int length = along_rows ? cell.width : cell.height;
          for (int line = 0; line < lines; ++line) {
            int run = 0;
            for (int at = 0; at < length; ++at) {
              const int x = left + (along_rows ? at : line), y = top + (along_rows ? line : at);
              run = grab.at(x, y) != main ? run + 1 : 0;
              best = std::max(best, run);
            }
          }
          return best;
        };
        const int across = longest(true), down = longest(false);
        if (2 * across < cell.width && 2 * down < cell.height) continue;
        if (++seamed <= 5) {
          first += " row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) +
                   " (" + testing::describeCell(cells.at(row, column)) + ": a line of " +
                   std::to_string(std::max(across, down)) + " pixels " +
                   (2 * across >= cell.width ? "across" : "down") +
                   besides(cells, row, column) + ");";
        }
      }
    }
    return seamed == 0
               ? ""
               : std::to_string(seamed) + " one-colour cells are crossed by a line:" + first;
  }
};

TEST_P(EmulatorPicture, ShowsEachFrameAsItsPlainestCellsWithoutSeams) {
  const Case& param = GetParam();
  const int columns = param.columns, rows = param.rows;
  EmulatorSession session(emulators()[param.emulator].launch(columns, rows));
  if (!session.notStarted().empty()) {
    GTEST_SKIP() << emulators()[param.emulator].name
                 << " cannot start here: " << session.notStarted();
  }
  ASSERT_EQ(session.waitForSize(columns, rows, 30s), "")
      << "the emulator said: " << session.emulatorLog();
  std::string why;
  const auto cell = calibrate(session, columns, rows, why);
  ASSERT_TRUE(cell.has_value()) << why << "; the emulator said: " << session.emulatorLog();

  // Drive C with the table, a folder to start the guard in.
  const fs::path drive = session.folder() / "c";
  fs::create_directories(drive / "memryutl");
  fs::create_directories(session.folder() / "start");
  std::ofstream(drive / "memryutl" / "vesto.dat", std::ios::binary) << "SESAME   ";

  std::vector<Moment> moments;
  auto take = [&](const std::string& run, const std::string& moment, std::size_t after,
                  const std::function<bool(const ShownCells&)>& wanted) {
    auto taken = waitForMoment(session, run, moment, after, wanted, columns, rows);
    if (taken) moments.push_back(std::move(*taken));
    return taken.has_value();
  };
  auto anything = [](const ShownCells&) { return true; };
  auto typed = [&](const std::vector<std::string>& names) {
    const std::string failed = session.keys(names);
    EXPECT_EQ(failed, "");
  };

  session.run("guard", programScript(VESTOGATE_PATH, session.folder() / "start", drive, "0"));
  if (take("guard", "the guard's first frame", 0,
           [](const ShownCells& cells) { return cells.shows("PASSWORD"); })) {
    std::size_t written = session.bytes("guard").size();
    typed({"A"});
    take("guard", "the guard after A", written, anything);
    written = session.bytes("guard").size();
    typed({"B", "C", "Return"});
    take("guard", "the guard after a wrong entry", written, anything);
  }
  // Two more refusals, each taken in before the next key: the denial, and the guard ends as a
  // restart does without the real one.
  for (int refusal = 2; refusal <= 3; ++refusal) {
    const std::size_t written = session.bytes("guard").size();
    typed({"Return"});
    if (refusal == 2)
      waitForMoment(session, "guard", "the second refusal", written, anything, columns, rows);
  }
  int status = -1;
  EXPECT_TRUE(session.waitForEnd("guard", 60s, &status)) << "the guard did not end";
  EXPECT_EQ(status, 19) << "the guard's end after three refusals";

  // The manager with pauses long enough that its prompt line, and the exit hint after the prompt
  // has slid out, each stand for seconds.
  session.run("manager", programScript(VESTOADM_PATH, drive / "memryutl", drive, "100000"));
  if (take("manager", "the manager's title and menu", 0, [](const ShownCells& cells) {
        return cells.shows(" V E S T O   I N S T A L L A T I O N ") &&
               cells.shows("Key-in FIRST LETTER of desired SERVICE");
      })) {
    take("manager", "the manager's menu with its exit hint", session.bytes("manager").size(),
         [](const ShownCells& cells) { return cells.shows("\"E\" to EXIT"); });
  }
  typed({"ctrl+c"});
  EXPECT_TRUE(session.waitForEnd("manager", 60s)) << "the manager did not end on Ctrl-C";

  const char* shots = std::getenv("VESTO_EMULATOR_SHOTS");
  const char* known_fault = emulators()[param.emulator].known_fault;
  std::string found;  // what the checks found where the emulator has a known fault
  int index = 0;
  for (const Moment& moment : moments) {
    ++index;
    EXPECT_TRUE(moment.cells.problems.empty())
        << moment.name << ": the bytes hold what the model terminal cannot take: "
        << moment.cells.problems.front();
    ASSERT_EQ(session.show(plainBytes(moment.cells), 30s), "");
    // Steady twice a quarter second apart; grabbed again a few times while it differs, for an
    // emulator that draws its last bytes late.
    Grab plain = session.steadyGrab(250ms, 30s);
    for (int again = 0; again < 3 && !(plain == moment.grab); ++again) {
      std::this_thread::sleep_for(500ms);
      plain = session.steadyGrab(250ms, 30s);
    }
    const std::string differs = difference(moment.grab, plain, *cell, moment.cells);
    const std::string seamed = seams(moment.grab, *cell, moment.cells);
    if (known_fault != nullptr) {
      if (!differs.empty()) found += moment.name + ": differs from the plainest bytes: " + differs + "\n";
      if (!seamed.empty()) found += moment.name + ": seams: " + seamed + "\n";
    } else {
      EXPECT_EQ(differs, "")
          << moment.name << ": the program's bytes and the plainest bytes of the same cells differ";
      EXPECT_EQ(seamed, "") << moment.name << ": seams";
    }
    if (shots != nullptr) {
      const std::string base =
          std::string(shots) + "/" + caseName({GetParam(), 0}) + "-" + std::to_string(index);
      writePpm(moment.grab, base + "-program.ppm");
      writePpm(plain, base + "-plain.ppm");
    }
  }
  EXPECT_EQ(moments.size(), 5u) << "moments taken";
  if (known_fault != nullptr) {
    if (found.empty()) {
      ADD_FAILURE() << emulators()[param.emulator].name
                    << " now shows every moment as its plainest bytes, without seams: take its "
                       "known fault off the list";
    } else {
      GTEST_SKIP() << "KNOWN FAULT, not a pass: " << emulators()[param.emulator].name << ": "
                   << known_fault << ". The checks found:\n"
                   << found.substr(0, 1500);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Emulators, EmulatorPicture, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace vesto::emulators
