// An image resource made at run time (a decoded bitmap, a thumbnail) that a
// control owns and paints.
#pragma once

#include <memory>

#include "platform/orvo/image.h"

namespace DuiLib {

class CDataRes {
 public:
  explicit CDataRes(std::shared_ptr<Orvo::Image> image) : image_(std::move(image)) {}

  const std::shared_ptr<Orvo::Image>& GetImage() const { return image_; }
  int GetWidth() const { return image_ ? image_->width() : 0; }
  int GetHeight() const { return image_ ? image_->height() : 0; }

 private:
  std::shared_ptr<Orvo::Image> image_;
};

}  // namespace DuiLib
