// The default web browser: found from the shell's open commands. The irc: link class: written
// for this program, and older chat-file and irc: entries removed when they are this
// program's.
#include "media/browser.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/files.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/valuestore.h"
#include "media/services.h"

// Finds the default browser from the registry's open commands and keeps the registry's irc: link
// class. The lookup empties the two shared buffers, then tries the current http handler, the http
// class and the htmlfile class until one names an existing program. Registration first removes
// older classes whose open command runs quib.exe, then writes its own keys. All registry access
// goes through the table that shell_registry() returns, and both removal and registration do
// nothing while store_registry_off is set.
char shell_browser_path[BUF_PATH];
// The DDE application name that goes with the path above; empty when the browser found has none.
char shell_browser_dde[BUF_PATH];

// The program part of an open command: inside a leading pair of double quotes, else up to
// the first blank after ".exe". Empty when there is no ".exe".
static void browser_command_program(const char *command, char *path)
{
    path[0] = 0;
    if (!command)
        return;
    if (command[0] == '"') {
        buf_copy(path, BUF_PATH, command + 1);
        if (char *quote = strchr(path, '"'))
            *quote = 0;
    } else {
        buf_copy(path, BUF_PATH, command);
    }
    char *exe = nullptr;
    for (char *p = path; *p && !exe; p++)
        if (strncasecmp(p, ".exe", 4) == 0)
            exe = p;
    if (!exe) {
        path[0] = 0;
        return;
    }
    // The search for a blank starts at ".exe", so blanks in folder names survive: C:\My
    // Apps\web.exe -url %1 gives C:\My Apps\web.exe.
    if (char *blank = strchr(exe, ' '))
        *blank = 0;
}

int browser_path_from_command(const char *command, char *out)
{
    char path[BUF_PATH];
    browser_command_program(command, path);
    if (!path[0] || !file_exists(path, FILE_EXISTS_FILE))
        return 0;
    buf_copy(out, BUF_PATH, path);
    return 1;
}

int browser_command_names_quib(const char *command)
{
    char path[BUF_PATH];
    browser_command_program(command, path);
    size_t n = strlen(path);
    // The length test comes first, as a shorter path would put the compared pointer before the
    // buffer.
    if (n < 8 || strcasecmp(path + n - 8, "quib.exe") != 0)
        return 0;
    // The name must be whole: a bare quib.exe or one after a separator matches, while myquib.exe
    // does not.
    return n == 8 || path[n - 9] == '\\' || path[n - 9] == '/';
}

// Reads "<key>\command" and, when its program exists, "<key>\ddeexec\Application".
static int browser_try(const char *open_key)
{
    const ShellRegistrySeam *reg = shell_registry();
    char key[BUF_PATH + 32], command[BUF_LINE];
    snprintf(key, sizeof key, "%s\\command", open_key);
    if (!reg->read(REG_ROOT_CLASSES, key, nullptr, command, sizeof command) ||
        !browser_path_from_command(command, shell_browser_path))
        return 0;
    snprintf(key, sizeof key, "%s\\ddeexec\\Application", open_key);
    // The DDE name is optional, so a browser without one still counts as found.
    if (!reg->read(REG_ROOT_CLASSES, key, nullptr, shell_browser_dde, BUF_PATH))
        shell_browser_dde[0] = 0;
    return 1;
}

void shell_find_browser()
{
    shell_browser_path[0] = shell_browser_dde[0] = 0;
    const ShellRegistrySeam *reg = shell_registry();
    char handler[BUF_PATH];
    // A handler whose class has no usable open command does not end the search; the two older
    // classes below are still tried.
    if (os_vista && reg->default_http_handler(handler, sizeof handler) && handler[0]) {
        char key[BUF_PATH + 16];
        snprintf(key, sizeof key, "%s\\shell\\open", handler);
        if (browser_try(key))
            return;
    }
    if (browser_try("http\\shell\\open"))
        return;
    browser_try("htmlfile\\shell\\open");
}

// The class a chat-file extension names is this program's when its open command is.
static int shell_class_is_ours(int root, const char *name)
{
    // Reads beneath the given root, not the merged classes root, so the answer holds for exactly
    // the key that would be deleted.
    char key[BUF_PATH], command[BUF_LINE];
    snprintf(key, sizeof key, "Software\\Classes\\%s\\shell\\open\\command", name);
    return shell_registry()->read(root, key, nullptr, command, sizeof command) && browser_command_names_quib(command);
}

void shell_remove_old_associations()
{
    if (store_registry_off)
        return;
    const ShellRegistrySeam *reg = shell_registry();
    // The extensions stand before the classes because their test reads the class's open command.
    // With ChatFile deleted first, .cha could no longer be recognised and would stay behind.
    static const char *const names[] = {".cha", ".chat", "ChatFile", "chat_auto_file", "irc"};
    for (int root : {REG_ROOT_MACHINE, REG_ROOT_USER}) {
        for (const char *name : names) {
            char key[BUF_PATH];
            snprintf(key, sizeof key, "Software\\Classes\\%s", name);
            int ours;
            // An extension key only names its class, so it goes when that class is one of the two
            // known ones and runs this program.
            if (name[0] == '.') {
                char cls[BUF_PATH];
                ours = reg->read(root, key, nullptr, cls, sizeof cls) &&
                       (!strcasecmp(cls, "ChatFile") || !strcasecmp(cls, "chat_auto_file")) &&
                       shell_class_is_ours(root, cls);
            } else {
                ours = shell_class_is_ours(root, name);
            }
            if (ours)
                reg->delete_tree(root, key);
        }
    }
}

void shell_register_irc_url()
{
    if (store_registry_off)
        return;
    shell_remove_old_associations();
    const ShellRegistrySeam *reg = shell_registry();
    char exe[BUF_PATH];
    if (!reg->exe_path(exe) || !file_exists(exe, FILE_EXISTS_FILE))
        return;
    // The user's own classes are preferred; the machine's are used only when the user's Software
    // key does not open.
    int root = reg->can_open(REG_ROOT_USER, "Software") ? REG_ROOT_USER : REG_ROOT_MACHINE;
    char quoted[BUF_PATH + 4], command[BUF_PATH + 16];
    snprintf(quoted, sizeof quoted, "\"%s\"", exe);
    // The doubled percent sign prints as one, giving "C:\Apps\quib.exe" "%1"; the shell puts the
    // link in place of %1, and the quotes keep paths with blanks whole.
    snprintf(command, sizeof command, "\"%s\" \"%%1\"", exe);
    static const unsigned char edit_flags[4] = {2, 0, 0, 0};
    const char *irc = "Software\\Classes\\irc";
    const char *title = "URL:IRC Protocol";
    // The first failed write ends the registration, so the open command is written only when
    // everything before it was stored.
    if (!reg->write(root, irc, nullptr, title, (int)strlen(title), 0) ||
        !reg->write(root, irc, "EditFlags", edit_flags, 4, 1) || !reg->write(root, irc, "URL Protocol", "", 0, 0) ||
        !reg->write(root, "Software\\Classes\\irc\\DefaultIcon", nullptr, quoted, (int)strlen(quoted), 0))
        return;
    // Registry key names ignore case, so the ownership test finds this key although it spells
    // "shell" in lower case.
    reg->write(root, "Software\\Classes\\irc\\Shell\\open\\command", nullptr, command, (int)strlen(command), 0);
}

void shell_register_irc_url_at_startup()
{
    if (!store_registry_off && option_get(OPT_IRC_LINKS_REGISTER))
        shell_register_irc_url();
}
