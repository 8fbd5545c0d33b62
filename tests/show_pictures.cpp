// Writes the pictures the show must leave on an 80x25 screen, as the host's
// model draws them from the script: the screen as each key wait begins and at
// the end, and the exit status. The tests of every other console compare
// what their screen shows with these, cell by cell.
//
//   show_pictures OUT_DIR START_ATTRIBUTE_HEX
//                 [break-first-pause | break-second-pause | break-after-line N]
//
// Each picture is 80x25 cells row by row, two bytes each (code page 437
// character, attribute), then the cursor's row and column from 0.
//
// The file words lists the words a screen reader is given as the show writes
// its lines, one a line in UTF-8, as the web page's console gives them.
//
// The file beat lists the screens the show holds after each key, in order,
// for a benchmark to time a console's screen against: each pause's screen as
// the pause begins, then the next key wait's or the end's. A line of it is
// the key (1 for the first), when that screen is due in milliseconds after
// the key, and its picture (beat-N.screen).
//
// The file screens lists every screen the show shows, in order, for the
// show's animated picture: each clear's and each line's, and the screen as
// each key wait begins. A line of it is the keys taken before it, its time in
// milliseconds after the last of them (after the start before the first),
// what it is (shown, or key-wait) and its picture (screen-N.screen).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/web/screen_words.h"
#include "tests/fake_device.h"

namespace {

// The title screen's lines and the first key pause's, before the message scene.
constexpr int kLinesBeforeMessageScene = 21;

std::string Picture(const console::TextScreen& screen) {
  std::string picture;
  for (int row = 0; row < screen.height(); ++row) {
    for (int column = 0; column < screen.width(); ++column) {
      picture += static_cast<char>(screen.at(row, column).character);
      picture += static_cast<char>(screen.at(row, column).attribute);
    }
  }
  picture += static_cast<char>(screen.cursor().row);
  picture += static_cast<char>(screen.cursor().column);
  return picture;
}

bool WritePicture(const std::string& path, const console::TextScreen& screen) {
  std::ofstream out(path, std::ios::binary);
  out << Picture(screen);
  return static_cast<bool>(out);
}

// The screens held after each key, as the beat file lists them; the same
// screen held twice in a row (a pause after a pause) is listed once.
bool WriteBeat(const std::string& out_dir, const fake::FakeDevice& device,
               const std::vector<console::Microseconds>& key_arrivals) {
  std::ofstream beat(out_dir + "/beat");
  bool written = static_cast<bool>(beat);
  std::size_t keys_taken = 0;
  std::string listed;
  int count = 0;
  auto list = [&](const fake::Shown& shown) {
    if (keys_taken == 0 || keys_taken > key_arrivals.size()) return;
    const std::string picture = Picture(shown.screen);
    if (picture == listed) return;
    listed = picture;
    const std::string name = "beat-" + std::to_string(++count) + ".screen";
    written &= WritePicture(out_dir + "/" + name, shown.screen);
    beat << keys_taken << ' ' << (shown.at.count - key_arrivals[keys_taken - 1].count) / 1000.0 << ' ' << name
         << '\n';
  };
  for (const fake::Shown& shown : device.shown) {
    if (shown.kind == fake::Shown::kPause && shown.pause.count > 0) list(shown);
    if (shown.kind == fake::Shown::kKeyWait) {
      list(shown);
      ++keys_taken;
    }
  }
  if (!device.shown.empty() && device.shown.back().kind != fake::Shown::kKeyWait) list(device.shown.back());
  return written && static_cast<bool>(beat);
}

bool WriteScreens(const std::string& out_dir, const fake::FakeDevice& device,
                  const std::vector<console::Microseconds>& key_arrivals) {
  std::ofstream screens(out_dir + "/screens");
  bool written = static_cast<bool>(screens);
  std::size_t keys_taken = 0;
  int count = 0;
  for (const fake::Shown& shown : device.shown) {
    if (shown.kind == fake::Shown::kPause) continue;
    const bool key_wait = shown.kind == fake::Shown::kKeyWait;
    const std::string name = "screen-" + std::to_string(++count) + ".screen";
    written &= WritePicture(out_dir + "/" + name, shown.screen);
    const std::int64_t since = keys_taken == 0 ? 0 : key_arrivals[keys_taken - 1].count;
    screens << keys_taken << ' ' << (shown.at.count - since) / 1000.0 << ' ' << (key_wait ? "key-wait" : "shown")
            << ' ' << name << '\n';
    if (key_wait) ++keys_taken;
  }
  return written && static_cast<bool>(screens);
}

bool WriteWords(const std::string& path, const fake::FakeDevice& device) {
  std::ofstream out(path, std::ios::binary);
  for (const fake::Shown* shown : device.All(fake::Shown::kLine)) {
    const console::ScreenWords words = console::ScreenWords::OfLine(shown->screen, shown->line);
    if (!words.text().empty()) out << words.text() << '\n';
  }
  return static_cast<bool>(out);
}

int Usage() {
  std::cerr << "usage: show_pictures OUT_DIR START_ATTRIBUTE_HEX "
               "[break-first-pause | break-second-pause | break-after-line N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string out_dir = argv[1];
  const auto start = static_cast<console::Attribute>(std::strtoul(argv[2], nullptr, 16));
  fake::FakeDevice device;
  device.keys = {{console::KeyCodes{' ', 0x39}, console::Milliseconds(1000)},
                 {console::KeyCodes{' ', 0x39}, console::Milliseconds(10'000)}};
  const std::string_view moment = argc > 3 ? argv[3] : "";
  if (moment == "break-first-pause") {
    device.break_at_key_wait = 1;
  } else if (moment == "break-second-pause") {
    device.break_at_key_wait = 2;
  } else if (moment == "break-after-line" && argc > 4) {
    const int line = std::atoi(argv[4]);
    if (line < 1 || line > 19) return Usage();
    device.break_after_line = kLinesBeforeMessageScene + line;
  } else if (!moment.empty()) {
    return Usage();
  }

  std::vector<console::Microseconds> key_arrivals;
  for (const fake::ScriptedKey& key : device.keys) key_arrivals.push_back(key.arrival);

  fake::OwnedScreen screen({80, 25}, start);
  const int status = fake::PlayShow(device, screen).status;
  const auto waits = device.All(fake::Shown::kKeyWait);
  bool written = true;
  if (waits.size() > 0) written &= WritePicture(out_dir + "/first_key_pause.screen", waits[0]->screen);
  if (waits.size() > 1) written &= WritePicture(out_dir + "/second_key_pause.screen", waits[1]->screen);
  if (!device.shown.empty()) written &= WritePicture(out_dir + "/end.screen", device.shown.back().screen);
  written &= WriteBeat(out_dir, device, key_arrivals);
  written &= WriteScreens(out_dir, device, key_arrivals);
  written &= WriteWords(out_dir + "/words", device);
  std::ofstream(out_dir + "/status") << status << "\n";
  if (!written) {
    std::cerr << "show_pictures: cannot write the pictures in " << out_dir << "\n";
    return 1;
  }
  return 0;
}
