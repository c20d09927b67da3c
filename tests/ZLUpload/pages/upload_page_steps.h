// Steps on the upload pages shared by the page tests and the UI benchmark:
// reading the queue's rows and answering a new-upload form.
#pragma once

#include <string>
#include <vector>

#include "platform/fundo/time.h"
#include "platform/skindo/window/win_defs.h"

class IListItemUploading;

namespace zl::test {

// The rows of the upload queue ("upload_list") under the main window, in list order.
std::vector<IListItemUploading*> UploadQueueRows(HWND mainWindow);
// Fills a new-upload form (category 1, behaviour 2, a tag when none was
// suggested) and clicks OK, each click waiting up to `wait` for its control;
// the name of the first control that could not be clicked, or empty.
std::wstring FillUploadForm(HWND form, base::TimeDelta wait);

}  // namespace zl::test
