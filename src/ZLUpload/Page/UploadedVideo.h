// One published video as the video list describes it: what the information
// form edits, and what the uploaded-videos page shows of its state.
#pragma once

#include <cstdint>
#include <string>

#include "ZLUpload/Model/UploadVideoInfo.h"

struct UploadedVideo {
  UploadVideoInfo info;  // title, desc, tags, acgnTag, type, behaviour, policy, cover
  int duration = 0;      // seconds
  std::string tvid;
  std::string pageUrl;
  std::wstring fileId;
  std::wstring checkReason;
  int fileStatus = 0;
  // 3: no complaint sent.
  int complainStatus = 3;
  int64_t vvNum = 0;
};
