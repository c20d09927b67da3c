/*
 * Checks the system helpers: millisecond tick counters, where the 32-bit count is the low half of
 * the 64-bit one, a non-empty computer name, a Linux version string, and random version-4 GUIDs.
 */
#include "platform/os/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

TEST(SystemTest, TickCountsAreMonotonicMilliseconds) {
  const uint64_t start = os::TickCount64();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint64_t elapsed = os::TickCount64() - start;
  EXPECT_GE(elapsed, 30u);
  // Upper bound only catches a counter in the wrong unit; it leaves room for a slow scheduler.
  EXPECT_LT(elapsed, 5000u);

  const uint64_t wide = os::TickCount64();
  const uint32_t narrow = os::TickCount();
  const uint64_t later = os::TickCount64();
  // narrow is read between wide and later, so its unsigned 32-bit distance from wide's low half
  // must fit in later - wide; e.g. wide low half 0xFFFFFFF0 and narrow 0x00000005 differ by 21
  // after wrap-around.
  EXPECT_LE(static_cast<uint32_t>(narrow - static_cast<uint32_t>(wide)), later - wide)
      << "the 32-bit tick is the low half of the 64-bit one";
}

TEST(SystemTest, MachineFacts) {
  const std::wstring name = os::ComputerName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find(L'\0'), std::wstring::npos);
  const std::string version = os::OsVersion();
  EXPECT_TRUE(version.starts_with("Linux ")) << version;
  EXPECT_GT(version.size(), std::strlen("Linux "));
}

TEST(SystemTest, GuidsAreRandomVersion4) {
  os::Guid first{};
  os::Guid second{};
  ASSERT_TRUE(os::CreateGuid(&first));
  ASSERT_TRUE(os::CreateGuid(&second));
  EXPECT_NE(std::memcmp(&first, &second, sizeof(os::Guid)), 0);
  for (const os::Guid& guid : {first, second}) {
    // The top four bits of data3 hold the GUID version.
    EXPECT_EQ(guid.data3 >> 12, 4);
    // The top two bits of data4[0] must be binary 10, the standard variant.
    EXPECT_EQ(guid.data4[0] & 0xC0, 0x80);
  }
  // A null output pointer is rejected.
  EXPECT_FALSE(os::CreateGuid(nullptr));
}

}  // namespace
