// The core's own duration type: the devices' clocks count in it, so that no
// machine's clock type reaches the core.
#pragma once

#include <compare>
#include <cstdint>

namespace console {

// A span of time, or a point on a device's monotonic clock counted from any
// start, in microseconds.
struct Microseconds {
  std::int64_t count = 0;

  friend constexpr Microseconds operator+(Microseconds a, Microseconds b) {
    return {a.count + b.count};
  }
  friend constexpr Microseconds operator-(Microseconds a, Microseconds b) {
    return {a.count - b.count};
  }
  constexpr Microseconds& operator+=(Microseconds other) {
    count += other.count;
    return *this;
  }
  friend constexpr auto operator<=>(const Microseconds&, const Microseconds&) = default;
};

constexpr Microseconds Milliseconds(std::int32_t count) {
  return {static_cast<std::int64_t>(count) * 1000};
}

}  // namespace console
