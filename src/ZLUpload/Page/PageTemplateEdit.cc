/*
 * Reuses the video-information form on the template's own info record.
 */
#include "ZLUpload/Page/PageTemplateEdit.h"

#include "ZLUpload/Model/UploadUIHistory.h"

PageTemplateEdit::PageTemplateEdit(UploadTemplate* tmpl)
    : PageVideoInfoEdit(&tmpl->info, Options{false, std::wstring(), true}) {}
