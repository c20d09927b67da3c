// Durations (TimeDelta), wall-clock times (Time) and monotonic ticks (TimeTicks),
// all held as 64-bit microsecond counts. Arithmetic saturates instead of
// overflowing.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <limits>

namespace base {

namespace internal {

inline constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

constexpr int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) return b > 0 ? kInt64Max : kInt64Min;
  return result;
}

constexpr int64_t SaturatedSub(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) return b < 0 ? kInt64Max : kInt64Min;
  return result;
}

constexpr int64_t SaturatedMul(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_mul_overflow(a, b, &result)) return (a < 0) != (b < 0) ? kInt64Min : kInt64Max;
  return result;
}

// Rounds toward zero and clamps to the int64 range.
int64_t ClampToInt64(double value);

}  // namespace internal

class TimeDelta {
 public:
  static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
  static constexpr int64_t kMicrosecondsPerSecond = 1000 * kMicrosecondsPerMillisecond;
  static constexpr int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
  static constexpr int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
  static constexpr int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;

  constexpr TimeDelta() = default;

  static constexpr TimeDelta FromDays(int64_t days) {
    return TimeDelta(internal::SaturatedMul(days, kMicrosecondsPerDay));
  }
  static constexpr TimeDelta FromHours(int64_t hours) {
    return TimeDelta(internal::SaturatedMul(hours, kMicrosecondsPerHour));
  }
  static constexpr TimeDelta FromMinutes(int64_t minutes) {
    return TimeDelta(internal::SaturatedMul(minutes, kMicrosecondsPerMinute));
  }
  static constexpr TimeDelta FromSeconds(int64_t seconds) {
    return TimeDelta(internal::SaturatedMul(seconds, kMicrosecondsPerSecond));
  }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) {
    return TimeDelta(internal::SaturatedMul(ms, kMicrosecondsPerMillisecond));
  }
  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
  static TimeDelta FromSecondsD(double seconds);
  static TimeDelta FromMillisecondsD(double ms);
  static constexpr TimeDelta FromInternalValue(int64_t us) { return TimeDelta(us); }
  static constexpr TimeDelta Max() { return TimeDelta(internal::kInt64Max); }

  constexpr int64_t ToInternalValue() const { return delta_; }
  constexpr bool is_zero() const { return delta_ == 0; }
  constexpr bool is_max() const { return delta_ == internal::kInt64Max; }
  constexpr TimeDelta magnitude() const {
    return TimeDelta(delta_ == internal::kInt64Min ? internal::kInt64Max
                                                   : (delta_ < 0 ? -delta_ : delta_));
  }

  // The In* conversions truncate toward zero, except InMillisecondsRoundedUp.
  constexpr int InDays() const { return static_cast<int>(delta_ / kMicrosecondsPerDay); }
  constexpr int InHours() const { return static_cast<int>(delta_ / kMicrosecondsPerHour); }
  constexpr int InMinutes() const { return static_cast<int>(delta_ / kMicrosecondsPerMinute); }
  constexpr int64_t InSeconds() const { return delta_ / kMicrosecondsPerSecond; }
  constexpr double InSecondsF() const {
    return static_cast<double>(delta_) / kMicrosecondsPerSecond;
  }
  constexpr int64_t InMilliseconds() const { return delta_ / kMicrosecondsPerMillisecond; }
  constexpr double InMillisecondsF() const {
    return static_cast<double>(delta_) / kMicrosecondsPerMillisecond;
  }
  int64_t InMillisecondsRoundedUp() const;
  constexpr int64_t InMicroseconds() const { return delta_; }

  constexpr TimeDelta operator+(TimeDelta other) const {
    return TimeDelta(internal::SaturatedAdd(delta_, other.delta_));
  }
  constexpr TimeDelta operator-(TimeDelta other) const {
    return TimeDelta(internal::SaturatedSub(delta_, other.delta_));
  }
  constexpr TimeDelta operator-() const { return TimeDelta(internal::SaturatedSub(0, delta_)); }
  constexpr TimeDelta operator*(int64_t factor) const {
    return TimeDelta(internal::SaturatedMul(delta_, factor));
  }
  constexpr TimeDelta operator/(int64_t divisor) const { return TimeDelta(delta_ / divisor); }
  constexpr int64_t operator/(TimeDelta other) const { return delta_ / other.delta_; }
  constexpr TimeDelta operator%(TimeDelta other) const { return TimeDelta(delta_ % other.delta_); }
  constexpr TimeDelta& operator+=(TimeDelta other) { return *this = *this + other; }
  constexpr TimeDelta& operator-=(TimeDelta other) { return *this = *this - other; }
  constexpr TimeDelta& operator*=(int64_t factor) { return *this = *this * factor; }
  constexpr TimeDelta& operator/=(int64_t divisor) { return *this = *this / divisor; }

  constexpr auto operator<=>(const TimeDelta&) const = default;

 private:
  constexpr explicit TimeDelta(int64_t us) : delta_(us) {}

  int64_t delta_ = 0;
};

constexpr TimeDelta operator*(int64_t factor, TimeDelta delta) { return delta * factor; }

// Prints e.g. "1.5 s".
std::ostream& operator<<(std::ostream& out, TimeDelta delta);

// A point in civil time, as microseconds since 1601-01-01 00:00 UTC (the value
// ToInternalValue() gives and files store). The zero value is the null time.
class Time {
 public:
  // Microseconds between 1601-01-01 and 1970-01-01.
  static constexpr int64_t kTimeTToMicrosecondsOffset = INT64_C(11644473600000000);

  // A broken-down time. month is 1-12, day_of_week 0 (Sunday) to 6.
  struct Exploded {
    int year = 0;
    int month = 0;
    int day_of_week = 0;
    int day_of_month = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    // Each field within its range (day_of_week is not checked against the date).
    bool HasValidValues() const;
  };

  constexpr Time() = default;

  static Time Now();
  static constexpr Time UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }
  static constexpr Time Max() { return Time(internal::kInt64Max); }
  static constexpr Time FromInternalValue(int64_t us) { return Time(us); }

  // 0 maps to the null time and back; so does the maximum.
  static Time FromTimeT(time_t seconds);
  time_t ToTimeT() const;
  // Seconds since 1970 with fraction; 0 maps to the null time and back.
  static Time FromDoubleT(double seconds);
  double ToDoubleT() const;
  // Milliseconds since 1970 as JavaScript counts them. The null time gives 0,
  // but 0 gives the Unix epoch (a real JavaScript date).
  static Time FromJsTime(double ms);
  double ToJsTime() const;

  // Null when the fields are out of range or name no real time (Feb 30, or a
  // local time skipped by a daylight-saving change).
  static Time FromLocalExploded(const Exploded& exploded);
  static Time FromUTCExploded(const Exploded& exploded);
  void LocalExplode(Exploded* exploded) const;
  void UTCExplode(Exploded* exploded) const;
  Time LocalMidnight() const;

  constexpr int64_t ToInternalValue() const { return us_; }
  constexpr bool is_null() const { return us_ == 0; }
  constexpr bool is_max() const { return us_ == internal::kInt64Max; }

  constexpr TimeDelta operator-(Time other) const {
    return TimeDelta::FromMicroseconds(internal::SaturatedSub(us_, other.us_));
  }
  constexpr Time operator+(TimeDelta delta) const {
    return Time(internal::SaturatedAdd(us_, delta.InMicroseconds()));
  }
  constexpr Time operator-(TimeDelta delta) const {
    return Time(internal::SaturatedSub(us_, delta.InMicroseconds()));
  }
  constexpr Time& operator+=(TimeDelta delta) { return *this = *this + delta; }
  constexpr Time& operator-=(TimeDelta delta) { return *this = *this - delta; }
  constexpr auto operator<=>(const Time&) const = default;

 private:
  constexpr explicit Time(int64_t us) : us_(us) {}

  int64_t us_ = 0;
};

// A reading of the monotonic clock (CLOCK_MONOTONIC), for measuring intervals.
class TimeTicks {
 public:
  constexpr TimeTicks() = default;

  static TimeTicks Now();
  static constexpr TimeTicks FromInternalValue(int64_t us) { return TimeTicks(us); }

  constexpr int64_t ToInternalValue() const { return us_; }
  constexpr bool is_null() const { return us_ == 0; }

  constexpr TimeDelta operator-(TimeTicks other) const {
    return TimeDelta::FromMicroseconds(internal::SaturatedSub(us_, other.us_));
  }
  constexpr TimeTicks operator+(TimeDelta delta) const {
    return TimeTicks(internal::SaturatedAdd(us_, delta.InMicroseconds()));
  }
  constexpr TimeTicks operator-(TimeDelta delta) const {
    return TimeTicks(internal::SaturatedSub(us_, delta.InMicroseconds()));
  }
  constexpr TimeTicks& operator+=(TimeDelta delta) { return *this = *this + delta; }
  constexpr TimeTicks& operator-=(TimeDelta delta) { return *this = *this - delta; }
  constexpr auto operator<=>(const TimeTicks&) const = default;

 private:
  constexpr explicit TimeTicks(int64_t us) : us_(us) {}

  int64_t us_ = 0;
};

}  // namespace base
