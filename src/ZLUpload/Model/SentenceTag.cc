#include "ZLUpload/Model/SentenceTag.h"

#include <array>
#include <cppjieba/Jieba.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ZLUpload/Model/JiebaDictionaryCheck.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/platform_thread.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/waitable_event.h"

namespace {

constexpr std::size_t kTopCount = 10;
constexpr std::size_t kMaxKeywordLength = 10;  // UTF-16 units

// In the order the segmenter takes them.
constexpr std::array<const char*, 5> kDictionaryFiles = {
    "jieba.dict.utf8", "hmm_model.utf8", "user.dict.utf8", "idf.utf8", "stop_words.utf8"};

// The byte length of the longest prefix of the UTF-8 `word` that fits in
// `maxUnits` UTF-16 units, never half a character.
std::size_t PrefixWithinUnits(const std::string& word, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < word.size()) {
    const auto lead = static_cast<unsigned char>(word[pos]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    if (units > maxUnits || pos + length > word.size()) break;
    pos += length;
  }
  return pos;
}

}  // namespace

struct SentenceTagJieba::Load {
  // Written by the loader before `ready` is signalled; read only after it.
  std::unique_ptr<cppjieba::Jieba> segmenter;
  base::WaitableEvent ready{base::WaitableEvent::ResetPolicy::MANUAL, false};
  std::atomic<bool> failed{false};
};

namespace {

void BuildSegmenter(const std::shared_ptr<SentenceTagJieba::Load>& load,
                    const std::array<std::string, kDictionaryFiles.size()>& paths) {
  // The segmenter ends the process on a file it cannot take: check them first.
  if (const std::string fault = FindJiebaDictionaryFault(paths); !fault.empty()) {
    LOG(ERROR) << "tag suggestion is off: " << fault;
    load->failed = true;
  } else {
    try {
      load->segmenter =
          std::make_unique<cppjieba::Jieba>(paths[0], paths[1], paths[2], paths[3], paths[4]);
    } catch (const std::exception& error) {
      LOG(ERROR) << "tag suggestion is off: " << error.what();
      load->failed = true;
    }
  }
  load->ready.Signal();
}

}  // namespace

SentenceTagJieba::SentenceTagJieba(std::wstring dictionaryFolder)
    : load_(std::make_shared<Load>()), dictionaryFolder_(std::move(dictionaryFolder)) {
  if (dictionaryFolder_.empty())
    dictionaryFolder_ = PathString(get_module_dir(nullptr)).Append(L"../data/dict").value();
}

SentenceTagJieba::~SentenceTagJieba() = default;

bool SentenceTagJieba::failed() const { return load_->failed; }

bool SentenceTagJieba::Init() {
  if (load_->failed) return false;
  if (!loadStarted_) {
    loadStarted_ = true;
    const std::string folder = base::WideToUTF8(dictionaryFolder_);
    std::array<std::string, kDictionaryFiles.size()> paths;
    for (std::size_t i = 0; i < kDictionaryFiles.size(); ++i)
      paths[i] = folder + "/" + kDictionaryFiles[i];
    // Detached: quitting while the dictionaries load must not wait for them.
    std::thread([load = load_, paths] {
      base::PlatformThread::SetName("jieba");
      BuildSegmenter(load, paths);
    }).detach();
  }
  return true;
}

std::wstring SentenceTagJieba::Suggest(const std::wstring& title) {
  if (title.empty() || !Init()) return {};
  load_->ready.Wait();
  if (load_->failed || !load_->segmenter) return {};
  std::vector<std::string> keywords;
  load_->segmenter->extractor.Extract(base::WideToUTF8(title), keywords, kTopCount);
  std::string text;
  for (const std::string& keyword : keywords) {
    text.append(keyword, 0, PrefixWithinUnits(keyword, kMaxKeywordLength));
    text += ' ';
  }
  return base::UTF8ToWide(text);
}
