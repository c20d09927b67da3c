// Checks the segmenter's five dictionary files before it reads them: it ends
// the process (not an exception) on a line it cannot take, so every file is
// read here first with the same rules, a little stricter where that is simpler.
#pragma once

#include <array>
#include <string>

// The paths in the order the segmenter takes them: main dictionary, HMM model,
// user dictionary, IDF table, stop words. Empty when all can be loaded, else
// what is wrong.
std::string FindJiebaDictionaryFault(const std::array<std::string, 5>& paths);
