// The built-in identifier names: which handler answers each, tried in a fixed order per
// first character.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "core/digest.h"
#include "core/encoding.h"
#include "core/uuencode.h"
#include "display/cnick.h"
#include "extensions/binvar.h"
#include "extensions/compress.h"
#include "extensions/fhandles.h"
#include "extensions/finder.h"
#include "extensions/htable.h"
#include "extensions/sdialog.h"
#include "extensions/timers.h"
#include "events/popups.h"
#include "identifiers/builtins.h"
#include "identifiers/eval.h"
#include "identifiers/file_idf.h"
#include "identifiers/regex.h"
#include "identifiers/time_idf.h"
#include "irc/banlist.h"
#include "irc/helpers.h"
#include "media/agent.h"
#include "media/mixer.h"
#include "media/play.h"
#include "extensions/sockets.h"
#include "extensions/textfiles.h"
#include "net/ports.h"
#include "app/toolbarcmd.h"
#include "app/attention.h"

// Maps the text of a built-in identifier to the row that says how it is answered. idf_lookup
// narrows the table to the range for the name's first character, walks it in table order and
// returns the first row that matches. That row leads either to a handler, whose selector lets one
// function serve several names, or, if its engine flag is set, to an answer kept in engine_answers
// and fetched through idf_engine_of. Row position ties the two arrays together, so callers pass
// back pointers into this table, not copies of rows.
static const IdfEntry entries[] = {
    {"`!` alone", IDF_FORM_EXACT, "`!` alone", nullptr, 0, 0},
    {"+(", IDF_FORM_ARGS, "+", idf_plus, 0, 0},
    {"abook(", IDF_FORM_ARGS, "abook", idf_abook, 0, 0},
    {"abs(", IDF_FORM_ARGS, "abs", idf_math, 9, 0},
    {"acos(", IDF_FORM_ARGS, "acos", idf_math, 4, 0},
    {"active", IDF_FORM_EXACT, "active", idf_active, 0, 0},
    {"activecid", IDF_FORM_EXACT, "activecid", idf_active, 1, 0},
    {"activewid", IDF_FORM_EXACT, "activewid", idf_active, 2, 0},
    {"adate", IDF_FORM_EXACT, "adate", idf_date, 1, 0},
    {"address(", IDF_FORM_ARGS, "address", idf_address, 0, 0},
    {"address", IDF_FORM_EXACT, "address", idf_address_bare, 0, 0},
    {"addtok(", IDF_FORM_ARGS, "addtok", idf_addtok, 0, 0},
    {"addtokcs(", IDF_FORM_ARGS, "addtokcs", idf_addtok, 0, 0},
    {"agent(", IDF_FORM_ARGS, "agent", idf_agent, 0, 0},
    {"agentver", IDF_FORM_EXACT, "agent", idf_agent, 1, 0},
    {"agentstat", IDF_FORM_EXACT, "agent", idf_agent, 2, 0},
    {"alias(", IDF_FORM_ARGS, "alias", idf_alias, 0, 0},
    {"and(", IDF_FORM_ARGS, "and", idf_and, 0, 0},
    {"anick", IDF_FORM_EXACT, "anick", nullptr, 0, 1},
    {"ansi2quib(", IDF_FORM_ARGS, "ansi2quib", idf_ansi2quib, 0, 0},
    {"appactive", IDF_FORM_EXACT, "appactive", nullptr, 0, 1},
    {"appstate", IDF_FORM_EXACT, "appstate", nullptr, 0, 1},
    {"asc(", IDF_FORM_ARGS, "asc", idf_asc, 0, 0},
    {"asctime", IDF_FORM_EXACT, "asctime", idf_asctime, 3, 0},
    {"asctime(", IDF_FORM_ARGS, "asctime", idf_asctime, 0, 0},
    {"asin(", IDF_FORM_ARGS, "asin", idf_math, 2, 0},
    {"atan(", IDF_FORM_ARGS, "atan", idf_math, 6, 0},
    {"aop", IDF_FORM_EXACT, "aop", nullptr, 0, 1},
    {"auto", IDF_FORM_EXACT, "auto", nullptr, 0, 1},
    {"aop(", IDF_FORM_ARGS, "aop", idf_control_list, 0, 0},
    {"auto(", IDF_FORM_ARGS, "auto", idf_control_list, 0, 0},
    {"avoice", IDF_FORM_EXACT, "avoice", nullptr, 0, 1},
    {"avoice(", IDF_FORM_ARGS, "avoice", idf_control_list, 1, 0},
    {"away", IDF_FORM_EXACT, "away", nullptr, 0, 1},
    {"awaymsg", IDF_FORM_EXACT, "awaymsg", nullptr, 0, 1},
    {"awaytime", IDF_FORM_EXACT, "awaytime", nullptr, 0, 1},
    {"banlist(", IDF_FORM_ARGS, "banlist", idf_banlist, 0, 0},
    {"base(", IDF_FORM_ARGS, "base", idf_base, 0, 0},
    {"beta", IDF_FORM_EXACT, "beta", nullptr, 0, 1},
    {"bfind(", IDF_FORM_ARGS, "bfind", idf_bfind, 0, 0},
    {"bits", IDF_FORM_EXACT, "bits", nullptr, 0, 1},
    {"bitoff(", IDF_FORM_ARGS, "bitoff", idf_and, 5, 0},
    {"biton(", IDF_FORM_ARGS, "biton", idf_and, 4, 0},
    {"bvar(", IDF_FORM_ARGS, "bvar", idf_bvar, 0, 0},
    {"bytes(", IDF_FORM_ARGS, "bytes", idf_bytes, 0, 0},
    {"calc(", IDF_FORM_ARGS, "calc", idf_calc, 0, 0},
    {"cancel", IDF_FORM_EXACT, "cancel", nullptr, 0, 1},
    {"cb(", IDF_FORM_ARGS, "cb", idf_cb, 0, 0},
    {"cb", IDF_FORM_EXACT, "cb", idf_cb_bare, 0, 0},
    {"ceil(", IDF_FORM_ARGS, "ceil", idf_math, 11, 0},
    {"chan", IDF_FORM_EXACT, "chan", idf_chan_bare, 0, 0},
    {"chanmodes", IDF_FORM_EXACT, "chanmodes", nullptr, 0, 1},
    {"chantypes", IDF_FORM_EXACT, "chantypes", nullptr, 0, 1},
    {"chan(", IDF_FORM_ARGS, "chan", idf_chan, 0, 0},
    {"channel(", IDF_FORM_ARGS, "channel", idf_chan, 0, 0},
    {"chat(", IDF_FORM_ARGS, "chat", idf_chat, 0, 0},
    {"chr(", IDF_FORM_ARGS, "chr", idf_chr, 0, 0},
    {"cid", IDF_FORM_EXACT, "cid", nullptr, 0, 1},
    {"click(", IDF_FORM_ARGS, "click", idf_click, 0, 0},
    {"cmdbox", IDF_FORM_EXACT, "cmdbox", nullptr, 0, 1},
    {"cmdline", IDF_FORM_EXACT, "cmdline", nullptr, 0, 1},
    {"cnick(", IDF_FORM_ARGS, "cnick", idf_cnick, 0, 0},
    {"color(", IDF_FORM_ARGS, "color", idf_color, 0, 0},
    {"colour(", IDF_FORM_ARGS, "colour", idf_color, 0, 0},
    {"comerr", IDF_FORM_EXACT, "comerr", nullptr, 0, 1},
    {"com(", IDF_FORM_ARGS, "com", idf_com, 0, 0},
    {"comcall(", IDF_FORM_ARGS, "comcall", idf_comcall, 0, 0},
    {"comchan(", IDF_FORM_ARGS, "comchan", idf_comchan, 0, 0},
    {"compact", IDF_FORM_EXACT, "compact", nullptr, 0, 1},
    {"compress(", IDF_FORM_ARGS, "compress", idf_compress, 0, 0},
    {"comval(", IDF_FORM_ARGS, "comval", idf_comval, 0, 0},
    {"cos(", IDF_FORM_ARGS, "cos", idf_math, 3, 0},
    {"count(", IDF_FORM_ARGS, "count", idf_count, 0, 0},
    {"countcs(", IDF_FORM_ARGS, "countcs", idf_count, 0, 0},
    {"crc(", IDF_FORM_ARGS, "crc", idf_crc, 0, 0},
    {"creq", IDF_FORM_EXACT, "creq", nullptr, 0, 1},
    {"cr", IDF_FORM_EXACT, "cr", nullptr, 0, 1},
    {"crlf", IDF_FORM_EXACT, "crlf", nullptr, 0, 1},
    {"ctime(", IDF_FORM_ARGS, "ctime", idf_ctime, 0, 0},
    {"ctime", IDF_FORM_EXACT, "ctime", nullptr, 0, 1},
    {"ctimer", IDF_FORM_EXACT, "ctimer", idf_ctimer, 0, 0},
    {"ctrlenter", IDF_FORM_EXACT, "ctrlenter", nullptr, 0, 1},
    {"date(", IDF_FORM_ARGS, "date", idf_asctime, 2, 0},
    {"date", IDF_FORM_EXACT, "date", idf_date, 0, 0},
    {"daylight", IDF_FORM_EXACT, "daylight", nullptr, 0, 1},
    {"day", IDF_FORM_EXACT, "day", idf_day, 0, 0},
    {"dbuw", IDF_FORM_EXACT, "dbuw", nullptr, 0, 1},
    {"dbuh", IDF_FORM_EXACT, "dbuh", nullptr, 0, 1},
    {"dccignore(", IDF_FORM_ARGS, "dccignore", idf_dccignore, 0, 0},
    {"dccignore", IDF_FORM_EXACT, "dccignore", nullptr, 0, 1},
    {"dccport", IDF_FORM_EXACT, "dccport", nullptr, 0, 1},
    {"ddename", IDF_FORM_EXACT, "ddename", nullptr, 0, 1},
    {"dde(", IDF_FORM_ARGS, "dde", idf_dde, 0, 0},
    {"dde", IDF_FORM_EXACT, "dde", nullptr, 0, 1},
    {"debug", IDF_FORM_EXACT, "debug", nullptr, 0, 1},
    {"decode(", IDF_FORM_ARGS, "decode", idf_encode, 1, 0},
    {"decompress(", IDF_FORM_ARGS, "compress", idf_compress, 1, 0},
    {"deltok(", IDF_FORM_ARGS, "deltok", idf_deltok, 0, 0},
    {"dialog(", IDF_FORM_ARGS, "dialog", idf_dialog, 0, 0},
    {"did(", IDF_FORM_ARGS, "did", idf_did, 0, 0},
    {"didwm(", IDF_FORM_ARGS, "didwm", idf_did, 1, 0},
    {"didreg(", IDF_FORM_ARGS, "didreg", idf_did, 3, 0},
    {"didtok(", IDF_FORM_ARGS, "didtok", idf_did, 2, 0},
    {"dir", IDF_FORM_EXACT, "dir", nullptr, 0, 1},
    {"dir=", IDF_FORM_PREFIX, "dir=", nullptr, 0, 1},
    {"disk(", IDF_FORM_ARGS, "disk", idf_disk, 0, 0},
    {"dlevel", IDF_FORM_EXACT, "dlevel", nullptr, 0, 1},
    {"dll(", IDF_FORM_ARGS, "dll", idf_dll, 0, 0},
    {"dllcall(", IDF_FORM_ARGS, "dllcall", idf_dllcall, 0, 0},
    {"dns(", IDF_FORM_ARGS, "dns", idf_dns, 0, 0},
    {"duration(", IDF_FORM_ARGS, "duration", idf_duration, 0, 0},
    {"ebeeps", IDF_FORM_EXACT, "ebeeps", nullptr, 0, 1},
    {"editbox(", IDF_FORM_ARGS, "editbox", idf_editbox, 0, 0},
    {"emailaddr", IDF_FORM_EXACT, "emailaddr", nullptr, 0, 1},
    {"email", IDF_FORM_EXACT, "email", nullptr, 0, 1},
    {"encode(", IDF_FORM_ARGS, "encode", idf_encode, 0, 0},
    {"error", IDF_FORM_EXACT, "error", nullptr, 0, 1},
    {"eval(", IDF_FORM_ARGS, "eval", idf_eval, 0, 0},
    {"evalnext(", IDF_FORM_ARGS, "evalnext", idf_eval, 1, 0},
    {"exists(", IDF_FORM_ARGS, "exists", idf_exists, 2, 0},
    {"false", IDF_FORM_EXACT, "false", nullptr, 0, 1},
    {"feof", IDF_FORM_PREFIX, "feof", idf_fopen, 1, 0},
    {"ferr", IDF_FORM_PREFIX, "ferr", idf_fopen, 2, 0},
    {"fgetc(", IDF_FORM_ARGS, "fgetc", idf_fread, 1, 0},
    {"file(", IDF_FORM_ARGS, "file", idf_file, 0, 0},
    {"file", IDF_FORM_EXACT, "file", nullptr, 0, 1},
    {"file=", IDF_FORM_PREFIX, "file=", nullptr, 0, 1},
    {"filtered", IDF_FORM_EXACT, "filtered", nullptr, 0, 1},
    {"finddir(", IDF_FORM_ARGS, "finddir", idf_finddir, 1, 0},
    {"finddirn", IDF_FORM_EXACT, "finddirn", nullptr, 0, 1},
    {"findfile(", IDF_FORM_ARGS, "findfile", idf_finddir, 0, 0},
    {"findfilen", IDF_FORM_EXACT, "findfilen", nullptr, 0, 1},
    {"findtok(", IDF_FORM_ARGS, "findtok", idf_findtok, 1, 0},
    {"findtokcs(", IDF_FORM_ARGS, "findtokcs", idf_findtok, 1, 0},
    {"fline(", IDF_FORM_ARGS, "fline", idf_fline, 0, 0},
    {"floor(", IDF_FORM_ARGS, "floor", idf_math, 12, 0},
    {"fopen(", IDF_FORM_ARGS, "fopen", idf_fopen, 0, 0},
    {"fread(", IDF_FORM_ARGS, "fread", idf_fread, 0, 0},
    {"fserv(", IDF_FORM_ARGS, "fserv", idf_chat, 1, 0},
    {"fserve(", IDF_FORM_ARGS, "fserve", idf_chat, 1, 0},
    {"fulldate", IDF_FORM_EXACT, "fulldate", idf_date, 2, 0},
    {"fullname", IDF_FORM_EXACT, "fullname", nullptr, 0, 1},
    {"fullscreen", IDF_FORM_EXACT, "fullscreen", nullptr, 0, 1},
    {"get(", IDF_FORM_ARGS, "get", idf_get, 0, 0},
    {"getdir(", IDF_FORM_ARGS, "getdir", idf_getdir, 1, 0},
    {"getdir", IDF_FORM_PREFIX, "getdir", idf_getdir, 0, 0},
    {"getdot(", IDF_FORM_ARGS, "getdot", idf_getdot, 0, 0},
    {"gettok(", IDF_FORM_ARGS, "gettok", idf_gettok, 0, 0},
    {"gmt(", IDF_FORM_ARGS, "gmt", idf_asctime, 4, 0},
    {"gmt", IDF_FORM_EXACT, "gmt", nullptr, 0, 1},
    {"group(", IDF_FORM_ARGS, "group", idf_group, 0, 0},
    {"hash(", IDF_FORM_ARGS, "hash", idf_hash, 0, 0},
    {"hfind(", IDF_FORM_ARGS, "hfind", idf_hfind, 0, 0},
    {"hmatch(", IDF_FORM_ARGS, "hmatch", idf_hfind, 1, 0},
    {"hregex(", IDF_FORM_ARGS, "hregex", idf_hfind, 2, 0},
    {"hget(", IDF_FORM_ARGS, "hget", idf_hget, 0, 0},
    {"height(", IDF_FORM_ARGS, "height", idf_width, 1, 0},
    {"hfile", IDF_FORM_EXACT, "hfile", nullptr, 0, 1},
    {"hfile=", IDF_FORM_PREFIX, "hfile=", nullptr, 0, 1},
    {"highlight(", IDF_FORM_ARGS, "highlight", idf_highlight, 0, 0},
    {"highlight", IDF_FORM_EXACT, "highlight", nullptr, 0, 1},
    {"hnick(", IDF_FORM_ARGS, "hnick", idf_nick, 5, 0},
    {"host", IDF_FORM_EXACT, "host", nullptr, 0, 1},
    {"ial", IDF_FORM_EXACT, "ial", nullptr, 0, 1},
    {"ial(", IDF_FORM_ARGS, "ial", idf_ial, 0, 0},
    {"ialchan(", IDF_FORM_ARGS, "ialchan", idf_ialchan, 0, 0},
    {"ibl(", IDF_FORM_ARGS, "ibl", idf_banlist, 0, 0},
    {"iel(", IDF_FORM_ARGS, "iel", idf_banlist, 1, 0},
    {"iil(", IDF_FORM_ARGS, "iil", idf_banlist, 2, 0},
    {"idle", IDF_FORM_EXACT, "idle", nullptr, 0, 1},
    {"iif(", IDF_FORM_ARGS, "iif", idf_iif, 0, 0},
    {"ifmatch", IDF_FORM_EXACT, "ifmatch", nullptr, 0, 1},
    {"ifmatch2", IDF_FORM_EXACT, "ifmatch2", nullptr, 0, 1},
    {"ignore", IDF_FORM_EXACT, "ignore", nullptr, 0, 1},
    {"ignore(", IDF_FORM_ARGS, "ignore", idf_control_list, 3, 0},
    {"inellipse(", IDF_FORM_ARGS, "inellipse", idf_inellipse, 0, 0},
    {"ini(", IDF_FORM_ARGS, "ini", idf_ini, 0, 0},
    {"initopic(", IDF_FORM_ARGS, "initopic", idf_ini, 0, 0},
    {"inmidi", IDF_FORM_PREFIX, "inmidi", idf_sound, 5, 0},
    {"inmode", IDF_FORM_EXACT, "inmode", nullptr, 0, 1},
    {"inpaste", IDF_FORM_EXACT, "inpaste", nullptr, 0, 1},
    {"inpoly(", IDF_FORM_ARGS, "inpoly", idf_inpoly, 0, 0},
    {"input(", IDF_FORM_ARGS, "input", idf_input_entry, 0, 0},
    {"inrect(", IDF_FORM_ARGS, "inrect", idf_inrect, 0, 0},
    {"inroundrect(", IDF_FORM_ARGS, "inroundrect", idf_inroundrect, 0, 0},
    {"insong", IDF_FORM_PREFIX, "insong", idf_sound, 6, 0},
    {"inmp3", IDF_FORM_PREFIX, "inmp3", idf_sound, 6, 0},
    {"insound(", IDF_FORM_ARGS, "insound", idf_sound, 0, 0},
    {"instok(", IDF_FORM_ARGS, "instok", idf_instok, 0, 0},
    {"int(", IDF_FORM_ARGS, "int", idf_math, 10, 0},
    {"inwave", IDF_FORM_PREFIX, "inwave", idf_sound, 4, 0},
    {"ip", IDF_FORM_EXACT, "ip", nullptr, 0, 1},
    {"isbit(", IDF_FORM_ARGS, "isbit", idf_and, 6, 0},
    {"isalias(", IDF_FORM_ARGS, "isalias", idf_isalias, 0, 0},
    {"isdde(", IDF_FORM_ARGS, "isdde", idf_isdde, 0, 0},
    {"isdir(", IDF_FORM_ARGS, "isdir", idf_exists, 1, 0},
    {"isfile(", IDF_FORM_ARGS, "isfile", idf_exists, 0, 0},
    {"isid", IDF_FORM_EXACT, "isid", nullptr, 0, 1},
    {"islower(", IDF_FORM_ARGS, "islower", idf_islower, 1, 0},
    {"istok(", IDF_FORM_ARGS, "istok", idf_findtok, 0, 0},
    {"istokcs(", IDF_FORM_ARGS, "istokcs", idf_findtok, 0, 0},
    {"isupper(", IDF_FORM_ARGS, "isupper", idf_islower, 0, 0},
    {"isutf(", IDF_FORM_ARGS, "isutf", idf_isutf, 0, 0},
    {"lactive", IDF_FORM_EXACT, "lactive", idf_active, 6, 0},
    {"lactivecid", IDF_FORM_EXACT, "lactivecid", idf_active, 7, 0},
    {"lactivewid", IDF_FORM_EXACT, "lactivewid", idf_active, 8, 0},
    {"leftwin", IDF_FORM_EXACT, "leftwin", idf_active, 3, 0},
    {"leftwincid", IDF_FORM_EXACT, "leftwincid", idf_active, 4, 0},
    {"leftwinwid", IDF_FORM_EXACT, "leftwinwid", idf_active, 5, 0},
    {"left(", IDF_FORM_ARGS, "left", idf_left, 0, 0},
    {"len(", IDF_FORM_ARGS, "len", idf_len, 0, 0},
    {"level(", IDF_FORM_ARGS, "level", idf_level, 0, 0},
    {"lf", IDF_FORM_EXACT, "lf", nullptr, 0, 1},
    {"line(", IDF_FORM_ARGS, "line", idf_line, 0, 0},
    {"lines(", IDF_FORM_ARGS, "lines", idf_lines, 0, 0},
    {"link(", IDF_FORM_ARGS, "link", idf_link, 0, 0},
    {"lock(", IDF_FORM_ARGS, "lock", idf_lock, 0, 0},
    {"locked", IDF_FORM_EXACT, "locked", nullptr, 0, 1},
    {"lof(", IDF_FORM_ARGS, "lof", idf_file, 1, 0},
    {"log(", IDF_FORM_ARGS, "log", idf_math, 7, 0},
    {"logdir", IDF_FORM_PREFIX, "logdir", idf_quibdir, 3, 0},
    {"logstamp", IDF_FORM_EXACT, "logstamp", nullptr, 0, 1},
    {"logstampfmt", IDF_FORM_EXACT, "logstampfmt", nullptr, 0, 1},
    {"longfn(", IDF_FORM_ARGS, "longfn", idf_longfn, 0, 0},
    {"longip(", IDF_FORM_ARGS, "longip", idf_longip, 0, 0},
    {"lower(", IDF_FORM_ARGS, "lower", idf_lower, 0, 0},
    {"ltimer", IDF_FORM_EXACT, "ltimer", idf_ltimer, 0, 0},
    {"maddress(", IDF_FORM_ARGS, "maddress", idf_ulist, 0, 0},
    {"matchtok(", IDF_FORM_ARGS, "matchtok", idf_matchtok, 0, 0},
    {"matchtokcs(", IDF_FORM_ARGS, "matchtokcs", idf_matchtok, 0, 0},
    {"mask(", IDF_FORM_ARGS, "mask", idf_mask, 0, 0},
    {"md5(", IDF_FORM_ARGS, "md5", idf_md5, 0, 0},
    {"me", IDF_FORM_EXACT, "me", nullptr, 0, 1},
    {"menu", IDF_FORM_EXACT, "menu", nullptr, 0, 1},
    {"menubar", IDF_FORM_EXACT, "menubar", nullptr, 0, 1},
    {"menutype", IDF_FORM_EXACT, "menutype", nullptr, 0, 1},
    {"menucontext", IDF_FORM_EXACT, "menucontext", nullptr, 0, 1},
    {"mid(", IDF_FORM_ARGS, "mid", idf_mid, 0, 0},
    {"mididir", IDF_FORM_PREFIX, "mididir", idf_sound, 2, 0},
    {"quibdir", IDF_FORM_PREFIX, "quibdir", idf_quibdir, 0, 0},
    {"quibexe", IDF_FORM_PREFIX, "quibexe", idf_quibdir, 1, 0},
    {"quibini", IDF_FORM_PREFIX, "quibini", idf_quibdir, 2, 0},
    {"mklogfn(", IDF_FORM_ARGS, "mklogfn", idf_mklogfn, 0, 0},
    {"mknickfn(", IDF_FORM_ARGS, "mknickfn", idf_mklogfn, 1, 0},
    {"mkfn(", IDF_FORM_ARGS, "mkfn", idf_mklogfn, 2, 0},
    {"mnick", IDF_FORM_EXACT, "mnick", nullptr, 0, 1},
    {"modespl", IDF_FORM_EXACT, "modespl", nullptr, 0, 1},
    {"mode(", IDF_FORM_ARGS, "mode", idf_mode, 0, 0},
    {"mouse.", IDF_FORM_PREFIX, "mouse", idf_mouse, 0, 0},
    {"mp3(", IDF_FORM_ARGS, "mp3", idf_sound, 0, 0},
    {"mp3dir", IDF_FORM_PREFIX, "mp3dir", idf_sound, 3, 0},
    {"msfile(", IDF_FORM_ARGS, "msfile", idf_filedialog, 2, 0},
    {"network", IDF_FORM_EXACT, "network", nullptr, 0, 1},
    {"nick", IDF_FORM_EXACT, "nick", nullptr, 0, 1},
    {"nickmode", IDF_FORM_EXACT, "nickmode", nullptr, 0, 1},
    {"nick(", IDF_FORM_ARGS, "nick", idf_nick, 0, 0},
    {"no", IDF_FORM_EXACT, "no", nullptr, 0, 1},
    {"noqt(", IDF_FORM_ARGS, "noqt", idf_qt, 1, 0},
    {"nofile(", IDF_FORM_ARGS, "nofile", idf_nofile, 0, 0},
    {"not(", IDF_FORM_ARGS, "not", idf_and, 3, 0},
    {"notags(", IDF_FORM_ARGS, "notags", idf_notags, 0, 0},
    {"nhnick(", IDF_FORM_ARGS, "nhnick", idf_nick, 6, 0},
    {"nopath(", IDF_FORM_ARGS, "nopath", idf_nopath, 0, 0},
    {"nopnick(", IDF_FORM_ARGS, "nopnick", idf_nick, 2, 0},
    {"notify(", IDF_FORM_ARGS, "notify", idf_notify, 0, 0},
    {"null", IDF_FORM_EXACT, "null", nullptr, 0, 1},
    {"numtok(", IDF_FORM_ARGS, "numtok", idf_numtok, 0, 0},
    {"nvnick(", IDF_FORM_ARGS, "nvnick", idf_nick, 4, 0},
    {"ok", IDF_FORM_EXACT, "ok", nullptr, 0, 1},
    {"online", IDF_FORM_EXACT, "online", nullptr, 0, 1},
    {"onpoly(", IDF_FORM_ARGS, "onpoly", idf_onpoly, 0, 0},
    {"opnick(", IDF_FORM_ARGS, "opnick", idf_nick, 1, 0},
    {"or(", IDF_FORM_ARGS, "or", idf_and, 1, 0},
    {"ord(", IDF_FORM_ARGS, "ord", idf_ord, 0, 0},
    {"os", IDF_FORM_EXACT, "os", nullptr, 0, 1},
    {"passivedcc", IDF_FORM_EXACT, "passivedcc", nullptr, 0, 1},
    {"pi", IDF_FORM_EXACT, "pi", nullptr, 0, 1},
    {"pic(", IDF_FORM_ARGS, "pic", idf_pic, 0, 0},
    {"play(", IDF_FORM_ARGS, "play", idf_play, 0, 0},
    {"pnick", IDF_FORM_EXACT, "pnick", nullptr, 0, 1},
    {"pos(", IDF_FORM_ARGS, "pos", idf_pos, 0, 0},
    {"poscs(", IDF_FORM_ARGS, "poscs", idf_pos, 0, 0},
    {"port", IDF_FORM_EXACT, "port", nullptr, 0, 1},
    {"portable", IDF_FORM_EXACT, "portable", nullptr, 0, 1},
    {"portfree(", IDF_FORM_ARGS, "portfree", idf_portfree, 0, 0},
    {"prefix", IDF_FORM_EXACT, "prefix", nullptr, 0, 1},
    {"prop", IDF_FORM_EXACT, "prop", nullptr, 0, 1},
    {"protect", IDF_FORM_EXACT, "protect", nullptr, 0, 1},
    {"protect(", IDF_FORM_ARGS, "protect", idf_control_list, 2, 0},
    {"puttok(", IDF_FORM_ARGS, "puttok", idf_puttok, 0, 0},
    {"qt(", IDF_FORM_ARGS, "qt", idf_qt, 0, 0},
    {"query(", IDF_FORM_ARGS, "query", idf_query, 0, 0},
    {"rawmsg", IDF_FORM_EXACT, "rawmsg", nullptr, 0, 1},
    {"r(", IDF_FORM_ARGS, "r", idf_rand, 0, 0},
    {"rand(", IDF_FORM_ARGS, "rand", idf_rand, 0, 0},
    {"read(", IDF_FORM_ARGS, "read", idf_read, 0, 0},
    {"read", IDF_FORM_EXACT, "read", idf_read_oldform, 0, 0},
    {"readini(", IDF_FORM_ARGS, "readini", idf_readini, 0, 0},
    {"readini", IDF_FORM_EXACT, "readini", idf_readini_oldform, 0, 0},
    {"readn", IDF_FORM_EXACT, "readn", nullptr, 0, 1},
    {"regex(", IDF_FORM_ARGS, "regex", idf_regex, 0, 0},
    {"regml(", IDF_FORM_ARGS, "regml", idf_regml, 0, 0},
    {"regsub(", IDF_FORM_ARGS, "regsub", idf_regsub, 0, 0},
    {"regsubex(", IDF_FORM_ARGS, "regsubex", idf_regsubex, 0, 0},
    {"remote", IDF_FORM_EXACT, "remote", nullptr, 0, 1},
    {"remove(", IDF_FORM_ARGS, "remove", idf_remove, 0, 0},
    {"removecs(", IDF_FORM_ARGS, "removecs", idf_remove, 0, 0},
    {"remtok(", IDF_FORM_ARGS, "remtok", idf_remtok, 0, 0},
    {"remtokcs(", IDF_FORM_ARGS, "remtokcs", idf_remtok, 0, 0},
    {"replace(", IDF_FORM_ARGS, "replace", idf_replace, 0, 0},
    {"replacecs(", IDF_FORM_ARGS, "replacecs", idf_replace, 0, 0},
    {"replacex(", IDF_FORM_ARGS, "replacex", idf_replace, 1, 0},
    {"replacexcs(", IDF_FORM_ARGS, "replacexcs", idf_replace, 1, 0},
    {"reptok(", IDF_FORM_ARGS, "reptok", idf_reptok, 0, 0},
    {"reptokcs(", IDF_FORM_ARGS, "reptokcs", idf_reptok, 0, 0},
    {"result", IDF_FORM_EXACT, "result", nullptr, 0, 1},
    {"rgb(", IDF_FORM_ARGS, "rgb", idf_rgb, 0, 0},
    {"right(", IDF_FORM_ARGS, "right", idf_right, 0, 0},
    {"rnick(", IDF_FORM_ARGS, "rnick", idf_nick, 7, 0},
    {"round(", IDF_FORM_ARGS, "round", idf_round, 0, 0},
    {"scid(", IDF_FORM_ARGS, "scon", idf_scon_scid, 1, 0},
    {"scon(", IDF_FORM_ARGS, "scon", idf_scon_scid, 0, 0},
    {"script(", IDF_FORM_ARGS, "script", idf_script, 0, 0},
    {"script", IDF_FORM_PREFIX, "script", idf_script_noargs, 0, 0},
    {"sdir", IDF_FORM_EXACT, "sdir", nullptr, 0, 1},
    {"sdir=", IDF_FORM_PREFIX, "sdir=", nullptr, 0, 1},
    {"sha1(", IDF_FORM_ARGS, "sha1", idf_sha1, 0, 0},
    {"send(", IDF_FORM_ARGS, "send", idf_send, 0, 0},
    {"server", IDF_FORM_EXACT, "server", nullptr, 0, 1},
    {"serverip", IDF_FORM_EXACT, "serverip", nullptr, 0, 1},
    {"server(", IDF_FORM_ARGS, "server", idf_server, 0, 0},
    {"sdir(", IDF_FORM_ARGS, "sdir", idf_filedialog, 1, 0},
    {"sfile(", IDF_FORM_ARGS, "sfile", idf_filedialog, 0, 0},
    {"shortfn(", IDF_FORM_ARGS, "shortfn", idf_longfn, 1, 0},
    {"show", IDF_FORM_EXACT, "show", nullptr, 0, 1},
    {"sin(", IDF_FORM_ARGS, "sin", idf_math, 1, 0},
    {"sline(", IDF_FORM_ARGS, "sline", idf_sline, 0, 0},
    {"snick(", IDF_FORM_ARGS, "snick", idf_snick, 0, 0},
    {"snicks", IDF_FORM_PREFIX, "snicks", idf_snicks, 0, 0},
    {"snotify", IDF_FORM_EXACT, "snotify", idf_snotify, 0, 0},
    {"sock(", IDF_FORM_ARGS, "sock", idf_sock, 0, 0},
    {"sorttok(", IDF_FORM_ARGS, "sorttok", idf_sorttok, 0, 0},
    {"sorttokcs(", IDF_FORM_ARGS, "sorttokcs", idf_sorttok, 0, 0},
    {"sound(", IDF_FORM_ARGS, "sound", idf_sound, 0, 0},
    {"sqrt(", IDF_FORM_ARGS, "sqrt", idf_math, 8, 0},
    {"sreq", IDF_FORM_EXACT, "sreq", nullptr, 0, 1},
    {"ssl", IDF_FORM_EXACT, "ssl", nullptr, 0, 1},
    {"sslready", IDF_FORM_EXACT, "sslready", nullptr, 0, 1},
    {"status", IDF_FORM_EXACT, "status", nullptr, 0, 1},
    {"str(", IDF_FORM_ARGS, "str", idf_str, 0, 0},
    {"strip(", IDF_FORM_ARGS, "strip", idf_strip, 0, 0},
    {"stripped", IDF_FORM_EXACT, "stripped", nullptr, 0, 1},
    {"style(", IDF_FORM_ARGS, "style", idf_style, 0, 0},
    {"submenu(", IDF_FORM_ARGS, "submenu", idf_submenu, 0, 0},
    {"switchbar", IDF_FORM_EXACT, "switchbar", nullptr, 0, 1},
    {"tan(", IDF_FORM_ARGS, "tan", idf_math, 5, 0},
    {"ticks", IDF_FORM_EXACT, "ticks", nullptr, 0, 1},
    {"time", IDF_FORM_EXACT, "time", nullptr, 0, 1},
    {"timeout", IDF_FORM_EXACT, "timeout", nullptr, 0, 1},
    {"time(", IDF_FORM_ARGS, "time", idf_asctime, 1, 0},
    {"timer(", IDF_FORM_ARGS, "timer", idf_timer, 0, 0},
    {"timestamp", IDF_FORM_EXACT, "timestamp", nullptr, 0, 1},
    {"timestampfmt", IDF_FORM_EXACT, "timestampfmt", nullptr, 0, 1},
    {"timezone", IDF_FORM_EXACT, "timezone", nullptr, 0, 1},
    {"tips", IDF_FORM_EXACT, "tips", nullptr, 0, 1},
    {"titlebar", IDF_FORM_EXACT, "titlebar", nullptr, 0, 1},
    {"token(", IDF_FORM_ARGS, "token", idf_gettok, 0, 0},
    {"toolbar", IDF_FORM_EXACT, "toolbar", nullptr, 0, 1},
    {"toolbar(", IDF_FORM_ARGS, "toolbar", idf_toolbar, 0, 0},
    {"tip(", IDF_FORM_ARGS, "tip", idf_tip, 0, 0},
    {"treebar", IDF_FORM_EXACT, "treebar", nullptr, 0, 1},
    {"true", IDF_FORM_EXACT, "true", nullptr, 0, 1},
    {"trust(", IDF_FORM_ARGS, "trust", idf_trust, 0, 0},
    {"ulist(", IDF_FORM_ARGS, "ulist", idf_ulist, 0, 0},
    {"upper(", IDF_FORM_ARGS, "upper", idf_upper, 0, 0},
    {"uptime", IDF_FORM_EXACT, "uptime", idf_uptime, 0, 0},
    {"uptime(", IDF_FORM_ARGS, "uptime", idf_uptime, 1, 0},
    {"url(", IDF_FORM_ARGS, "url", idf_url, 0, 0},
    {"url", IDF_FORM_EXACT, "url", idf_url_bare, 0, 0},
    {"usermode", IDF_FORM_EXACT, "usermode", nullptr, 0, 1},
    {"utfencode(", IDF_FORM_ARGS, "utfencode", idf_utfencode, 0, 0},
    {"utfdecode(", IDF_FORM_ARGS, "utfdecode", idf_utfdecode, 0, 0},
    {"v1", IDF_FORM_EXACT, "v1", nullptr, 0, 1},
    {"v2", IDF_FORM_EXACT, "v2", nullptr, 0, 1},
    {"var(", IDF_FORM_ARGS, "var", idf_var_entry, 0, 0},
    {"vcmd(", IDF_FORM_ARGS, "vcmd", idf_vcmd, 0, 0},
    {"vcmdver", IDF_FORM_EXACT, "vcmd", idf_vcmd, 1, 0},
    {"vcmdstat", IDF_FORM_EXACT, "vcmd", idf_vcmd, 2, 0},
    {"version", IDF_FORM_EXACT, "version", nullptr, 0, 1},
    {"vnick(", IDF_FORM_ARGS, "vnick", idf_nick, 3, 0},
    {"vol(", IDF_FORM_ARGS, "vol", idf_vol, 0, 0},
    {"wavedir", IDF_FORM_PREFIX, "wavedir", idf_sound, 1, 0},
    {"wid", IDF_FORM_EXACT, "wid", nullptr, 0, 1},
    {"width(", IDF_FORM_ARGS, "width", idf_width, 0, 0},
    {"wildtok(", IDF_FORM_ARGS, "wildtok", idf_matchtok, 1, 0},
    {"wildtokcs(", IDF_FORM_ARGS, "wildtokcs", idf_matchtok, 1, 0},
    {"window(", IDF_FORM_ARGS, "window", idf_window, 0, 0},
    {"wrap(", IDF_FORM_ARGS, "wrap", idf_wrap, 0, 0},
    {"xor(", IDF_FORM_ARGS, "xor", idf_and, 2, 0},
    {"yes", IDF_FORM_EXACT, "yes", nullptr, 0, 1},
};

// Folds upper and lower case into one index, so "EVAL(" and "eval(" reach the same rows. The
// ranges are filled and read through this one function, which keeps both sides in step. Characters
// without case, such as the '+' of "+(", stand for themselves.
static int group_of(char c)
{
    // The cast matters for bytes above 127. Where char is signed they would be negative, which is
    // outside what tolower accepts, and could index start and end ahead of their first element.
    // With the cast the result can be used directly as an index into the 256 places of both
    // arrays.
    return tolower((unsigned char)c);
}

// Runs parallel to entries: element i belongs to row i, and the size is taken from the table, so
// adding a row enlarges both. Static storage starts out null, and idf_lookup fills only the
// elements whose row has the engine flag. The rows ahead of "anick", the first flagged one,
// therefore stay null. The table itself is const, so answers found at run time need this place of
// their own.
static IdfEngineAnswer engine_answers[sizeof entries / sizeof entries[0]];

// Finds the row for a name, ignoring case, and returns a pointer into the table or null. The rows
// hold no leading '$', so the name must come without it; "$iif(" would land in a group that has no
// rows. Rows of the argument form include the bracket, so the name must carry its text from "("
// onwards: "iif(a,b)" is found, a bare "iif" is not. The first call also builds the ranges and
// binds the engine answers.
const IdfEntry *idf_lookup(const char *name)
{
    // start[g] is the first row of group g and end[g] is one past its last, so a scan stops before
    // end[g]. All three keep their values between calls, and ready begins at zero, which makes the
    // first call do the filling.
    static int start[256], end[256], ready;
    // The filling comes before the name is examined, so a call with a null name still does all of
    // it, and idf_engine_of depends on that. With the null test placed first, answers would stay
    // null until some lookup with a real name had taken place.
    if (!ready) {
        // Each row the evaluator answers carries its answer from here on.
        for (size_t i = 0; i < sizeof entries / sizeof entries[0]; i++)
            if (entries[i].engine)
                engine_answers[i] = idf_engine_find(entries[i].name);
        // Minus one marks a character that has no rows. Zero would not serve, because row 0 exists
        // and an unused character would then seem to have its group begin there.
        for (int i = 0; i < 256; i++)
            start[i] = end[i] = -1;
        int n = (int)(sizeof entries / sizeof entries[0]);
        for (int i = 0; i < n; i++) {
            // The row's own first character decides its group. "+(" is row 1 and the sole row of
            // its group, so start becomes 1 and end becomes 2 for '+'.
            int g = group_of(entries[i].name[0]);
            // Just the first row of a group sets its start. Later rows find a value of 0 or more
            // and leave it alone.
            if (start[g] < 0)
                start[g] = i;
            // Each further row of the group moves the end on, so the range spans everything from
            // the group's first row to its last. Groups need not be contiguous: "quibdir",
            // "quibexe" and "quibini" stand among the m rows, so the q range begins there and runs
            // through the remaining m rows and those for n, o and p up to "query(". The rows of
            // other letters inside it cost a comparison each but cannot match, since the
            // comparison covers the first character too.
            end[g] = i + 1;
        }
        // Set last, when answers and ranges are both complete. From then on the block is skipped,
        // so idf_engine_find is asked once for each flagged row and later changes in what it would
        // say are not picked up.
        ready = 1;
    }
    // Null has to be turned away here, before name[0] is read below. This is also where the
    // filling call from idf_engine_of ends, without a scan.
    if (!name || !*name)
        return nullptr;
    int g = group_of(name[0]);
    // No row begins with j, k or z, so such names miss without a scan, as does any other character
    // whose start is still -1, a digit for instance. A row added under one of these three letters
    // would stay unreachable until that letter is taken out of this test.
    if (g == 'j' || g == 'k' || g == 'z' || start[g] < 0)
        return nullptr;
    // The first match wins, so the order of rows is part of the behaviour. "script(" stands ahead
    // of the prefix row "script", and "getdir(" ahead of the prefix row "getdir". The other way
    // round, the prefix row would also take the bracketed text, and the wrong handler or selector
    // would answer it.
    for (int i = start[g]; i < end[g]; i++) {
        // Bound as a reference because its address is what gets returned. The address of a local
        // copy would be dead after the return and would give idf_engine_of no row position.
        const IdfEntry &e = entries[i];
        // In argument rows the length includes the bracket. "eval(" has 5 characters, so
        // "evalnext(x)" fails on the fifth, 'n' against '(', and the scan goes on to "evalnext(",
        // which has the same handler with selector 1.
        size_t n = strlen(e.name);
        // The forms differ in how much of the name has to agree. There is no default case, so a
        // row with a form other than these three would be passed over.
        switch (e.form) {
        case IDF_FORM_EXACT:
            // The whole text must agree apart from case, so the row "chan" takes neither
            // "chan(#x)" nor "chanmodes". That is why a bare row may stand ahead of its argument
            // row, as "asctime" does, or behind it, as "address" does, with the same outcome.
            if (strcasecmp(name, e.name) == 0)
                return &e;
            // Leaves the switch, not the loop, so the next row is tried.
            break;
        case IDF_FORM_ARGS:
        case IDF_FORM_PREFIX:
            // Compares the first n characters and ignores what follows: "left(abc,2)" matches the
            // row "left(" on its 5 characters. A prefix row has no bracket to stop it, so "feof"
            // takes "feof(x)" but also any longer word that begins the same way. A new name that
            // starts with the text of a prefix row therefore has to be placed ahead of that row. A
            // name shorter than the row fails, because its terminator differs from the row's next
            // character.
            if (strncasecmp(name, e.name, n) == 0)
                return &e;
            break;
        }
    }
    // Reached when the group has rows but none fits, as with "evaluate". The caller gets the same
    // null as for an empty name or an unused first character.
    return nullptr;
}

// Turns a row pointer from idf_lookup or idf_table_entry into the answer kept for that row. Null
// is not an error by itself: it comes back for a pointer outside the table and also for a row
// without the engine flag, such as "eval(", which is served by its handler.
IdfEngineAnswer idf_engine_of(const IdfEntry *entry)
{
    // The test is on the address, so a copied IdfEntry is refused even when its contents equal a
    // row. It must come before the subtraction, which is defined only within one array and could
    // otherwise give an index outside engine_answers. The position just past the last row is
    // refused as well.
    if (entry < entries || entry >= entries + sizeof entries / sizeof entries[0])
        return nullptr;
    // Needed because an entry may come from idf_table_entry, which fills nothing; without this
    // call its answer could still be null.
    idf_lookup(nullptr);  // binds the rows on first use
    // The difference of the pointers counts rows, not bytes: for the "anick" row it is 18, the
    // index under which the filling loop stored that row's answer.
    return engine_answers[entry - entries];
}

// Gives the bound for walking the table through idf_table_entry, with valid indexes from 0 to one
// less than this. It counts rows, not distinct identifiers: "chan" and "chan(" are two, and row 0,
// which has neither a handler nor the engine flag, is included.
int idf_table_size()
{
    // Worked out from the array itself, so adding or removing a row leaves no separate count to
    // update.
    return (int)(sizeof entries / sizeof entries[0]);
}

// Gives access to the rows by position, in the order in which idf_lookup tries them within a
// range. The pointer refers to static storage, stays valid for the whole run and may be handed to
// idf_engine_of. Code that walks the table must expect rows whose handler is null: those with the
// engine flag, and row 0.
const IdfEntry *idf_table_entry(int index)
{
    // A negative index and the size itself both give null, so a walk from 0 may also simply run
    // until null comes back.
    return index >= 0 && index < idf_table_size() ? &entries[index] : nullptr;
}
