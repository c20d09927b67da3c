/*
 * Default host: it keeps its own event table and posts tasks to the message loop that was current
 * when it was constructed.
 */
#include "platform/kestrix/host.h"

#include "platform/fundo/message_loop.h"
#include "platform/fundo/single_thread_task_runner.h"

CPluginDefaultHost::CPluginDefaultHost() {
  // With no current loop, task_runner_ stays empty and every CallInLoop returns false.
  if (base::MessageLoop* loop = base::MessageLoop::current()) task_runner_ = loop->task_runner();
}

CPluginDefaultHost::~CPluginDefaultHost() = default;

void CPluginDefaultHost::Subscribe(const wchar_t* event, CPluginDelegateBase& delegate) {
  events_.Subscribe(event, delegate);
}

void CPluginDefaultHost::UnSubscribe(const wchar_t* event, CPluginDelegateBase& delegate) {
  events_.UnSubscribe(event, delegate);
}

bool CPluginDefaultHost::FireEvent(const wchar_t* event, void* data) {
  return events_.Fire(event, data);
}

bool CPluginDefaultHost::CallInLoop(const base::Location& from_here, const base::Closure& task) {
  // A null task is refused rather than posted.
  if (!task_runner_ || !task) return false;
  return task_runner_->PostTask(from_here, task);
}

void* CPluginDefaultHost::QueryInterface(const char* name) {
  return PluginNameEqualsIgnoreCase(name, "IPluginHost") ? this : nullptr;
}
