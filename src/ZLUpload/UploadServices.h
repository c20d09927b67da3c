// The process-wide objects of the upload plug-in: created, owned and
// deleted by the upload main tab (PageUploadMain); the pages reach them here.
// UI thread only.
#pragma once

class IUploadTaskManager;
class IWebFolderManager;
class IUploadUIHistory;
class SentenceTag;
class TaskFileSaveReporter;

struct UploadServices {
  IUploadTaskManager* taskManager = nullptr;
  IWebFolderManager* webFolder = nullptr;
  IUploadUIHistory* history = nullptr;
  SentenceTag* tagger = nullptr;
  TaskFileSaveReporter* recordNotices = nullptr;
};

UploadServices& upload_services();
