// Exported functions of the shared library that every plug-in links.
#pragma once

#include <cstdint>
#include <string>

// Brings the common environment up: application-data folders and logs, the
// shared records and settings, device identity. Called once by the host.
void zl_common_init();
// Takes it down again; the settings are saved here.
void zl_common_uninit();
// The per-user application-data root, without trailing separator; empty
// before zl_common_init.
std::wstring get_app_data_root_path();

// The time (seconds since 1970, now when null) in local time, formatted with
// wcsftime into at most max(size, 64) and at most 2048 characters; empty text
// when the result does not fit.
std::wstring get_date_time_str(const wchar_t* format, int size, const int64_t* time);
