// The comparison program of bench_browser_bridge: a bare WebKitGTK window
// with one script-message handler with reply, loading the bench page and
// running the same calls against it.
//   bench_browser_bridge_bare URL WARM COUNT
// Prints "elapsed_ms X", "received N" and "bad N"; exits 1 on failure.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/browser_bridge/bridge_page.h"

namespace {

// Shared between main and both callbacks through the pointer given to g_signal_connect: done ends
// main's loop, last keeps the summary text and script is the call evaluated once the page has
// loaded.
struct State {
  int received = 0;
  int bad = 0;
  std::string last;
  bool done = false;
  std::string script;
};

gboolean OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* state = static_cast<State*>(data);
  char* text = jsc_value_to_string(value);
  const std::string message = text ? text : "";
  g_free(text);
  ++state->received;
  // A message starting with {"elapsedMs" is runBench's final summary: it is counted in received
  // but never size-checked. Every other message must be exactly kPayloadBytes (10240) characters,
  // or it counts as bad.
  if (message.rfind("{\"elapsedMs\"", 0) == 0) {
    state->last = message;
    state->done = true;
  } else if (static_cast<int>(message.size()) != kPayloadBytes) {
    ++state->bad;
  }
  // Each message is answered with an empty string, which settles the promise the page's
  // postMessage returned; runBench awaits each call, so the next call goes out only after this
  // reply.
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void OnLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Earlier load events are ignored, so the script runs only once the page has finished loading;
  // it runs again on each finished load.
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* state = static_cast<State*>(data);
  webkit_web_view_evaluate_javascript(view, state->script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s URL WARM COUNT\n", argv[0]);
    return 1;
  }
  gtk_init(&argc, &argv);
  State state;
  // argv[2] and argv[3] are pasted into the script text as they stand, as runBench's warm and n.
  state.script = std::string(
                     "runBench(function(t) { return "
                     "window.webkit.messageHandlers.bench.postMessage(t); }, ") +
                 argv[2] + ", " + argv[3] + ");";
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::bench", G_CALLBACK(OnMessage),
                   &state);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoad), &state);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  // The default main context is spun until the summary arrives or 120 seconds pass; on timeout
  // done stays false, and main returns 1 without printing.
  const gint64 deadline = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
  while (!state.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  gtk_widget_destroy(window);
  g_object_unref(manager);
  if (!state.done) return 1;
  const char* key = "\"elapsedMs\":";
  const size_t at = state.last.find(key);
  // 12 is the length of "\"elapsedMs\":", so atof starts at the number:
  // {"elapsedMs":153.2,"count":1000,...} gives 153.2, and a missing key gives -1.
  const double elapsed = at == std::string::npos ? -1 : std::atof(state.last.c_str() + at + 12);
  std::printf("elapsed_ms %.3f\nreceived %d\nbad %d\n", elapsed, state.received, state.bad);
  return 0;
}
