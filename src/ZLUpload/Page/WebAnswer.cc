/*
 * Parses a finished web request's string response as a JSON object.
 */
#include "ZLUpload/Page/WebAnswer.h"

#include "platform/netvane/netvane.h"
#include "platform/os/json_util.h"

bool AnswerObject(nvane::Task* task, Json::Value* answer) {
  // A null task, or a reader that does not hold a string, gives false.
  auto* reader = task ? dynamic_cast<nvane::ResponseAsString*>(task->GetReader()) : nullptr;
  return reader && os::ParseJson(reader->GetString(), answer) && answer->isObject();
}
