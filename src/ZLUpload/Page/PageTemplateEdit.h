// The template form ("wnd_template_edit.xml" of "ZLUpload"): the
// video-information form on a saved template, without cover, tip labels,
// template buttons or a request to the platform; category and behaviour are
// always required. It closes with 1 once OK passes the checks; the caption
// and time stamp of the template are left alone.
#pragma once

#include "ZLUpload/Page/PageVideoInfoEdit.h"

struct UploadTemplate;

class PageTemplateEdit : public PageVideoInfoEdit {
 public:
  // The template stays the caller's.
  explicit PageTemplateEdit(UploadTemplate* tmpl);
};
