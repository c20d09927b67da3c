// A named one-way channel of fixed-size records between two processes of the
// same user: the worker program writes its progress, the client reads it.
//
// A channel is a Unix socket (SOCK_SEQPACKET, one record per packet) named
// after the channel in a private (0700) folder under $XDG_RUNTIME_DIR. The
// reading end listens; writers connect. Each end accepts only a peer running
// as the same user.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trimora {

// One record: 544 bytes, little-endian.
//   0  int64   position, milliseconds
//   8  int64   duration, milliseconds
//   16 int32   type (EventType)
//   20 int32   value
//   24 char16  text[260], UTF-16, zero-terminated
struct IpcMessage {
  static constexpr std::size_t kSize = 544;
  static constexpr std::size_t kTextUnits = 260;

  int64_t position = 0;
  int64_t duration = 0;
  int32_t type = 0;
  int32_t value = 0;
  std::u16string text;  // at most kTextUnits - 1 units are kept

  std::array<uint8_t, kSize> Encode() const;
  // False when `size` is not kSize. The text ends at its first zero unit.
  static bool Decode(const void* data, std::size_t size, IpcMessage* out);
};

class IpcChannel {
 public:
  enum class Mode { kRead, kWrite };

  // Opens the channel `name` (letters, digits, '.', '_' and '-'; at most 64,
  // not starting with '.'). kRead creates it and listens (null when a live
  // reader holds the name); kWrite connects to the reader (null when there is
  // none, or it runs as another user).
  static std::unique_ptr<IpcChannel> Open(const std::wstring& name, Mode mode);
  // The folder that holds the channels; empty when it cannot be made private.
  static std::string ChannelFolder();

  // The reading end stops listening and removes its name.
  ~IpcChannel();
  IpcChannel(const IpcChannel&) = delete;
  IpcChannel& operator=(const IpcChannel&) = delete;

  Mode mode() const { return mode_; }

  // Reading end: a descriptor that polls readable (POLLIN) exactly while a
  // record waits to be read; -1 on a writing end. Owned by the channel.
  int GetEvent() const;
  // Reading end: moves the oldest waiting record (kSize bytes) into `buffer`
  // and, with `sender`, names the process that wrote it (its pid when it
  // connected). Never blocks; false when no record waits or `size` is below
  // kSize.
  bool Read(void* buffer, std::size_t size, pid_t* sender = nullptr);
  // Writing end: sends one record of exactly kSize bytes; false when the
  // reader is gone or `size` is wrong.
  bool Write(const void* buffer, std::size_t size);

 private:
  class Reader;

  IpcChannel(Mode mode, int socket);

  const Mode mode_;
  int socket_;                      // writer: the connected socket
  std::unique_ptr<Reader> reader_;  // reader: the listening side
};

}  // namespace trimora
