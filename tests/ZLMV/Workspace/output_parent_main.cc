// A client process for the worker tests: starts an output job in the worker
// program, says "started" on its standard output and then waits to be
// killed.
//   zlmv_output_parent <graph.json> <output path>
// The worker is the staged Drovex; the application-data root comes from the
// environment, as in the client.
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ZLMV/Workspace/MVOutputStandaloneProcess.h"
#include "ZLUtils/ComDef.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/trimora/edit_engine.h"

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  Json::Value graph;
  std::ifstream in(argv[1]);
  if (!(in >> graph)) return 2;
  base::MessageLoopForUI loop;
  os::SetProgramDirForTesting(base::UTF8ToWide(ZL_STAGE_BIN_DIR));
  zl_common_init();
  if (!GetEditEngineFactory()->Init(1)) return 3;
  const std::wstring out = base::UTF8ToWide(argv[2]);
  MVOutputStandaloneProcess job(Json::Value(), out + L"_A0.out", out + L"_V0.out", out);
  int unused = 0;
  if (!job.Prepare(graph) || !job.Run(2, nullptr, &unused)) return 4;
  std::printf("started\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
