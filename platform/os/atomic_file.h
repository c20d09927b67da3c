// Crash-safe replacement of a file's whole content.
#pragma once

#include <string>
#include <string_view>

namespace os {

// Writes `data` to a new file beside `path`, flushes it to disk, gives it
// `mode` and renames it over `path`. On failure the temporary file is removed,
// whatever was at `path` is left as it was, and the result is false.
bool WriteFileAtomically(const std::wstring& path, std::string_view data, unsigned mode = 0644);

// Why the calling thread's last WriteFileAtomically failed: an errno value
// (ENOSPC, EDQUOT, EROFS, EACCES, EFBIG, ...); 0 when it succeeded.
int LastWriteError();

// Renames whatever is at `path` (a file that does not parse, a folder or FIFO
// in a file's place) to path + ".bad", replacing an older one whatever it is
// (file or folder), and logs it, so that it is neither lost nor read again
// before defaults replace it. False when nothing could be moved (nothing
// there, a read-only folder).
bool SetAsideDamagedFile(const std::wstring& path);

}  // namespace os
