// A record of the worker's channel: any bytes decoded; a record that decodes
// is encoded and must decode to the same record (the text to the units an
// encoded record keeps: a received text without its zero may hold one more).
#include "platform/trimora/ipc_channel.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trimora::IpcMessage message;
  if (!trimora::IpcMessage::Decode(data, size, &message)) return 0;
  const auto encoded = message.Encode();
  trimora::IpcMessage again;
  zl::fuzz::Check(trimora::IpcMessage::Decode(encoded.data(), encoded.size(), &again),
                  "an encoded record does not decode");
  zl::fuzz::Check(again.position == message.position && again.duration == message.duration &&
                      again.type == message.type && again.value == message.value &&
                      again.text == message.text.substr(0, trimora::IpcMessage::kTextUnits - 1),
                  "an encoded record decodes otherwise");
  return 0;
}
