// KavoUpdate: keeps the installed client current. Its arguments, joined by
// blanks, are the command line ("vo,,KVUploader", "FORCEUPDATE KVUploader");
// an elevated copy gets the invoking user's data folder as a last argument.
#include "KavoUpdate2/Update.h"
#include "KavoUpdate2/UpdaterCommandLine.h"

int main(int argc, char** argv) {
  const std::wstring handed_data_dir = kavo::TakeDataDirArgument(&argc, argv);
  kavo::CUpdate update(kavo::SystemUpdaterContext(handed_data_dir));
  return update.Run(kavo::JoinArguments(argc, argv));
}
