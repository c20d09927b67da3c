// Standard Base64 (RFC 4648, with padding).
#pragma once

#include <string>
#include <string_view>

namespace base {

void Base64Encode(std::string_view input, std::string* output);
// False (and `output` untouched) for text that is not valid Base64.
bool Base64Decode(std::string_view input, std::string* output);

}  // namespace base
