/*
 * Runs an output graph inside this process. Prepare serializes the JSON compactly and loads it
 * into a graph made by the edit-engine factory. Run subscribes this object to the graph's events
 * and starts the graph. OnEvent then forwards each event to the caller's listener with the job's
 * id in place of the graph's.
 */
#include "ZLMV/Workspace/MVOutputInProcess.h"

#include <json/json.h>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/graph.h"

MVOutputInProcess::MVOutputInProcess() = default;

MVOutputInProcess::~MVOutputInProcess() = default;

bool MVOutputInProcess::Prepare(const Json::Value& graph) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  graph_ = GetEditEngineFactory()->CreateOutputGraph();
  if (!graph_ || !graph_->Load(Json::writeString(writer, graph))) {
    LOG(ERROR) << "output graph does not load";
    graph_.reset();
    return false;
  }
  // The result path comes from muxer.filename. GetResultText returns it only while the graph
  // exists, and Stop deletes the graph.
  outputPath_ = base::UTF8ToWide(os::JsonString(os::JsonMember(graph, "muxer"), "filename"));
  return true;
}

bool MVOutputInProcess::Run(int id, trimora::EventListener* listener, int*) {
  if (!graph_) return false;
  id_ = id;
  listener_ = listener;
  if (listener) graph_->listeners().AddListener(graph_->Identity(), this);
  return graph_->Prepare() && graph_->Run();
}

void MVOutputInProcess::Stop(int mode) {
  if (!graph_) return;
  graph_->Stop(mode);
  graph_.reset();
}

void MVOutputInProcess::OnEvent(int64_t position, int64_t duration, int type, int value, int) {
  if (listener_) listener_->OnEvent(position, duration, type, value, id_);
}

std::wstring MVOutputInProcess::GetResultText() { return graph_ ? outputPath_ : std::wstring(); }
