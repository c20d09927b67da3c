/*
 * Formats a Location as text; a null function name leaves nothing before the '@'.
 */
#include "platform/fundo/location.h"

namespace base {

std::string Location::ToString() const {
  if (!file_name_) return "unknown";
  std::string text = function_name_ ? function_name_ : "";
  text += '@';
  text += file_name_;
  text += ':';
  text += std::to_string(line_);
  return text;
}

}  // namespace base
