// The benchmark of the release program: it plays the whole show on a
// pseudo-terminal five times, as a reader would, and prints one table of what
// it measured against the program's targets: pacing, the title screen's
// appearance, the answer to a key, CPU time, bytes sent, peak memory, the
// executable and heap allocations on the show's path. It reports and never
// judges by its exit status: it exits 0 whether or not a target is met.
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/executable_file.h"
#include "bench/pty_run.h"
#include "bench/show_model.h"

namespace bench {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 5;
constexpr std::array<std::string_view, kParts> kPartNames = {"title screen", "message scene",
                                                             "wipe and credit"};

double InMilliseconds(Clock::duration duration) { return Milliseconds(duration).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Largest(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

// How far the lines of one paced scene landed from their due times.
struct Pacing {
  double median_ms = 0;
  double largest_ms = 0;
  double last_ms = 0;  // the scene's last line: drift shows here
};

// The figures of one run of the show.
struct RunFigures {
  Pacing message;
  Pacing wipe;
  double title_ms = 0;
  std::array<double, kKeyPauses> key_ms{};
  double cpu_ms = 0;
  std::array<std::size_t, kParts> bytes{};
  std::array<double, kParts> part_cpu_ms{};
  double peak_kib = 0;
};

std::string Describe(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "killed by signal " + std::to_string(WTERMSIG(wait_status));
  return "wait status " + std::to_string(wait_status);
}

// Why the run cannot be measured against the model, or nothing.
std::optional<std::string> Unmeasurable(const ShowModel& model, const PtyRun& run) {
  if (run.timed_out) return "the show did not end within the time limit";
  if (!WIFEXITED(run.wait_status) || WEXITSTATUS(run.wait_status) != model.exit_status) {
    return "the show ended with " + Describe(run.wait_status);
  }
  if (run.keys_typed != kKeyPauses) return "the show ended before both key pauses";
  const std::size_t line_ends = run.LineEnds().size();
  if (line_ends != model.lines.size()) {
    return std::to_string(line_ends) + " line ends reached the terminal, the model writes " +
           std::to_string(model.lines.size());
  }
  return std::nullopt;
}

// The scene after key pause `part` - 1: its paced lines against their due times.
Pacing PacingOf(const ShowModel& model, const PtyRun& run, const std::vector<std::size_t>& ends,
                std::size_t part) {
  std::vector<double> errors;
  for (std::size_t i = 0; i < model.lines.size(); ++i) {
    const ModelLine& line = model.lines[i];
    if (line.part != part || !line.paced) continue;
    const Clock::time_point due =
        run.keys_sent[part - 1] + std::chrono::duration_cast<Clock::duration>(line.due);
    const Clock::time_point arrival = run.ArrivalOf(ends[i] - 1);
    errors.push_back(std::abs(InMilliseconds(arrival - due)));
  }
  if (errors.empty()) return {};
  return {Median(errors), Largest(errors), errors.back()};
}

RunFigures Measure(const ShowModel& model, const PtyRun& run) {
  RunFigures figures;
  const std::vector<std::size_t> ends = run.LineEnds();
  figures.message = PacingOf(model, run, ends, 1);
  figures.wipe = PacingOf(model, run, ends, 2);
  const std::size_t title_lines = model.LinesBeforeKeyPauses()[0];
  figures.title_ms = InMilliseconds(run.ArrivalOf(ends[title_lines - 1] - 1) - run.start);

  // Nothing comes while a key pause waits: the first read after a key
  // brings the first byte of the next scene. The bytes before a key are
  // those of the part that ends with its pause.
  std::size_t part_start = 0;
  for (std::size_t key = 0; key < kKeyPauses; ++key) {
    const auto after = std::find_if(run.reads.begin(), run.reads.end(), [&](const Received& r) {
      return r.at >= run.keys_sent[key];
    });
    const std::size_t part_end = after == run.reads.begin() ? 0 : (after - 1)->end;
    figures.bytes[key] = part_end - part_start;
    part_start = part_end;
    if (after != run.reads.end()) figures.key_ms[key] = InMilliseconds(after->at - run.keys_sent[key]);
  }
  figures.bytes[kKeyPauses] = run.output.size() - part_start;

  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  figures.cpu_ms = 1000 * (seconds(run.usage.ru_utime) + seconds(run.usage.ru_stime));
  double cpu_before_ms = 0;
  for (std::size_t key = 0; key < kKeyPauses; ++key) {
    const double cpu_ms = Milliseconds(run.cpu_before_key[key]).count();
    figures.part_cpu_ms[key] = cpu_ms - cpu_before_ms;
    cpu_before_ms = cpu_ms;
  }
  figures.part_cpu_ms[kKeyPauses] = figures.cpu_ms - cpu_before_ms;
  // ru_maxrss is summed from per-CPU counters and may fall short of the
  // exact high-water mark that /proc gave at the last key pause.
  figures.peak_kib = static_cast<double>(
      std::max<std::size_t>(static_cast<std::size_t>(run.usage.ru_maxrss),
                            run.resident_kib_before_key.back()));
  return figures;
}

// One heap allocation of the counted program, as its report line gives it.
struct Allocation {
  std::size_t bytes = 0;
  Clock::time_point at;
  std::vector<std::string> callers;  // return addresses, innermost first
};

std::vector<Allocation> ParseAllocations(const std::string& report) {
  std::vector<Allocation> allocations;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string allocation, at, from;
    std::int64_t nanoseconds = 0;
    Allocation parsed;
    if (!(words >> allocation >> parsed.bytes >> at >> nanoseconds >> from) ||
        allocation != "allocation") {
      continue;
    }
    parsed.at = Clock::time_point(std::chrono::nanoseconds(nanoseconds));
    for (std::string address; words >> address;) parsed.callers.push_back(address);
    allocations.push_back(parsed);
  }
  return allocations;
}

// The functions and source lines of the addresses in the program, as addr2line names them.
std::string WhereIn(const std::string& program, const std::vector<std::string>& addresses) {
  std::string command = "addr2line -C -f -p -e '" + program + "'";
  for (const std::string& address : addresses) command += " " + address;
  std::string named;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) named += buffer.data();
    pclose(pipe);
  }
  return named;
}

// How late this machine wakes a process from a timed sleep: the floor under
// every paced line's error, measured on the benchmark's own sleeps.
std::vector<double> TimerWakeLateness() {
  constexpr int kSleeps = 40;
  constexpr auto kInterval = std::chrono::milliseconds(20);
  std::vector<double> lateness;
  const Clock::time_point start = Clock::now();
  for (int i = 1; i <= kSleeps; ++i) {
    const Clock::time_point deadline = start + i * kInterval;
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    const timespec wake{static_cast<time_t>(since_epoch / 1'000'000'000),
                        static_cast<long>(since_epoch % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
    lateness.push_back(InMilliseconds(Clock::now() - deadline));
  }
  return lateness;
}

std::string Format(const char* format, double value) {
  std::array<char, 64> text;
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

std::string Milli(double value) { return Format("%.3f ms", value); }

// The rows of a Markdown table, printed with aligned columns.
class Table {
 public:
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void Print() const {
    std::vector<std::size_t> widths;
    for (const auto& row : rows_) {
      widths.resize(std::max(widths.size(), row.size()));
      for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      PrintRow(rows_[r], widths);
      if (r == 0) {
        std::vector<std::string> rule;
        for (const std::size_t width : widths) rule.push_back(std::string(width, '-'));
        PrintRow(rule, widths);
      }
    }
  }

 private:
  static void PrintRow(const std::vector<std::string>& row, const std::vector<std::size_t>& widths) {
    std::string line = "|";
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < row.size() ? row[i] : "";
      line += " " + cell + std::string(widths[i] - cell.size(), ' ') + " |";
    }
    std::puts(line.c_str());
  }

  std::vector<std::vector<std::string>> rows_;
};

std::string Verdict(bool met) { return met ? "met" : "missed"; }

// A row of figures, one per run (or per key), where less is better: the
// median is judged against the target.
void AddTimedRow(Table& table, const std::string& name, const std::vector<double>& values,
                 double target, const std::string& target_text, bool strictly_less) {
  const double median = Median(values);
  table.Add({name, Milli(median), Milli(Largest(values)), target_text,
             Verdict(strictly_less ? median < target : median <= target)});
}

int Run() {
  const ShowModel model = PlayShowOnModel();
  // The model's record of the show is freed; its pages go back to the system
  // too, or a forked child would start with them resident and ru_maxrss
  // would count them as the program's.
  malloc_trim(0);
  if (model.exit_status != 0) {
    std::printf("The show on the model ended with status %d, not 0.\n", model.exit_status);
    return 0;
  }
  PtyRunSetup setup;
  setup.path = RELEASE_SCREEN_PATH;
  setup.lines_before_key = model.LinesBeforeKeyPauses();

  const std::vector<double> wake_lateness = TimerWakeLateness();
  std::vector<RunFigures> runs;
  for (int i = 0; i < kRuns; ++i) {
    const PtyRun run = RunOnPty(setup);
    if (const auto problem = Unmeasurable(model, run)) {
      std::printf("Run %d is left out: %s.\n", i + 1, problem->c_str());
      if (!run.standard_error.empty()) std::printf("It said: %s\n", run.standard_error.c_str());
      continue;
    }
    runs.push_back(Measure(model, run));
  }

  PtyRunSetup counted_setup = setup;
  counted_setup.path = COUNTED_RELEASE_SCREEN_PATH;
  const PtyRun counted = RunOnPty(counted_setup);
  const std::optional<std::string> counted_problem = Unmeasurable(model, counted);

  const std::optional<ExecutableFacts> executable = InspectExecutable(setup.path);

  std::printf("Release screen benchmark: %s\n", setup.path.c_str());
  std::printf(
      "%zu of %d runs measured on an 80x25 pseudo-terminal, TERM=xterm-256color, COLORTERM unset;\n"
      "a space typed at each key pause after %lld ms of quiet.\n\n",
      runs.size(), kRuns, static_cast<long long>(setup.quiet.count()));

  Table table;
  table.Add({"figure", "median", "worst", "target", ""});
  if (!runs.empty()) {
    const auto per_run = [&](const std::function<double(const RunFigures&)>& figure) {
      std::vector<double> values;
      for (const RunFigures& run : runs) values.push_back(figure(run));
      return values;
    };
    const auto pacing_rows = [&](const std::string& scene, Pacing RunFigures::*pacing) {
      AddTimedRow(table, scene + ": median line error",
                  per_run([&](const RunFigures& r) { return (r.*pacing).median_ms; }), 0.3,
                  "under 0.3 ms", true);
      AddTimedRow(table, scene + ": largest line error",
                  per_run([&](const RunFigures& r) { return (r.*pacing).largest_ms; }), 1,
                  "1 ms or less", false);
      AddTimedRow(table, scene + ": last line's error",
                  per_run([&](const RunFigures& r) { return (r.*pacing).last_ms; }), 1,
                  "1 ms or less", false);
    };
    pacing_rows("message scene", &RunFigures::message);
    pacing_rows("wipe", &RunFigures::wipe);
    AddTimedRow(table, "title screen complete after start",
                per_run([](const RunFigures& r) { return r.title_ms; }), 2, "2 ms or less", false);
    std::vector<double> keys;
    for (const RunFigures& run : runs) keys.insert(keys.end(), run.key_ms.begin(), run.key_ms.end());
    AddTimedRow(table, "key to the next scene's first byte (every key of every run)", keys, 1,
                "median 1 ms or less", false);
    AddTimedRow(table, "CPU time, user + system",
                per_run([](const RunFigures& r) { return r.cpu_ms; }), 5, "5 ms or less", false);

    std::size_t bound = 0;
    for (const std::size_t part : model.lower_bound_bytes) bound += part;
    const std::vector<double> bytes = per_run([](const RunFigures& r) {
      double total = 0;
      for (const std::size_t part : r.bytes) total += static_cast<double>(part);
      return total;
    });
    const auto bytes_text = [&](double value) {
      return Format("%.0f B", value) + Format(" (%.3f x bound)", value / static_cast<double>(bound));
    };
    table.Add({"bytes sent", bytes_text(Median(bytes)), bytes_text(Largest(bytes)),
               "within 10% of the bound, " + std::to_string(bound) + " B",
               Verdict(Median(bytes) <= 1.1 * static_cast<double>(bound))});
    const std::vector<double> peaks = per_run([](const RunFigures& r) { return r.peak_kib; });
    table.Add({"peak resident memory", Format("%.0f KiB", Median(peaks)),
               Format("%.0f KiB", Largest(peaks)), "2 MiB (2048 KiB) or less",
               Verdict(Median(peaks) <= 2048)});
  }
  if (executable) {
    const double mib = static_cast<double>(executable->size) / (1024.0 * 1024.0);
    const std::string size = Format("%.0f KiB", static_cast<double>(executable->size) / 1024) +
                             (executable->has_symbol_table ? ", not stripped" : ", stripped");
    table.Add({"executable size", size, "", "1.5 MiB or less, stripped",
               Verdict(mib <= 1.5 && !executable->has_symbol_table)});
    std::string libraries = executable->has_interpreter ? "a dynamic loader" : "no dynamic loader";
    libraries += ", " + std::to_string(executable->needed_libraries.size()) + " needed";
    for (const std::string& library : executable->needed_libraries) libraries += " " + library;
    table.Add({"shared libraries", libraries, "", "none",
               Verdict(!executable->has_interpreter && executable->needed_libraries.empty())});
  } else {
    table.Add({"executable", "not a readable ELF file", "", "", "missed"});
  }

  // Start-up ends when the show's first clear reaches the terminal: the
  // allocations after it are on the show's path.
  std::vector<Allocation> on_show_path;
  std::size_t at_start_up = 0;
  std::size_t start_up_bytes = 0;
  if (!counted_problem) {
    const Clock::time_point show_start = counted.ArrivalOf(counted.output.find("\x1b[H"));
    for (const Allocation& allocation : ParseAllocations(counted.standard_error)) {
      if (allocation.at < show_start) {
        ++at_start_up;
        start_up_bytes += allocation.bytes;
      } else {
        on_show_path.push_back(allocation);
      }
    }
    table.Add({"heap allocations on the show's path", std::to_string(on_show_path.size()), "",
               "none", Verdict(on_show_path.empty())});
  } else {
    table.Add({"heap allocations on the show's path", "not measured", "", "none", "missed"});
  }
  table.Add({"for reference: this machine's lateness waking from a sleep",
             Milli(Median(wake_lateness)), Milli(Largest(wake_lateness)), "", ""});
  table.Print();

  if (!runs.empty()) {
    std::printf("\nBy part of the show: bytes of the first run measured against the lower\n"
                "bound, and the median CPU time (the first part includes the start):\n");
    for (std::size_t part = 0; part < kParts; ++part) {
      std::vector<double> cpu;
      for (const RunFigures& run : runs) cpu.push_back(run.part_cpu_ms[part]);
      std::printf("  %-16s %6zu B, bound %6zu B, CPU %s\n", std::string(kPartNames[part]).c_str(),
                  runs.front().bytes[part], model.lower_bound_bytes[part], Milli(Median(cpu)).c_str());
    }
  }
  if (counted_problem) {
    std::printf("\nThe allocation-counting run could not be measured: %s.\n", counted_problem->c_str());
  } else {
    std::printf("\nHeap allocations: %zu at start-up (%zu bytes), %zu after the first clear.\n",
                at_start_up, start_up_bytes, on_show_path.size());
    for (const Allocation& allocation : on_show_path) {
      std::printf("  %zu bytes at %.3f ms, from:\n%s", allocation.bytes,
                  InMilliseconds(allocation.at - counted.start),
                  WhereIn(counted_setup.path, allocation.callers).c_str());
    }
  }
  std::printf(
      "\nA paced line is due at its scene's key, the time just before the key was written,\n"
      "plus its place in the scene times the pause (the first line at once), as the model\n"
      "paces it; it has reached the terminal when the read that brought its line end began.\n"
      "The title screen counts from the time just before the program was forked. The bound\n"
      "counts UTF-8 text, line ends, clears and the shortest 256-colour SGR per change of\n"
      "attribute. CPU time is wait4's ru_utime + ru_stime; peak memory the larger of its\n"
      "ru_maxrss and the VmHWM that /proc gave at the last key pause.\n");
  return 0;
}

}  // namespace

}  // namespace bench

int main() {
  try {
    return bench::Run();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "show_bench: cannot run the program: %s\n", error.what());
    return 1;
  }
}
