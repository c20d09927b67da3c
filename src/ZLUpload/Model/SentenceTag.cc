#include "ZLUpload/Model/SentenceTag.h"

#include <array>
#include <cppjieba/Jieba.hpp>
#include <string>
#include <vector>

#include "ZLUpload/Model/JiebaDictionaryCheck.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"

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

SentenceTagJieba::SentenceTagJieba(std::wstring dictionaryFolder)
    : ready_(base::WaitableEvent::ResetPolicy::MANUAL, false),
      dictionaryFolder_(std::move(dictionaryFolder)) {
  if (dictionaryFolder_.empty())
    dictionaryFolder_ = PathString(get_module_dir(nullptr)).Append(L"../data/dict").value();
}

SentenceTagJieba::~SentenceTagJieba() {
  loader_.reset();  // waits for a load still running
}

bool SentenceTagJieba::Init() {
  if (failed_) return false;
  if (!loadStarted_) {
    loadStarted_ = true;
    loader_ = std::make_unique<base::Thread>("jieba");
    loader_->Start();
    loader_->task_runner()->PostTask(base::Location("SentenceTagJieba::init", __FILE__, __LINE__),
                                     base::Bind(&SentenceTagJieba::Build, base::Unretained(this)));
  }
  return true;
}

void SentenceTagJieba::Build() {
  const std::string folder = base::WideToUTF8(dictionaryFolder_);
  std::array<std::string, kDictionaryFiles.size()> paths;
  for (std::size_t i = 0; i < kDictionaryFiles.size(); ++i)
    paths[i] = folder + "/" + kDictionaryFiles[i];
  // The segmenter ends the process on a file it cannot take: check them first.
  if (const std::string fault = FindJiebaDictionaryFault(paths); !fault.empty()) {
    LOG(ERROR) << "tag suggestion is off: " << fault;
    failed_ = true;
  } else {
    try {
      segmenter_ =
          std::make_unique<cppjieba::Jieba>(paths[0], paths[1], paths[2], paths[3], paths[4]);
    } catch (const std::exception& error) {
      LOG(ERROR) << "tag suggestion is off: " << error.what();
      failed_ = true;
    }
  }
  ready_.Signal();
}

std::wstring SentenceTagJieba::Suggest(const std::wstring& title) {
  if (title.empty() || failed_) return {};
  ready_.Wait();
  loader_.reset();
  if (failed_ || !segmenter_) return {};
  std::vector<std::string> keywords;
  segmenter_->extractor.Extract(base::WideToUTF8(title), keywords, kTopCount);
  std::string text;
  for (const std::string& keyword : keywords) {
    text.append(keyword, 0, PrefixWithinUnits(keyword, kMaxKeywordLength));
    text += ' ';
  }
  return base::UTF8ToWide(text);
}
