// The request the updater hands to the elevation helper: one text of
// "name=value" fields joined by "&", each value encoded so that it holds
// neither "&" nor "=" nor blanks:
//   sender=client&mark=kavo&dacl=high&cmd=runexe&exepath=<program>&args=<arguments>
// and optionally "&datadir=<the invoking user's application-data folder>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavoservice {

// Letters and digits stay, white space becomes "+", every other byte "%XX"
// (upper-case hex).
std::string EncodeValue(std::string_view text);
// The reverse ("+" is a blank); nothing for a malformed "%" escape.
std::optional<std::string> DecodeValue(std::string_view text);

std::string BuildRunRequest(std::string_view program, std::string_view arguments,
                            std::string_view data_dir = {});

struct RunRequest {
  std::string program;
  std::string arguments;
  std::string data_dir;  // empty when the request has none
};

// Nothing unless sender is "client", mark "kavo", cmd "runexe" and both
// "exepath" and "args" are present and decode.
std::optional<RunRequest> ParseRunRequest(std::string_view request);

}  // namespace kavoservice
