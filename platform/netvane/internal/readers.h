// The answer readers handed out by Task::GetReader.
#pragma once

#include <memory>
#include <string>

#include "platform/fundo/values.h"
#include "platform/netvane/netvane.h"

namespace nvane::internal {

// An answer kept in memory: text, and JSON when it is an object.
class MemoryReader final : public ResponseAsString,
                           public ResponseAsJson,
                           public ResponseContentType {
 public:
  explicit MemoryReader(std::string body, std::string content_type = {})
      : body_(std::move(body)), content_type_(std::move(content_type)) {}

  const std::string& GetString() const override { return body_; }
  base::DictionaryValue* GetJson() override;
  const std::string& GetContentType() const override { return content_type_; }

 private:
  std::string body_;
  std::string content_type_;
  bool parsed_ = false;
  std::unique_ptr<base::DictionaryValue> json_;
};

// An answer written to a file.
class FileReader final : public ResponseAsFile {
 public:
  explicit FileReader(std::string path) : path_(std::move(path)) {}
  const std::string& GetFilePath() const override { return path_; }

 private:
  std::string path_;
};

}  // namespace nvane::internal
