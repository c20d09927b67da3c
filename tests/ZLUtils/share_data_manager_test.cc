/*
 * Checks the shared-object registry and the passport record. Registering a taken name keeps the
 * first pointer, lookups match names exactly, and Unregister removes the entry. The process-wide
 * accessor returns one object, and Reset puts every field back to its initial value.
 */
#include "ZLUtils/ShareDataManager.h"

#include <gtest/gtest.h>

#include "ZLUtils/SharedRecords.h"

TEST(ShareDataManagerTest, FirstRegistrationWinsAndMissingNamesGiveNull) {
  ShareDataManager registry;
  int first = 1;
  int second = 2;
  registry.Register("Object", &first);
  // Registering the same name again changes nothing, so the lookup below still returns &first.
  registry.Register("Object", &second);
  EXPECT_EQ(registry.Get("Object"), &first);
  EXPECT_EQ(registry.Get("object"), nullptr);  // names are case-sensitive
  // After this the name is free, and a second Unregister finds nothing to remove.
  registry.Unregister("Object");
  EXPECT_EQ(registry.Get("Object"), nullptr);
  registry.Unregister("Object");  // only logged
}

// Two calls return the same non-null pointer, so every caller shares one registry.
TEST(ShareDataManagerTest, ProcessRegistryIsOneObject) {
  ASSERT_NE(getShareDataManager(), nullptr);
  EXPECT_EQ(getShareDataManager(), getShareDataManager());
}

TEST(SharedRecordsTest, PassportResetRestoresInitialValues) {
  ZLPassportInfo passport;
  passport.userId = "42";
  passport.authCookie = "cookie";
  passport.allowUpload = true;
  passport.dailyUploadLimit = 7;
  passport.totalUpload = 3;
  passport.Reset();
  EXPECT_TRUE(passport.userId.empty());
  EXPECT_TRUE(passport.authCookie.empty());
  EXPECT_FALSE(passport.allowUpload);
  // The initial daily limit is 1, not 0, while the upload total starts at 0.
  EXPECT_EQ(passport.dailyUploadLimit, 1);
  EXPECT_EQ(passport.totalUpload, 0);
}
