/*
 * Checks MD5 against fixed vectors, both as a one-shot digest and through an Init, Update and
 * Final context. The input is fed in pieces around the 64-byte block size, and the test checks
 * that a context can start over after Final. On x86-64 a death-test child checks that libcrypto is
 * mapped only after the first digest. Base64 tests cover padding, binary round trips, and bad
 * input that must fail without touching the output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fundo/base64.h"
#include "platform/fundo/md5.h"
#include "tests/support/test_environment.h"

namespace base {
namespace {

// The Base64 test reuses this type, with md5 holding the expected encoding.
struct DigestCase {
  const char* input;
  const char* md5;
};

// The test suite of RFC 1321.
constexpr DigestCase kMD5Vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5Test, KnownVectors) {
  for (const DigestCase& test : kMD5Vectors) {
    EXPECT_EQ(MD5String(test.input), test.md5) << test.input;
    MD5Digest digest;
    MD5Sum(test.input, std::string(test.input).size(), &digest);
    EXPECT_EQ(MD5DigestToBase16(digest), test.md5) << test.input;
  }
}

#if defined(__x86_64__)
// Runs in a fresh process (the death-test child): linking fundo maps none of
// libcrypto; the first digest loads it.
int DigestInAFreshProcess() {
  // Exit codes 10, 11 and 12 show which step failed, and 0 means every step passed.
  if (zl::test::LibraryMapped("libcrypto.so")) return 10;
  if (MD5String("abc") != "900150983cd24fb0d6963f7d28e17f72") return 11;
  return zl::test::LibraryMapped("libcrypto.so") ? 0 : 12;
}

TEST(MD5Test, LibcryptoLoadsWithTheFirstDigestNotWithTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT runs the check in a child, so digests the parent already made do not count.
  EXPECT_EXIT(std::exit(DigestInAFreshProcess()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(MD5Test, IncrementalEqualsOneShot) {
  std::string data;
  // 300000 bytes of a repeating pattern with values 0 to 250.
  for (int i = 0; i < 300000; ++i) data += static_cast<char>((i * 7919L) % 251);
  const std::string one_shot = MD5String(data);

  // 63, 64 and 65 land just before, on and just past the 64-byte block. substr clamps the last
  // piece when it is short.
  for (const std::size_t piece : {1u, 63u, 64u, 65u, 4096u, 100000u}) {
    MD5Context context;
    MD5Init(&context);
    for (std::size_t offset = 0; offset < data.size(); offset += piece) {
      MD5Update(&context, std::string_view(data).substr(offset, piece));
    }
    MD5Digest digest;
    MD5Final(&digest, &context);
    EXPECT_EQ(MD5DigestToBase16(digest), one_shot) << piece;

    // The context can start over.
    MD5Init(&context);
    MD5Update(&context, "abc");
    MD5Final(&digest, &context);
    EXPECT_EQ(MD5DigestToBase16(digest), "900150983cd24fb0d6963f7d28e17f72");
  }
}

TEST(Base64Test, KnownVectorsAndBinaryRoundTrips) {
  const DigestCase vectors[] = {{"", ""},
                                {"f", "Zg=="},
                                {"fo", "Zm8="},
                                {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="},
                                {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"}};
  for (const DigestCase& test : vectors) {
    std::string encoded;
    Base64Encode(test.input, &encoded);
    EXPECT_EQ(encoded, test.md5);
    std::string decoded;
    EXPECT_TRUE(Base64Decode(encoded, &decoded));
    EXPECT_EQ(decoded, test.input);
  }
  std::string binary;
  for (int length = 0; length < 10; ++length) {
    binary = std::string(static_cast<std::size_t>(length), '\0');
    // Alternating 0x00 and 0xFF bytes include zeros, which must survive the round trip.
    for (int i = 0; i < length; ++i) binary[i] = static_cast<char>(i % 2 ? 0xFF : 0x00);
    std::string encoded;
    std::string decoded;
    Base64Encode(binary, &encoded);
    ASSERT_TRUE(Base64Decode(encoded, &decoded));
    EXPECT_EQ(decoded, binary);
  }
}

TEST(Base64Test, BadInputIsRejectedAndLeavesTheOutputAlone) {
  // The bad inputs cover short padding, a stray character, a space, padding in the middle, leading
  // padding, too much padding and a trailing newline.
  for (const char* bad : {"Zg=", "Zm9v!A==", "Zm 9v", "Zg==Zg==", "=Zg=", "Z===", "Zm9vYmFy\n"}) {
    std::string decoded = "untouched";
    EXPECT_FALSE(Base64Decode(bad, &decoded)) << bad;
    EXPECT_EQ(decoded, "untouched") << bad;
  }
}

}  // namespace
}  // namespace base
