// Tag suggestion against the bare word segmenter on the same dictionaries:
// load time, then the time to suggest tags for 10,000 titles.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cppjieba/Jieba.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "ZLUpload/Model/SentenceTag.h"
#include "platform/fundo/strings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every run builds the same number of titles, so the per-suggestion figures printed at the end
// divide by this constant.
constexpr int kTitleCount = 10000;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Deterministic titles built from common phrases.
std::vector<std::string> MakeTitles() {
  const char* const phrases[] = {"周末去北京故宫博物院看展览",
                                 "如何用手机拍摄漂亮的风景照片",
                                 "小米手机发布会现场直播",
                                 "我是拖拉机学院手扶拖拉机专业的",
                                 "家常红烧肉的做法",
                                 "第一次带猫咪去医院",
                                 "城市夜景延时摄影",
                                 "篮球比赛精彩集锦",
                                 "自驾游川藏线全程记录",
                                 "新手学吉他入门教程",
                                 "电影预告片",
                                 "旅行vlog",
                                 "智能家居",
                                 "路由器设置",
                                 "平板电脑评测",
                                 "年度最佳游戏盘点"};
  // Sixteen phrases, so `(state >> 16) % count` picks an index from 0 to 15.
  constexpr std::size_t count = sizeof phrases / sizeof phrases[0];
  std::vector<std::string> titles;
  // A fixed seed and a fixed update step give the same titles in every run and in every child
  // process.
  uint32_t state = 12345;
  for (int i = 0; i < kTitleCount; ++i) {
    std::string title;
    for (int part = 0; part < 3; ++part) {
      state = state * 1103515245u + 12345u;
      title += phrases[(state >> 16) % count];
    }
    // Appending the index keeps titles distinct even when the three picked phrases repeat; title 7
    // ends in "7".
    titles.push_back(title + std::to_string(i));
  }
  return titles;
}

struct Figures {
  double load = 0;
  double suggest = 0;
  std::size_t output = 0;
};

Figures RunOurs(const std::string& folder, const std::vector<std::wstring>& titles) {
  Figures figures;
  // Loads on the "jieba" thread; the first suggestion waits for it.
  auto start = Clock::now();
  // The wide-string titles are converted in main, so conversion cost stays out of both timings.
  SentenceTagJieba suggester(base::UTF8ToWide(folder));
  suggester.Init();
  // This first call blocks until loading is done, so it is counted in `load`; its output size
  // starts the total.
  figures.output = suggester.Suggest(titles[0]).size();
  figures.load = Seconds(Clock::now() - start);
  start = Clock::now();
  for (const auto& title : titles) figures.output += suggester.Suggest(title).size();
  figures.suggest = Seconds(Clock::now() - start);
  return figures;
}

Figures RunBare(const std::string& folder, const std::vector<std::string>& titles) {
  Figures figures;
  auto start = Clock::now();
  // Constructing the segmenter reads all five dictionary files, so this line alone is the bare
  // side's load time.
  cppjieba::Jieba bare(folder + "/jieba.dict.utf8", folder + "/hmm_model.utf8",
                       folder + "/user.dict.utf8", folder + "/idf.utf8",
                       folder + "/stop_words.utf8");
  figures.load = Seconds(Clock::now() - start);
  start = Clock::now();
  for (const auto& title : titles) {
    std::vector<std::string> keywords;
    // Asks for at most ten keywords per title; `output` sums how many came back.
    bare.extractor.Extract(title, keywords, 10);
    figures.output += keywords.size();
  }
  figures.suggest = Seconds(Clock::now() - start);
  return figures;
}

// Runs one side in a child process, so that neither side reuses the heap or
// the caches the other side warmed.
template <typename Run>
Figures InChild(Run run) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Both sides get `titles` from before the fork, so they work on the same input.
    const Figures figures = run();
    const ssize_t written = write(fds[1], &figures, sizeof figures);
    // `_exit` ends the child without running its destructors or exit handlers; its exit code
    // reflects whether the whole struct went through the pipe.
    _exit(written == sizeof figures ? 0 : 1);
  }
  close(fds[1]);
  Figures figures;
  // A short or failed read leaves all-zero figures rather than a partial struct.
  if (read(fds[0], &figures, sizeof figures) != sizeof figures) figures = {};
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return figures;
}

Figures Faster(const Figures& a, const Figures& b) {
  // Compares total time, load plus suggestion; on a tie the earlier result `a` is kept. The whole
  // struct is kept, so its load and suggest times come from the same run.
  return a.load + a.suggest <= b.load + b.suggest ? a : b;
}

}  // namespace

int main() {
  const std::string folder = std::string(ZL_STAGE_DIR) + "/data/dict";
  const std::vector<std::string> titles = MakeTitles();
  std::vector<std::wstring> wideTitles;
  for (const auto& title : titles) wideTitles.push_back(base::UTF8ToWide(title));

  // Alternating runs in fresh processes; the fastest of three for each side.
  Figures bare;
  Figures ours;
  for (int round = 0; round < 3; ++round) {
    const Figures b = InChild([&] { return RunBare(folder, titles); });
    const Figures o = InChild([&] { return RunOurs(folder, wideTitles); });
    // The first round seeds the best result; later rounds replace it only when faster.
    bare = round == 0 ? b : Faster(bare, b);
    ours = round == 0 ? o : Faster(ours, o);
  }

  std::printf("titles: %d (ours %zu characters, bare %zu keywords)\n", kTitleCount, ours.output,
              bare.output);
  std::printf("load: ours %.3f s, bare %.3f s\n", ours.load, bare.load);
  // Converts total seconds to microseconds per title, e.g. 0.25 s over 10,000 titles gives 25.00
  // us.
  std::printf("per suggestion: ours %.2f us, bare %.2f us\n", ours.suggest * 1e6 / kTitleCount,
              bare.suggest * 1e6 / kTitleCount);
  // Above 1 means our side took longer in total than the bare segmenter.
  std::printf("ratio: %.3f\n", (ours.load + ours.suggest) / (bare.load + bare.suggest));
  return 0;
}
