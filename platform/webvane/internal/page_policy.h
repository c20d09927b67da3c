// Which addresses the browser loads, and how addresses are named in logs.
#pragma once

#include <string>

namespace kavowebvane::internal {

// http, https, about:blank, and file: naming a file under the program's data
// folder (after resolving links and "..").
bool IsLoadable(const std::string& url);
// The local path of a file: address, empty when it is none.
std::string FilePathOf(const std::string& url);
// "scheme://host[:port]" of an address, or its scheme alone; what log lines show.
std::string OriginOf(const std::string& url);
// The text with ASCII letters in lower case.
std::string AsciiLower(std::string text);
// `target` taken against `base`: absolute addresses as they are, "/path" on
// the base's origin, anything else beside the base's last path segment.
std::string ResolveUrl(const std::string& base, const std::string& target);

}  // namespace kavowebvane::internal
