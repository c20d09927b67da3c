/*
 * Tests the time types: Time counts microseconds since 1601-01-01 UTC and converts to and from
 * time_t, seconds, JavaScript milliseconds and broken-down calendar fields, in UTC or local time.
 * TimeDelta is a signed duration whose conversions truncate and whose arithmetic saturates at its
 * maximum, and TimeTicks is a monotonic clock whose differences are TimeDeltas. ScopedTimeZone
 * fixes TZ for the length of one test and then restores it, so the local-time expectations do not
 * depend on the machine's zone.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/fundo/platform_thread.h"
#include "platform/fundo/time.h"

namespace base {
namespace {

// Microseconds from 1601-01-01 to 1970-01-01: 11644473600 seconds times 1,000,000.
constexpr int64_t kUnixEpochInternal = INT64_C(11644473600000000);

// Fills only the date and time-of-day fields; day_of_week is left as Exploded's default, and
// FromUTCExploded and FromLocalExploded are given it in that state.
Time::Exploded MakeExploded(int year, int month, int day, int hour, int minute, int second,
                            int millisecond) {
  Time::Exploded exploded;
  exploded.year = year;
  exploded.month = month;
  exploded.day_of_month = day;
  exploded.hour = hour;
  exploded.minute = minute;
  exploded.second = second;
  exploded.millisecond = millisecond;
  return exploded;
}

// Switches the process's time zone for a test.
class ScopedTimeZone {
 public:
  // The prior TZ is saved only if it was set; tzset makes the C library re-read TZ, so later
  // local-time conversions use the new zone.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back the saved TZ, or removes TZ when none was set, and calls tzset again so that later
  // tests do not inherit the test zone.
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty means TZ was unset, which differs from TZ set to an empty string.
  std::optional<std::string> old_;
};

TEST(TimeTest, InternalValueCountsMicrosecondsSince1601) {
  EXPECT_EQ(Time::UnixEpoch().ToInternalValue(), kUnixEpochInternal);
  const Time one_second = Time::FromTimeT(1);
  // One second after the epoch is the epoch's internal value plus 1,000,000 microseconds.
  EXPECT_EQ(one_second.ToInternalValue(), kUnixEpochInternal + 1000000);
  // 86,400,000,000 microseconds past the epoch is one day, so time_t 86400.
  EXPECT_EQ(Time::FromInternalValue(kUnixEpochInternal + 86400000000).ToTimeT(), 86400);

  Time::Exploded exploded;
  // Internal value 0 is midnight at the start of 1601-01-01.
  Time::FromInternalValue(0).UTCExplode(&exploded);
  EXPECT_EQ(exploded.year, 1601);
  EXPECT_EQ(exploded.month, 1);
  EXPECT_EQ(exploded.day_of_month, 1);

  // 0 stands for "no time" both ways.
  EXPECT_TRUE(Time::FromTimeT(0).is_null());
  // A null Time gives 0 in every unit rather than the negative offset of 1601 from 1970.
  EXPECT_EQ(Time().ToTimeT(), 0);
  EXPECT_EQ(Time().ToJsTime(), 0);
  EXPECT_EQ(Time().ToDoubleT(), 0);
}

TEST(TimeTest, NowIsTheWallClock) {
  // time() truncates to whole seconds, so Now() truncated must fall between the two readings.
  const time_t before = time(nullptr);
  const Time now = Time::Now();
  const time_t after = time(nullptr);
  EXPECT_GE(now.ToTimeT(), before);
  EXPECT_LE(now.ToTimeT(), after);
}

TEST(TimeTest, ConversionsToSecondsAndJavaScriptTime) {
  // 1000 s plus 500 ms is 1000.5 seconds, or 1,000,500 JavaScript milliseconds.
  const Time time = Time::FromTimeT(1000) + TimeDelta::FromMilliseconds(500);
  EXPECT_DOUBLE_EQ(time.ToDoubleT(), 1000.5);
  EXPECT_DOUBLE_EQ(time.ToJsTime(), 1000500.0);
  EXPECT_EQ(Time::FromJsTime(1000500.0), time);
  EXPECT_EQ(Time::FromDoubleT(1000.5), time);
  // JavaScript time 0 is the real epoch, not a null Time, unlike FromTimeT(0).
  EXPECT_EQ(Time::FromJsTime(0), Time::UnixEpoch());
}

TEST(TimeTest, UTCExplodeKnownInstants) {
  Time::Exploded exploded;
  (Time::FromTimeT(1234567890) + TimeDelta::FromMicroseconds(123456)).UTCExplode(&exploded);
  EXPECT_EQ(exploded.year, 2009);
  EXPECT_EQ(exploded.month, 2);
  EXPECT_EQ(exploded.day_of_month, 13);
  // day_of_week counts from Sunday as 0.
  EXPECT_EQ(exploded.day_of_week, 5);  // Friday
  EXPECT_EQ(exploded.hour, 23);
  EXPECT_EQ(exploded.minute, 31);
  EXPECT_EQ(exploded.second, 30);
  EXPECT_EQ(exploded.millisecond, 123);

  // Just before 1970: rounding must go down, not toward zero.
  Time::FromInternalValue(kUnixEpochInternal - 1000).UTCExplode(&exploded);
  EXPECT_EQ(exploded.year, 1969);
  EXPECT_EQ(exploded.month, 12);
  EXPECT_EQ(exploded.day_of_month, 31);
  EXPECT_EQ(exploded.hour, 23);
  EXPECT_EQ(exploded.second, 59);
  EXPECT_EQ(exploded.millisecond, 999);
  // ToTimeT floors as well: -0.001 s becomes -1, not 0.
  EXPECT_EQ(Time::FromInternalValue(kUnixEpochInternal - 1000).ToTimeT(), -1);
}

TEST(TimeTest, FromUTCExplodedRoundTripsAndRejectsImpossibleDates) {
  // 2024 is a leap year, so 29 February exists and falls on a Thursday.
  const Time time = Time::FromUTCExploded(MakeExploded(2024, 2, 29, 12, 34, 56, 789));
  ASSERT_FALSE(time.is_null());
  Time::Exploded back;
  time.UTCExplode(&back);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day_of_month, 29);
  EXPECT_EQ(back.day_of_week, 4);  // Thursday
  EXPECT_EQ(back.hour, 12);
  EXPECT_EQ(back.minute, 34);
  EXPECT_EQ(back.second, 56);
  EXPECT_EQ(back.millisecond, 789);

  // Each field out of range (29 Feb in 2023, month 13, 31 April, hour 24, millisecond 1000) gives
  // a null Time rather than rolling over into the next unit.
  EXPECT_TRUE(Time::FromUTCExploded(MakeExploded(2023, 2, 29, 0, 0, 0, 0)).is_null());
  EXPECT_TRUE(Time::FromUTCExploded(MakeExploded(2023, 13, 1, 0, 0, 0, 0)).is_null());
  EXPECT_TRUE(Time::FromUTCExploded(MakeExploded(2023, 4, 31, 0, 0, 0, 0)).is_null());
  EXPECT_TRUE(Time::FromUTCExploded(MakeExploded(2023, 1, 1, 24, 0, 0, 0)).is_null());
  EXPECT_TRUE(Time::FromUTCExploded(MakeExploded(2023, 1, 1, 0, 0, 0, 1000)).is_null());
}

TEST(TimeTest, LocalExplodeFollowsTheTimeZone) {
  // POSIX rule: EST at UTC-5, EDT from the second Sunday of March to the first Sunday of November.
  const ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  Time::Exploded local;
  // 2021-07-01 12:00 UTC is 08:00 daylight time in New York.
  const Time noon_utc = Time::FromUTCExploded(MakeExploded(2021, 7, 1, 12, 0, 0, 0));
  // July is in daylight time, UTC-4, so 12:00 UTC is 08:00 local.
  noon_utc.LocalExplode(&local);
  EXPECT_EQ(local.hour, 8);
  EXPECT_EQ(Time::FromLocalExploded(local), noon_utc);

  // 2021-03-14 02:30 was skipped by the change to daylight time.
  EXPECT_TRUE(Time::FromLocalExploded(MakeExploded(2021, 3, 14, 2, 30, 0, 0)).is_null());

  Time::Exploded midnight;
  // LocalMidnight is the start of the local day, 00:00 EDT on 1 July, not of the UTC day.
  noon_utc.LocalMidnight().LocalExplode(&midnight);
  EXPECT_EQ(midnight.day_of_month, 1);
  EXPECT_EQ(midnight.hour, 0);
  EXPECT_EQ(midnight.minute, 0);
}

TEST(TimeDeltaTest, ConversionsTruncateTowardZero) {
  // 2,500,999 µs: 2500 ms truncated, 2501 rounded up, 2 whole seconds.
  const TimeDelta delta = TimeDelta::FromMicroseconds(2500999);
  EXPECT_EQ(delta.InMicroseconds(), 2500999);
  EXPECT_EQ(delta.InMilliseconds(), 2500);
  EXPECT_EQ(delta.InMillisecondsRoundedUp(), 2501);
  EXPECT_EQ(delta.InSeconds(), 2);
  EXPECT_DOUBLE_EQ(delta.InSecondsF(), 2.500999);
  // -1.5 ms truncates toward zero to -1, and rounding up (toward positive) also gives -1.
  EXPECT_EQ(TimeDelta::FromMicroseconds(-1500).InMilliseconds(), -1);
  EXPECT_EQ(TimeDelta::FromMicroseconds(-1500).InMillisecondsRoundedUp(), -1);

  // 90 s is 1 whole minute and 49 h is 2 whole days.
  EXPECT_EQ(TimeDelta::FromSeconds(90).InMinutes(), 1);
  EXPECT_EQ(TimeDelta::FromHours(49).InDays(), 2);
  EXPECT_EQ(TimeDelta::FromMinutes(2), TimeDelta::FromSeconds(120));
  EXPECT_EQ(TimeDelta::FromMilliseconds(3), TimeDelta::FromMicroseconds(3000));
  // The fractional constructors convert exactly: 1.5 s is 1500 ms, 0.25 ms is 250 µs.
  EXPECT_EQ(TimeDelta::FromSecondsD(1.5), TimeDelta::FromMilliseconds(1500));
  EXPECT_EQ(TimeDelta::FromMillisecondsD(0.25), TimeDelta::FromMicroseconds(250));
}

TEST(TimeDeltaTest, ArithmeticComparisonAndSaturation) {
  const TimeDelta one = TimeDelta::FromSeconds(1);
  const TimeDelta half = TimeDelta::FromMilliseconds(500);
  EXPECT_EQ(one + half, TimeDelta::FromMilliseconds(1500));
  EXPECT_EQ(one - half, half);
  EXPECT_EQ(half * 4, TimeDelta::FromSeconds(2));
  EXPECT_EQ(3 * half, TimeDelta::FromMilliseconds(1500));
  // A TimeDelta divided by a number is a TimeDelta; divided by another TimeDelta it is their
  // integer ratio.
  EXPECT_EQ(one / 4, TimeDelta::FromMilliseconds(250));
  EXPECT_EQ(one / half, 2);
  EXPECT_EQ(-half, TimeDelta::FromMilliseconds(-500));
  EXPECT_EQ((-half).magnitude(), half);
  EXPECT_LT(half, one);
  EXPECT_GT(one, half);
  EXPECT_TRUE(TimeDelta().is_zero());

  // A default TimeDelta is zero, so it can serve as the starting sum.
  TimeDelta accumulated;
  accumulated += one;
  accumulated -= half;
  EXPECT_EQ(accumulated, half);

  // Going past Max clamps at Max instead of wrapping, both in addition and when 2^62 days
  // overflows the microsecond count.
  EXPECT_TRUE((TimeDelta::Max() + one).is_max());
  EXPECT_TRUE(TimeDelta::FromDays(INT64_C(1) << 62).is_max());
  // Adding Max to a TimeTicks saturates, and subtracting the null TimeTicks then still gives Max.
  EXPECT_TRUE((TimeTicks::Now() + TimeDelta::Max() - TimeTicks()).is_max());
}

TEST(TimeTicksTest, MonotonicDifferencesGiveTimeDeltas) {
  const TimeTicks start = TimeTicks::Now();
  EXPECT_FALSE(start.is_null());
  // The check relies on Sleep not returning before 5 ms have passed.
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(5));
  const TimeTicks end = TimeTicks::Now();
  EXPECT_GE(end - start, TimeDelta::FromMilliseconds(5));
  // Adding a difference back to its start gives the end exactly; nothing is lost to rounding.
  EXPECT_EQ(start + (end - start), end);
  EXPECT_LT(start, end);
}

}  // namespace
}  // namespace base
