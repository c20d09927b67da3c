// Exported functions of the shared library that every plug-in links.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/skindo/core/win_types.h"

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

// Sizes, speeds and durations. Decimal points are always ".".
//
// The size in bytes of a regular file; 0 when it cannot be read or is no file.
uint64_t get_file_size(const wchar_t* path);
// "1.500GB", "12.0MB", "3.5KB" (above 1024 bytes) or "1024B".
std::wstring get_file_size_str(uint64_t bytes);
std::wstring get_file_size_str_by_path(const wchar_t* path);
// "1.5MB/s" and the like; 1024 bytes per second and less give "0KB/s".
std::wstring get_speed_str(uint64_t bytesPerSecond);
// "hh:mm:ss" of a time in milliseconds.
std::wstring get_duration_str(uint64_t milliseconds);
// "hh:mm:ss / hh:mm:ss" of a position and a total in milliseconds.
std::wstring get_total_duration_str(uint64_t position, uint64_t total);
// The name shortened to `maxLength` UTF-16 units by putting "..." in place of
// a middle part that starts at two thirds of the maximum; the name itself when
// it fits. A character is never cut in half.
std::wstring get_ellipse_name(const std::wstring& name, unsigned maxLength);
// The size scaled down, keeping its aspect, to fit a box; a side within one
// pixel of the box's side snaps to it. A size that fits is kept.
void scale_into_rect(int width, int height, int boxWidth, int boxHeight, int& outWidth,
                     int& outHeight);

// File names; "/" and "\" both separate folders.
std::wstring get_filename_by_path(const wchar_t* path);
// The file name without its last extension.
std::wstring get_filename_noext_by_path(const wchar_t* path);

// Quitting. The first call posts a quit task with the exit code to the calling
// thread's message loop and answers true; later calls answer false. The task
// ends every running loop, the nested loops of modal pages included. Without a
// loop on the calling thread nothing is posted and the answer is false.
bool application_quit(int exitCode);
bool is_application_quiting();
// The exit code of the accepted application_quit; 0 before it.
int get_application_exit_code();

// Asks the login manager (logind, over the system bus) to power the computer
// off. False, logged, when the request cannot be sent or is refused.
bool try_shutdown_system();
// Ends (SIGKILL) every other process of this user whose program file lies in
// the program folder and has this name, letter case ignored; "KavoUpdate.exe"
// also matches a program "KavoUpdate". True when at least one was ended.
bool kill_exe(const wchar_t* exeName);
// Windows relaxes its message filter here so that drops reach the main window
// from less privileged programs. This platform has no such filter: dropped
// files come through the window layer, forwarded command lines through the
// same-user socket. Does nothing.
void enable_drop_files_under_win7();
// Session notifications from the login manager (logind, over the system
// bus) for a window, until it is unregistered: this session's Lock and Unlock
// arrive as WM_WTSSESSION_CHANGE (wParam 7 locked, 8 unlocked), the system
// going to sleep and waking as WM_POWERBROADCAST (wParam 4 and 7). `flags` is
// not used. False, logged, when there is no system bus; nothing else fails.
// UI thread only: the notifications are dispatched by the UI loop.
bool registerSessionNotification(HWND window, DWORD flags);
// Ends them for the window; false when it was not registered.
bool unregisterSessionNotification(HWND window);
// Copies the text to the clipboard. There is no clipboard without the window
// layer, so this reports that nothing was copied (false).
bool copy_to_clipboard(const char* text);

// Opens an http or https address with the desktop's opener (xdg-open, one
// argument, no shell). Other schemes are refused and logged; false then and
// when the opener cannot be started.
bool open_url(const std::string& url);
// Opens an existing media file with the player named in the machine registry,
// else with the desktop's default handler for it. False when the file is
// missing or no program could be started.
bool play_media_file(const std::wstring& path);

// Lower-case hex MD5 of `length` bytes from `offset`, read in pieces of at
// most 64 KiB; a short file gives the MD5 of what was there. Empty text when
// the length is 0 or the file cannot be read.
std::string md5_from_file(const std::wstring& path, uint64_t offset, uint64_t length);
// Decodes "\uXXXX" escapes (surrogate pairs joined); other bytes are read as
// UTF-8. An escape cut short by the end of the text ends the result.
std::wstring unicode_escape_to_string(const std::string& text);
// Upload tags may hold only U+4E00..U+9FA5, ASCII letters and digits.
bool has_invalid_char_in_upload_tag(const std::wstring& tag);
void replace_invalid_char_in_upload_tag(std::wstring& tag, wchar_t replacement);

namespace DuiLib {
class CControlUI;
}
// The nearest ancestor of `control` (its parent first, never the control
// itself) whose GetClass equals `className` exactly; null when there is none.
DuiLib::CControlUI* find_parent_control_by_class(DuiLib::CControlUI* control,
                                                 const wchar_t* className);
