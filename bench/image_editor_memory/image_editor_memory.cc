// Resident memory of the image editor: its picture control ("ImageEdit")
// with the real engine and picture cache, as the dialog uses it. A 12000 x
// 9000 JPEG is opened, turned once, laid out and closed; then 50 JPEGs of
// 4000 x 3000 one after the other, each turned and closed. Prints the
// resident memory before, while open (after the turn) and after closing, the
// peak while editing, and the cache's bytes (its limit is 256 MB); last
// "ratio: X" = growth after closing the 12000 x 9000 photo / the bytes of
// that picture at full size (lower is better; target <= 0.25).
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZLMV/UI/ImageEditUI.h"
#include "bench/support/process_figures.h"
#include "bench/support/test_photos.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/image_cache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBigWidth = 12000;
constexpr int kBigHeight = 9000;
constexpr int kPhotos = 50;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr RECT kControl{0, 0, 760, 480};  // the dialog's picture area

double Mb(int64_t bytes) { return double(bytes) / (1 << 20); }

trimora::ImageCache* Cache() { return GetEditEngineFactory()->GetService<trimora::ImageCache>(); }

// Opens the control on `path`, turns it once and lays it out; answers the
// resident bytes while it is open.
int64_t EditOnce(const fs::path& path) {
  trimora::MVPhoto photo;
  photo.path = path.string();
  auto edit = std::make_unique<ImageEditUI>(&photo);
  edit->DoInit();
  edit->SetPos(kControl);
  edit->Rotate(90);
  edit->Layout();
  const int64_t open = zl::bench::ResidentBytes();
  if (edit->displayWidth() <= 0) std::fprintf(stderr, "no picture: %s\n", path.c_str());
  return open;
}

void Print(const char* what, int64_t before, int64_t open, int64_t after) {
  std::printf("%s: before %.0f MB, open %.0f MB, after closing %.0f MB (cache %.0f MB)\n", what,
              Mb(before), Mb(open), Mb(after), Mb(int64_t(Cache()->cached_bytes())));
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("image_editor_memory-" + std::to_string(getpid()));
  fs::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "home/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "home/cache").c_str(), 1);

  const fs::path big = dir / "big.jpg";
  std::vector<fs::path> photos;
  bool written = zl::bench::WriteTestPhoto(big, kBigWidth, kBigHeight, 0);
  for (int i = 0; i < kPhotos && written; ++i) {
    photos.push_back(dir / ("photo" + std::to_string(i) + ".jpg"));
    written = zl::bench::WriteTestPhoto(photos.back(), kPhotoWidth, kPhotoHeight, i + 1);
  }
  if (!written) {
    std::fprintf(stderr, "image_editor_memory: cannot write the photos in %s\n", dir.c_str());
    fs::remove_all(dir);
    return 1;
  }
  // Writing the photos is not the editor's: its memory is given back and the
  // peak starts again.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";

  GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault);
  const int64_t before = zl::bench::ResidentBytes();
  const int64_t open = EditOnce(big);
  const int64_t after = zl::bench::ResidentBytes();
  Print("12000x9000", before, open, after);
  const int64_t peak_big = zl::bench::PeakResidentBytes();

  const int64_t before_many = zl::bench::ResidentBytes();
  int64_t open_most = 0;
  for (const fs::path& photo : photos) open_most = std::max(open_most, EditOnce(photo));
  const int64_t after_many = zl::bench::ResidentBytes();
  Print("50 x 4000x3000 (open: the largest)", before_many, open_most, after_many);
  std::printf("peak: %.0f MB during the 12000x9000 photo, %.0f MB in all\n", Mb(peak_big),
              Mb(zl::bench::PeakResidentBytes()));
  const int64_t full_size = int64_t{kBigWidth} * kBigHeight * 4;
  std::printf("ratio: %.2f\n", double(after - before) / double(full_size));

  GetEditEngineFactory()->Release();
  fs::remove_all(dir);
  return 0;
}
