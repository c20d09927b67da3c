// Starting the updater program that lies beside the host program.
#pragma once

#include <string>

// The updater's parameters: "vo,,KVUploader" (then ",," and the text when
// there is one) when the text is empty or `flag` is set, else the text alone.
std::wstring UpdaterParameters(const std::wstring& text, bool flag);

// Starts "KavoUpdate" of the program folder with those parameters as its
// arguments (split at blanks; the updater joins them with blanks again).
// False, logged, when it cannot be started.
bool StartUpdater(const std::wstring& text, bool flag);
