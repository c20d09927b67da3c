/*
 * Checks which host spellings IsLoopbackHost accepts, across letter case, brackets and IPv4-mapped
 * IPv6 forms.
 */
#include "platform/os/net_address.h"

#include <gtest/gtest.h>

namespace {

TEST(NetAddressTest, LoopbackHostForms) {
  for (const char* host :
       {"localhost", "LOCALHOST", "127.0.0.1", "127.10.0.1", "[::1]", "::1", "[::ffff:127.0.0.1]"})
    EXPECT_TRUE(os::IsLoopbackHost(host)) << host;
  // Lookalikes must fail: mapped non-loopback, an octet past 255, loopback names as domain
  // prefixes, empty input.
  for (const char* host : {"[::ffff:10.0.0.1]", "128.0.0.1", "127.0.0.256", "localhost.example.com",
                           "127.0.0.1.example.com", "[]", ""})
    EXPECT_FALSE(os::IsLoopbackHost(host)) << host;
}

}  // namespace
