// Reading the answers of the web data cache's requests in the upload pages.
#pragma once

#include <json/value.h>

namespace nvane {
class Task;
}

// The platform's code of an accepted request.
inline constexpr char kAnswerAccepted[] = "A00000";

// True when the finished request's text parses as a JSON object.
bool AnswerObject(nvane::Task* task, Json::Value* answer);
