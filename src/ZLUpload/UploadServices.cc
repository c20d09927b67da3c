/*
 * One function-local static holds the services and is built on first use.
 */
#include "ZLUpload/UploadServices.h"

UploadServices& upload_services() {
  static UploadServices services;
  return services;
}
