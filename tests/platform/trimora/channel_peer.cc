// Writes records into a channel from its own process, for the channel tests.
//   trimora_channel_peer <channel name> <count>
// Record i carries position i * 100, duration count * 100, type 2, value i and
// the text "进度 <i>". Exits 0 when all were written, 2 when the channel does
// not open, 3 when a write fails.
#include <cstdlib>
#include <string>

#include "platform/fundo/strings.h"
#include "platform/trimora/engine_utils.h"

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const int count = std::atoi(argv[2]);
  trimora::EngineUtils utils;
  const auto channel = utils.OpenIpcChannel(base::UTF8ToWide(argv[1]), "write");
  if (!channel) return 2;
  for (int i = 0; i < count; ++i) {
    trimora::IpcMessage message;
    message.position = i * 100;
    message.duration = count * 100;
    message.type = 2;
    message.value = i;
    message.text = base::UTF8ToUTF16("进度 " + std::to_string(i));
    const auto record = message.Encode();
    if (!channel->Write(record.data(), record.size())) return 3;
  }
  return 0;
}
