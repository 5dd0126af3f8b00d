// Script-state identifiers: the loaded alias files and aliases, the groups of the remote
// scripts, the sound folders and devices, and DDE requests.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/settings.h"
#include "core/text.h"
#include "events/scripts.h"
#include "extensions/services.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "identifiers/winquery.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/records.h"
#include "script/services.h"

namespace {

// The body of a definition line: what follows the alias's name (after an "alias" word and
// its switches in remote scripts), leading blanks skipped.
const char *state_alias_body(const char *line, const char *name)
{
    const char *p = line;
    // Up to four words are tried as the name: in "alias -l hi echo x" the third word matches "hi"
    // and "echo x" is returned. A name found in none of them gives an empty body.
    for (int words = 0; words < 4; words++) {
        while (*p == ' ')
            p++;
        size_t n = strcspn(p, " ");
        if (!n)
            break;
        // Lengths are compared first, so a word that merely begins with the name, or is the start
        // of it, does not match.
        int is_name = n == strlen(name) && strncasecmp(p, name, n) == 0;
        p += n;
        if (is_name) {
            while (*p == ' ')
                p++;
            return p;
        }
    }
    return "";
}

}  // namespace

// An integer picks the Nth alias file in list order, and any other text goes to alias_find_file as
// a name. With three files loaded, 2 answers the second path, 0 answers 3 and 4 answers an empty
// text.
int idf_alias(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    if (num_is_integer(arg)) {
        long long n = idf_read_int(arg), count = 0;
        if (n > 9998)
            n = 9998;
        // The count starts at 1 before the comparison, so zero or a negative N matches nothing and
        // the loop ends holding the total.
        for (ScriptFile *f = alias_files; f; f = f->next)
            if (++count == n)
                return idf_answer(call, f->path);
        return n <= 0 ? idf_answer_number(call, count) : idf_answer(call, "");
    }
    ScriptFile *f = alias_find_file(arg);
    return idf_answer(call, f ? f->path : "");
}

// Without a property the answer is whether a definition was found; "fname" and "alias" tell more
// about that same line, and an unknown property answers an empty text.
int idf_isalias(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    char name[BUF_LINE];
    // The lookup also gets the name buffer, which is read further down only when a definition was
    // found. An empty argument skips the lookup.
    TextLine *def = *arg ? alias_find(arg, name, call->file) : nullptr;
    const char *p = idf_property(call);
    if (!strcasecmp(p, "fname")) {
        // The owner is checked with scriptfile_is_valid before its path is read, so a line without
        // a valid file answers an empty text.
        ScriptFile *f = def ? line_owner(def) : nullptr;
        return idf_answer(call, f && scriptfile_is_valid(f) ? f->path : "");
    }
    if (!strcasecmp(p, "alias"))
        return idf_answer(call, def && def->text ? state_alias_body(def->text, name) : "");
    if (*p)
        return idf_answer(call, "");
    return idf_answer_bool(call, def != nullptr);
}

// Finds a group line by number or by name across the remote files, then answers what the property
// asks. The numbering runs on from one file to the next: if the first file has two groups, number
// 3 is the first group of the following one.
int idf_group(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    // The first character alone decides between number and name, unlike idf_alias, which tests the
    // whole argument.
    int by_number = isdigit((unsigned char)arg[0]) != 0;
    long long n = by_number ? idf_read_int(arg) : 0, count = 0;
    if (n > 9998)
        n = 9998;
    TextLine *found = nullptr;
    ScriptFile *file = nullptr;
    // The break below leaves just the inner loop; testing found here stops the walk over the files
    // too, so file stays the owner of the found line.
    for (ScriptFile *f = remote_files; f && !found; f = f->next) {
        if (f->kind != 2)
            continue;
        for (TextLine *l = f->lines; l; l = l->next) {
            // Both states count, so switching a group on or off does not shift the numbers of the
            // groups after it.
            if (rline_kind(l) != RKIND_GROUP_ON && rline_kind(l) != RKIND_GROUP_OFF)
                continue;
            count++;
            const char *t = l->text ? l->text : "";
            while (*t == ' ')
                t++;
            size_t word = strcspn(t, " ");
            // A name must equal the line's whole first word, ignoring case: "#foo" does not find
            // "#foobar".
            if (by_number ? count == n : word == strlen(arg) && strncasecmp(t, arg, word) == 0) {
                found = l;
                file = f;
                break;
            }
        }
    }
    // With N at zero or below no line could match, so every group was counted and the total is the
    // answer.
    if (by_number && n <= 0)
        return idf_answer_number(call, count);
    if (!found)
        return idf_answer(call, "");
    const char *status = rline_kind(found) == RKIND_GROUP_ON ? "on" : "off";
    char name[BUF_LINE];
    const char *t = found->text;
    while (*t == ' ')
        t++;
    buf_copy(name, BUF_LINE, t);
    // The line may carry more text after the group's name; cutting at the first blank leaves the
    // name alone.
    name[strcspn(name, " ")] = 0;
    const char *p = idf_property(call);
    if (!strcasecmp(p, "status"))
        return idf_answer(call, status);
    if (!strcasecmp(p, "name"))
        return idf_answer(call, name);
    if (!strcasecmp(p, "fname"))
        return idf_answer(call, file->path);
    if (*p)
        return idf_answer(call, "");
    // Without a property the caller gets the part it did not supply: "#name" answers on or off, a
    // number answers the name.
    return idf_answer(call, arg[0] == '#' ? status : name);
}

namespace {

// A sound kind's folder, device alias and playing tag.
struct StateSound {
    const char *folder;
    const char *alias;
    int tag;
};

// Kinds 3, 4 and 5 differ in folder but share one device alias and tag, so their device queries
// give the same answers. Any kind not listed, including 1, falls back to the wave entry.
StateSound state_sound_of_kind(int kind)
{
    switch (kind) {
    case 2: return {settings_dir_midis, "quibmidi", 7};
    case 3: return {settings_dir_mp3s, "quibsong", 8};
    case 4: return {settings_dir_wmas, "quibsong", 8};
    case 5: return {settings_dir_oggs, "quibsong", 8};
    }
    return {settings_dir_waves, "quibwave", 6};
}

// What a sound device tells: open or not, the playing file, its place and length, paused.
int state_device(IdfCall *call, const StateSound &s, const char *p)
{
    char *v = call->value;
    if (!*p)
        return idf_answer_bool(call, idfq_sound_device_open(s.alias));
    if (!strcasecmp(p, "fname")) {
        // The buffer is emptied first, so a lookup that writes nothing gives an empty answer
        // instead of leftover text.
        v[0] = 0;
        sound_queue_find(s.tag, v);
        return idf_done(call);
    }
    if (!strcasecmp(p, "pos") || !strcasecmp(p, "length")) {
        // The script's "pos" becomes the device's word "position", while "length" is passed under
        // its own name.
        idfq_sound_device_status(s.alias, !strcasecmp(p, "pos") ? "position" : "length", v);
        return idf_done(call);
    }
    if (!strcasecmp(p, "pause"))
        return idf_answer_bool(call, sound_queue_is_paused(s.tag));
    return idf_answer(call, "");
}

// The text written right after a name in the token ("$mididirx" -> "x", "$inmidi.pos" ->
// ".pos").
const char *state_after_name(IdfCall *call, const char *name)
{
    const char *text = call->ident->text ? call->ident->text : "";
    size_t n = strlen(name);
    // The first occurrence anywhere in the token counts, ignoring case, so a leading "$" needs no
    // special handling.
    for (const char *p = text; *p; p++)
        if (strncasecmp(p, name, n) == 0)
            return p + n;
    return "";
}

}  // namespace

// $sound, $mp3 and $insound (selector 0), $wavedir (1), $mididir (2), $mp3dir (3), $inwave
// (4), $inmidi (5), $insong and $inmp3 (6).
int idf_sound(IdfCall *call)
{
    // The selector splits three uses: 1 to 3 build a path from the token's own text, 4 to 6 query
    // a device, and the rest reads arguments. The first two return before idf_args_ready, since
    // they take no arguments.
    int sel = call->selector;
    if (sel >= 1 && sel <= 3) {
        static const char *const names[] = {"wavedir", "mididir", "mp3dir"};
        static const int kinds[] = {1, 2, 3};
        char out[BUF_LINE];
        buf_copy(out, BUF_LINE, state_sound_of_kind(kinds[sel - 1]).folder);
        buf_append(out, BUF_LINE, state_after_name(call, names[sel - 1]));
        return idf_answer(call, out);
    }
    if (sel >= 4 && sel <= 6) {
        // Selector 6 serves two names, so the one really written has to be searched for; with the
        // wrong one state_after_name would find nothing and the property would be lost.
        const char *const names[] = {"inwave", "inmidi", idf_name_has(call, "inmp3") ? "inmp3" : "insong"};
        static const int kinds[] = {1, 2, 3};
        const char *after = state_after_name(call, names[sel - 4]);
        // Text after the name counts as a property only behind a dot; otherwise the empty property
        // makes state_device answer whether the device is open.
        return state_device(call, state_sound_of_kind(kinds[sel - 4]), *after == '.' ? after + 1 : "");
    }
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    int device = idf_name_has(call, "insound");
    char name[BUF_PATH], full[BUF_PATH];
    buf_copy(name, BUF_PATH, idf_arg_text(call, 0));
    text_unquote(name);
    if (!name[0])
        return idf_answer(call, "");
    // A dot marks a file name; without one the argument names a sound type.
    int is_file = strchr(name, '.') != nullptr;
    int kind;
    if (is_file) {
        if (!path_full_file(name, full)) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        if (file_is_device(full))
            return idf_answer(call, "");
        kind = sound_file_kind(full);
    } else {
        char ext[8];
        // At most three letters are taken, so "wave" becomes ".wav" and "mp3" becomes ".mp3",
        // which sound_file_kind gets like a file name.
        snprintf(ext, sizeof ext, ".%.3s", name);
        kind = sound_file_kind(ext);
    }
    StateSound s = state_sound_of_kind(kind);
    const char *p = idf_property(call);
    if (device)
        return state_device(call, s, p);
    if (!*p)
        return idf_answer(call, s.folder);
    if (!is_file || kind != 3)
        return idf_answer(call, "");
    // A tag is read from the file as given, else from the MP3 folder.
    char path[BUF_PATH], property[BUF_NAME];
    if (file_exists(full, FILE_EXISTS_FILE))
        buf_copy(path, BUF_PATH, full);
    else
        snprintf(path, sizeof path, "%s%s", settings_dir_mp3s, idf_arg_text(call, 0));
    // The tag reader is given the property with its dot, so "title" is passed as ".title".
    snprintf(property, sizeof property, ".%s", p);
    const char *tag = idf_arg_count(call) == 2 ? idf_arg_text(call, 1) : "";
    mp3_get_property(path, property, call->work1, tag);
    return idf_answer(call, call->work1);
}

int idf_dde(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 4, &answer))
        return answer;
    int args = idf_arg_count(call);
    long long seconds = args >= 4 ? idf_read_int(idf_arg_text(call, 3)) : 1;
    // The wait is held between 1 and 30 seconds: 0 becomes 1 and 45 becomes 30. Without a fourth
    // argument it is 1.
    seconds = seconds < 1 ? 1 : seconds > 30 ? 30 : seconds;
    char service[BUF_LINE], topic[BUF_LINE], item[BUF_LINE];
    buf_copy(service, BUF_LINE, idf_arg_text(call, 0));
    buf_copy(topic, BUF_LINE, idf_arg_text(call, 1));
    // A missing item is sent as two quote characters, not as a text of length zero.
    buf_copy(item, BUF_LINE, args >= 3 ? idf_arg_text(call, 2) : "\"\"");
    // The connection's reading waits while the request does; messages and scripts run meanwhile,
    // so the connection is found again before the flag is cleared.
    ServerConnection *conn = conn_is_valid(call->conn) ? call->conn : nullptr;
    // The id is kept because another connection could later occupy the same address; pointer and
    // id must both still fit before the flag is cleared.
    int conn_id = conn ? conn->id : 0;
    if (conn)
        conn->in_dde_call = 1;
    char reply[BUF_LINE];
    reply[0] = 0;
    // The timeout is passed in milliseconds, so 5 seconds become 5000.
    dde_client_transaction(service, topic, item, reply, 3, (int)seconds * 1000);
    // Validity is tested before the id, since the connection may be gone by now and its fields
    // must not be read then.
    if (conn && conn_is_valid(conn) && conn->id == conn_id)
        conn->in_dde_call = 0;
    reply[BUF_LINE_CAP] = 0;
    return idf_answer(call, reply);
}

int idf_isdde(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *service = idf_arg_text(call, 0);
    // An empty service name answers false without asking; the null topic means just the service is
    // given.
    return idf_answer_bool(call, *service && dde_service_answers(service, nullptr));
}
