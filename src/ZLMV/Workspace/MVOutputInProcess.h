// The output job that runs its graph in this process.
#pragma once

#include <memory>

#include "ZLMV/Workspace/MVOutput.h"

namespace trimora {
class Graph;
}

// The graph's events reach the listener under the id Run was given.
class MVOutputInProcess : public MVOutput, private trimora::EventListener {
 public:
  MVOutputInProcess();
  ~MVOutputInProcess() override;
  MVOutputInProcess(const MVOutputInProcess&) = delete;
  MVOutputInProcess& operator=(const MVOutputInProcess&) = delete;

  // Loads the graph (compact JSON); false, and no graph, when it does not load.
  bool Prepare(const Json::Value& graph) override;
  bool Run(int id, trimora::EventListener* listener, int* unused) override;
  // Stops the graph (a running output reports type 3 before this returns) and
  // deletes it.
  void Stop(int mode) override;
  // The output file's path; empty without a graph.
  std::wstring GetResultText() override;

 private:
  void OnEvent(int64_t position, int64_t duration, int type, int value, int id) override;

  trimora::EventListener* listener_ = nullptr;
  int id_ = 0;
  std::unique_ptr<trimora::Graph> graph_;
  std::wstring outputPath_;
};
