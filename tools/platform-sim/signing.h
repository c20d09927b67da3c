// The "kd_sc" request signature: HMAC-SHA256 (lower-case hex) of the request
// parameters other than "kd_sc", joined in ascending key order as
// "key=value&...", with the key "sign"/"kdscKey" of the client's settings.
#pragma once

#include <map>
#include <string>

#include "service.h"

namespace sim {

std::string KdscFor(const Context& context, const std::map<std::string, std::string>& params);
// True when params["kd_sc"] is the signature of the other parameters.
bool KdscValid(const Context& context, const std::map<std::string, std::string>& params);

}  // namespace sim
