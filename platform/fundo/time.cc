/*
 * Implements the non-constexpr parts of the time types: double conversions that clamp, wall and
 * monotonic clock reads, and conversions between Time and broken-down fields through gmtime_r,
 * localtime_r, timegm and mktime. Time counts from 1601, so every C-library call first subtracts
 * kTimeTToMicrosecondsOffset and floors to whole seconds. Building a Time from fields converts it,
 * explodes the result again, and keeps it only if the civil fields come back unchanged.
 */
#include "platform/fundo/time.h"

#include <cmath>
#include <ostream>

namespace base {

namespace internal {

int64_t ClampToInt64(double value) {
  // NaN maps to 0. The literal 9223372036854775807.0 rounds to 2^63 as a double, so anything at or
  // above it saturates; -2^63 is exact.
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return kInt64Max;
  if (value <= -9223372036854775808.0) return kInt64Min;
  return static_cast<int64_t>(value);
}

}  // namespace internal

namespace {

constexpr int64_t kMicrosecondsPerSecond = TimeDelta::kMicrosecondsPerSecond;
constexpr int64_t kMicrosecondsPerMillisecond = TimeDelta::kMicrosecondsPerMillisecond;

int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  // Rounds toward negative infinity: FloorDiv(-1500000, 1000000) is -2, where plain division gives
  // -1.
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

int64_t MicrosecondsSince1970(int64_t us) { return us - Time::kTimeTToMicrosecondsOffset; }

bool Explode(int64_t us, bool local, Time::Exploded* exploded) {
  const int64_t since_1970 = MicrosecondsSince1970(us);
  const int64_t seconds = FloorDiv(since_1970, kMicrosecondsPerSecond);
  const time_t time = static_cast<time_t>(seconds);
  struct tm parts {};
  // On failure the output is reset to all zeros. HasValidValues rejects that because month is 0.
  if (!(local ? localtime_r(&time, &parts) : gmtime_r(&time, &parts))) {
    *exploded = Time::Exploded();
    return false;
  }
  exploded->year = parts.tm_year + 1900;
  exploded->month = parts.tm_mon + 1;
  exploded->day_of_week = parts.tm_wday;
  exploded->day_of_month = parts.tm_mday;
  exploded->hour = parts.tm_hour;
  exploded->minute = parts.tm_min;
  exploded->second = parts.tm_sec;
  // Because seconds was floored, the remainder is never negative: for -1500000 us it is -1500000 -
  // (-2000000) = 500000, which is 500 ms.
  exploded->millisecond = static_cast<int>((since_1970 - seconds * kMicrosecondsPerSecond) /
                                           kMicrosecondsPerMillisecond);
  return true;
}

bool SameCivilTime(const Time::Exploded& a, const Time::Exploded& b) {
  // day_of_week and millisecond are not compared: day_of_week is never checked against the date,
  // and millisecond does not pass through the C library.
  return a.year == b.year && a.month == b.month && a.day_of_month == b.day_of_month &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

Time FromExploded(bool local, const Time::Exploded& exploded) {
  if (!exploded.HasValidValues()) return Time();
  struct tm parts {};
  parts.tm_year = exploded.year - 1900;
  parts.tm_mon = exploded.month - 1;
  parts.tm_mday = exploded.day_of_month;
  parts.tm_hour = exploded.hour;
  parts.tm_min = exploded.minute;
  parts.tm_sec = exploded.second;
  // -1 lets mktime decide whether daylight saving applies to the given local time.
  parts.tm_isdst = -1;
  const time_t seconds = local ? mktime(&parts) : timegm(&parts);
  const Time time = Time::FromInternalValue(
      internal::SaturatedAdd(internal::SaturatedMul(seconds, kMicrosecondsPerSecond),
                             Time::kTimeTToMicrosecondsOffset + exploded.millisecond * 1000));
  // mktime and timegm normalise impossible dates; reject them instead.
  Time::Exploded check;
  // Feb 30 comes back as Mar 1 or 2, and second 60 as second 0 of the next minute, so both give
  // the null time.
  if (!Explode(time.ToInternalValue(), local, &check) || !SameCivilTime(check, exploded)) {
    return Time();
  }
  return time;
}

}  // namespace

TimeDelta TimeDelta::FromSecondsD(double seconds) {
  return TimeDelta(internal::ClampToInt64(seconds * kMicrosecondsPerSecond));
}

TimeDelta TimeDelta::FromMillisecondsD(double ms) {
  return TimeDelta(internal::ClampToInt64(ms * kMicrosecondsPerMillisecond));
}

int64_t TimeDelta::InMillisecondsRoundedUp() const {
  const int64_t ms = delta_ / kMicrosecondsPerMillisecond;
  // Division truncates toward zero, which already rounds negatives up (-1001 us gives -1). Only a
  // positive remainder needs the +1, so 1001 us gives 2.
  return (delta_ > 0 && delta_ % kMicrosecondsPerMillisecond != 0) ? ms + 1 : ms;
}

std::ostream& operator<<(std::ostream& out, TimeDelta delta) {
  return out << delta.InSecondsF() << " s";
}

bool Time::Exploded::HasValidValues() const {
  // second may be 60 for a leap second; year is not checked at all.
  return month >= 1 && month <= 12 && day_of_week >= 0 && day_of_week <= 6 && day_of_month >= 1 &&
         day_of_month <= 31 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
         second >= 0 && second <= 60 && millisecond >= 0 && millisecond <= 999;
}

Time Time::Now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds are truncated to microseconds, and the 1601 offset moves the value onto Time's
  // epoch.
  return Time(now.tv_sec * kMicrosecondsPerSecond + now.tv_nsec / 1000 +
              kTimeTToMicrosecondsOffset);
}

Time Time::FromTimeT(time_t seconds) {
  // 0 is read as "no time", not as the Unix epoch.
  if (seconds == 0) return Time();
  if (seconds == std::numeric_limits<time_t>::max()) return Max();
  return Time(internal::SaturatedAdd(internal::SaturatedMul(seconds, kMicrosecondsPerSecond),
                                     kTimeTToMicrosecondsOffset));
}

time_t Time::ToTimeT() const {
  if (is_null()) return 0;
  if (is_max()) return std::numeric_limits<time_t>::max();
  // Flooring keeps pre-1970 fractions on the earlier second: 1.5 s before the epoch gives -2.
  return static_cast<time_t>(FloorDiv(MicrosecondsSince1970(us_), kMicrosecondsPerSecond));
}

Time Time::FromDoubleT(double seconds) {
  // NaN and 0 both give the null time. Other values go through FromSecondsD, so they truncate to
  // whole microseconds and clamp.
  if (seconds == 0 || std::isnan(seconds)) return Time();
  return UnixEpoch() + TimeDelta::FromSecondsD(seconds);
}

double Time::ToDoubleT() const {
  if (is_null()) return 0;
  if (is_max()) return std::numeric_limits<double>::infinity();
  return static_cast<double>(MicrosecondsSince1970(us_)) / kMicrosecondsPerSecond;
}

Time Time::FromJsTime(double ms) { return UnixEpoch() + TimeDelta::FromMillisecondsD(ms); }

double Time::ToJsTime() const {
  if (is_null()) return 0;
  if (is_max()) return std::numeric_limits<double>::infinity();
  return static_cast<double>(MicrosecondsSince1970(us_)) / kMicrosecondsPerMillisecond;
}

Time Time::FromLocalExploded(const Exploded& exploded) { return FromExploded(true, exploded); }

Time Time::FromUTCExploded(const Exploded& exploded) { return FromExploded(false, exploded); }

// Explode's result is ignored; on failure exploded holds all zeros.
void Time::LocalExplode(Exploded* exploded) const { Explode(us_, true, exploded); }

void Time::UTCExplode(Exploded* exploded) const { Explode(us_, false, exploded); }

Time Time::LocalMidnight() const {
  Exploded exploded;
  LocalExplode(&exploded);
  // If the explode failed, month is 0 and FromLocalExploded returns null. A local midnight skipped
  // by a daylight-saving change also gives null.
  exploded.hour = exploded.minute = exploded.second = exploded.millisecond = 0;
  return FromLocalExploded(exploded);
}

TimeTicks TimeTicks::Now() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // No epoch offset is added: the value only means something relative to other ticks.
  return TimeTicks(now.tv_sec * kMicrosecondsPerSecond + now.tv_nsec / 1000);
}

}  // namespace base
