// Tag suggestion from a video title: the ten words of highest TF-IDF weight.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/fundo/thread.h"
#include "platform/fundo/waitable_event.h"

namespace cppjieba {
class Jieba;
}

class SentenceTag {
 public:
  virtual ~SentenceTag() = default;
  // Starts loading the dictionaries on the "jieba" thread; false once a load
  // has failed.
  virtual bool Init() = 0;
  // Up to ten keywords, each followed by one space; waits for the load.
  virtual std::wstring Suggest(const std::wstring& title) = 0;
};

class SentenceTagJieba : public SentenceTag {
 public:
  // `dictionaryFolder` empty: "../data/dict" beside the program folder.
  explicit SentenceTagJieba(std::wstring dictionaryFolder = {});
  ~SentenceTagJieba() override;

  bool Init() override;
  std::wstring Suggest(const std::wstring& title) override;

  bool failed() const { return failed_; }

 private:
  void Build();

  // Written by the loader before `ready_` is signalled; read only after it.
  std::unique_ptr<cppjieba::Jieba> segmenter_;
  base::WaitableEvent ready_;
  std::atomic<bool> failed_{false};
  bool loadStarted_ = false;  // caller's thread only
  std::unique_ptr<base::Thread> loader_;
  std::wstring dictionaryFolder_;
};
