// KavoUpdate: keeps the installed client current. Its arguments, joined by
// blanks, are the command line ("vo,,KVUploader", "FORCEUPDATE KVUploader").
#include "KavoUpdate2/Update.h"
#include "KavoUpdate2/UpdaterCommandLine.h"

int main(int argc, char** argv) {
  kavo::CUpdate update(kavo::SystemUpdaterContext());
  update.Run(kavo::JoinArguments(argc, argv));
  return 0;
}
