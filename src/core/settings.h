// The main settings file: loading every key at start-up (and the loaders of the other
// features in their fixed order), the savers that write them back, and control.ini with
// the ignore, auto-op, auto-voice and protect lists.
#pragma once

#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"

struct ServerConnection;

// [text] and [files] values loaded here.
extern char settings_default_port[BUF_NAME];  // [text] defport, "6667" unless a positive number
extern char settings_last_reset[BUF_NAME];
extern char settings_app_title[BUF_PATH];
extern char settings_command_char[BUF_NAME];
extern char settings_line_separator[BUF_NAME];  // "none" loads as empty, "space" as one blank
extern char settings_finger_reply[BUF_LINE];
extern char settings_quit_message[BUF_LINE];
extern char settings_timestamp_format[BUF_NAME];
extern char settings_logstamp_format[BUF_NAME];
extern TextLine *settings_dcc_accept;  // DCC accept list (masks)
extern TextLine *settings_dcc_ignore;  // DCC ignore list (masks)
extern char settings_servers_file[BUF_PATH];
extern char settings_urls_file[BUF_PATH];
extern char settings_addrbk_file[BUF_PATH];
extern char settings_tray_icon_file[BUF_PATH];
extern char settings_finger_file[BUF_PATH];
extern char settings_fserve_home[BUF_PATH];
extern char settings_fserve_welcome[BUF_PATH];
extern int settings_warn_fserve;
extern int settings_warn_dcc;
extern int settings_warn_link;
extern int settings_wizard_warning;
extern int settings_compact_mode;  // [mode] state "compact"
// Folders, absolute with a trailing '\'.
extern char settings_dir_send[BUF_PATH];
extern char settings_dir_logs[BUF_PATH];
extern char settings_dir_pics[BUF_PATH];
extern char settings_dir_waves[BUF_PATH];
extern char settings_dir_midis[BUF_PATH];
extern char settings_dir_mp3s[BUF_PATH];
extern char settings_dir_wmas[BUF_PATH];
extern char settings_dir_oggs[BUF_PATH];
extern char settings_dir_chans[BUF_PATH];
// The running program's version text, written to [about] version.
extern char settings_version_text[BUF_NAME];
// Set when the command line gave a nick: [quib] nick and anick are then not read.
extern int settings_cmdline_nick;

// The four user lists of control.ini.
extern TextLine *ignore_list;
extern TextLine *aop_list;
extern TextLine *avoice_list;
extern TextLine *protect_list;

// The parts of loading that read core's own keys of the main file; the program's start-up
// sequence calls each at its place. texts: [text]; warnings: [fileserver] and the [warn]
// and [wizard] switches; folders: [dirs], written back at once; link warning: [warn] link
// and the old [quiblink]; window mode: [mode]; version: [about] version, written when it
// differs.
void settings_load_texts();
void settings_load_warnings();
void settings_load_folders();
void settings_load_link_warning();
void settings_load_window_mode();
void settings_load_version();
// The savers write their keys and flush the file: 1 when it reached the disk, 0 when it
// could not be written (the changes stay in memory and are tried again).
int settings_save_dirs();
int settings_save_text();
int settings_save_options();
int settings_save_main_window();
void control_ini_load();
// Flags: 1 ignore, 2 op, 4 voice, 8 protect; 0 all. The lists chosen go to the file in one
// rewrite.
int control_ini_save(int flags);

// The last step of shutdown: writes every settings file that holds changes, and tells the
// user (a message box, the windows are gone by then) about any that cannot be written.
// 1 when everything reached the disk.
int settings_flush_at_exit();
// Tests replace the message box of settings_flush_at_exit; null restores it.
void settings_set_exit_notice(void (*notice)(const char *text));

// An old settings value that names the default server port (a positive number).
void settings_take_old_default_port(int port);
