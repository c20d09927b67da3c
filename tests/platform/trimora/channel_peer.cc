// Writes records into a channel from its own process, for the channel tests
// and as a fake worker program.
//   trimora_channel_peer <channel name> <count> [<type> [<value> [<seconds> [<every ms>]]]]
// Record i carries position i * 100, duration count * 100, the type (2 when
// not given), the value (i when not given) and the text "进度 <i>". Then the
// program waits the seconds given (none by default), writing the last record
// again every <every ms> when given (a worker whose frames stopped). Exits 0 when all were
// written, 2 when the channel does not open, 3 when a write fails.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fundo/strings.h"
#include "platform/trimora/engine_utils.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 7) return 1;
  const int count = std::atoi(argv[2]);
  const int type = argc > 3 ? std::atoi(argv[3]) : 2;
  const bool fixedValue = argc > 4;
  const int value = fixedValue ? std::atoi(argv[4]) : 0;
  const int seconds = argc > 5 ? std::atoi(argv[5]) : 0;
  const int everyMs = argc > 6 ? std::atoi(argv[6]) : 0;
  trimora::EngineUtils utils;
  const auto channel = utils.OpenIpcChannel(base::UTF8ToWide(argv[1]), "write");
  if (!channel) return 2;
  std::vector<uint8_t> last;
  for (int i = 0; i < count; ++i) {
    trimora::IpcMessage message;
    message.position = i * 100;
    message.duration = count * 100;
    message.type = type;
    message.value = fixedValue ? value : i;
    message.text = base::UTF8ToUTF16("进度 " + std::to_string(i));
    const auto record = message.Encode();
    if (!channel->Write(record.data(), record.size())) return 3;
    last.assign(record.begin(), record.end());
  }
  if (everyMs > 0 && !last.empty()) {
    for (long waited = 0; waited < seconds * 1000L; waited += everyMs) {
      ::usleep(static_cast<useconds_t>(everyMs) * 1000);
      if (!channel->Write(last.data(), last.size())) return 3;
    }
  } else if (seconds > 0) {
    ::sleep(static_cast<unsigned>(seconds));
  }
  return 0;
}
