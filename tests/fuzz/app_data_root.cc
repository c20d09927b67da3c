// The common environment is not built for the fuzz targets: its
// application-data root is the scratch folder's data folder.
#include <string>

#include "ZLUtils/ComDef.h"
#include "tests/fuzz/fuzz_support.h"

std::wstring get_app_data_root_path() { return zl::fuzz::WideScratchPath("data"); }
