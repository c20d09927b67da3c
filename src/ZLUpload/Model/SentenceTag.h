// Tag suggestion from a video title: the ten words of highest TF-IDF weight.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace cppjieba {
class Jieba;
}

class SentenceTag {
 public:
  virtual ~SentenceTag() = default;
  // Starts loading the dictionaries on the "jieba" thread; false once a load
  // has failed.
  virtual bool Init() = 0;
  // Up to ten keywords, each followed by one space; waits for the load (and
  // starts it when Init has not).
  virtual std::wstring Suggest(const std::wstring& title) = 0;
};

class SentenceTagJieba : public SentenceTag {
 public:
  // `dictionaryFolder` empty: "../data/dict" beside the program folder.
  explicit SentenceTagJieba(std::wstring dictionaryFolder = {});
  // Never waits for a load still running: the loader keeps what it fills and
  // drops it when done.
  ~SentenceTagJieba() override;

  bool Init() override;
  std::wstring Suggest(const std::wstring& title) override;

  bool failed() const;

  // Shared by the caller and the "jieba" loader thread.
  struct Load;

 private:
  std::shared_ptr<Load> load_;
  bool loadStarted_ = false;  // caller's thread only
  std::wstring dictionaryFolder_;
};
