// The choice of drawing with VT sequences, on stand-ins for consoles that act
// on them, show them as text or drop them. (Wine's console, which says it
// acts on them and shows them, is in windows_console_test.)
#include "console/windows/vt_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace {

using console::Position;

enum class Handling { kActsOnSequences, kShowsThemAsText, kDropsThem, kFailsToWrite };

// A console's row: the cursor moves as the console handles what is written.
class StandInConsole final : public console::ProbedOutput {
 public:
  StandInConsole(Handling handling, Position cursor) : handling_(handling), cursor_(cursor) {}

  bool Write(std::u16string_view text) override {
    written_ += text;
    switch (handling_) {
      case Handling::kActsOnSequences:
        // Cursor forward: ESC [ count C.
        if (text.size() >= 4 && text.substr(0, 2) == u"\x1b[" && text.back() == u'C') {
          cursor_.column += std::stoi(std::string(text.begin() + 2, text.end() - 1));
        }
        return true;
      case Handling::kShowsThemAsText:
        cursor_.column += static_cast<int>(text.size());
        return true;
      case Handling::kDropsThem:
        return true;
      case Handling::kFailsToWrite:
        return false;
    }
    return false;
  }
  std::optional<Position> Cursor() override { return cursor_; }
  const std::u16string& written() const { return written_; }

 private:
  Handling handling_;
  Position cursor_;
  std::u16string written_;
};

TEST(VtProbe, ChoosesVtOnlyWhereTheConsoleActsOnIt) {
  struct Case {
    std::string_view name;
    Handling handling;
    bool expected;
  };
  constexpr auto kCases = std::to_array<Case>({
      {"acts on the sequences", Handling::kActsOnSequences, true},
      {"shows them as text", Handling::kShowsThemAsText, false},
      {"drops them", Handling::kDropsThem, false},
      {"write fails", Handling::kFailsToWrite, false},
  });
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StandInConsole console(c.handling, {3, 0});
    EXPECT_EQ(console::ProcessesVtSequences(console), c.expected);
    // One sequence, never more than four cells' worth.
    EXPECT_LE(console.written().size(), 4u);
  }
}

}  // namespace
