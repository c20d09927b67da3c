/*
 * Checks the user-facing texts for write error codes and SaveFailureNotice. For each save name,
 * the notice reports each failure cause once per run of failures, and Succeeded starts a new run
 * for that name only.
 */
#include "ZLUtils/SaveFailure.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace {

TEST(SaveFailureTest, NamesTheCauseAUserCanActOn) {
  EXPECT_EQ(DescribeWriteError(ENOSPC), L"磁盘空间不足");
  EXPECT_EQ(DescribeWriteError(EDQUOT), L"磁盘空间不足");
  EXPECT_EQ(DescribeWriteError(EROFS), L"磁盘为只读");
  EXPECT_EQ(DescribeWriteError(EACCES), L"没有写入权限");
  // Codes without their own text get a general cannot-write message.
  EXPECT_EQ(DescribeWriteError(EIO), L"无法写入文件");
}

TEST(SaveFailureTest, EachCauseIsToldOnceUntilTheSaveSucceeds) {
  SaveFailureNotice notice;
  EXPECT_TRUE(notice.ShouldTell("settings", ENOSPC));
  EXPECT_FALSE(notice.ShouldTell("settings", ENOSPC)) << "the same cause again";
  EXPECT_TRUE(notice.ShouldTell("template", ENOSPC)) << "another save";
  EXPECT_TRUE(notice.ShouldTell("settings", EROFS)) << "a new cause";
  EXPECT_FALSE(notice.ShouldTell("settings", EROFS));
  // Causes are remembered per save name, not just the latest one.
  EXPECT_FALSE(notice.ShouldTell("settings", ENOSPC)) << "a cause told earlier in the episode";
  notice.Succeeded("settings");
  EXPECT_TRUE(notice.ShouldTell("settings", EROFS)) << "failing again after a success";
  // The success of "settings" leaves the run of failures for "template" untouched.
  EXPECT_FALSE(notice.ShouldTell("template", ENOSPC));
}

}  // namespace
