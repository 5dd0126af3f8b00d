// The speech-character commands (/gload ... /gqreq) and $agent, $agentver, $agentstat.
// The server's call-backs can arrive during any call that reaches it; they free no character
// there (its popup's Unload waits for the frame), but a command still looks its character up
// again by name after such a call rather than trust an old pointer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "identifiers/handler.h"
#include "media/agent.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "script/commands.h"
#include "script/msgcmds.h"
#include "script/services.h"

namespace {

// Runs the speech-character commands and answers the identifiers that read a character's state.
// cmd_agent splits off the switches and the name, looks the character up, and either serves the
// request in its own switch or passes it to a helper such as agentcmd_talk or agentcmd_play.
// Confirmations are built from string-table texts and printed through agentcmd_say; failures go
// through agentcmd_fail or agentcmd_error. The character records belong to the agent service and
// are shared with it, so commands fetch the pointer anew by name after showing a character. The
// values below are compared with cmd->selector and must agree with the numbers the commands are
// registered under.
enum {
    AGENT_CMD_LOAD = 1,
    AGENT_CMD_UNLOAD,
    AGENT_CMD_SHOW,
    AGENT_CMD_HIDE,
    AGENT_CMD_MOVE,
    AGENT_CMD_SIZE,
    AGENT_CMD_TALK,
    AGENT_CMD_PLAY,
    AGENT_CMD_POINT,
    AGENT_CMD_STOP,
    AGENT_CMD_OPTS,
    AGENT_CMD_QUEUE,
};

// Explicit ids of string-table entries. 149 is not named here, so the values cannot be replaced by
// counting up from the first. The arguments given to res_format must match what the entry's text
// expects in number, type and order: STR_AGENT_MOVED gets a speed that STR_AGENT_MOVED_AT_ONCE
// does not.
enum {
    STR_AGENT_LOADED_ALREADY = 131,
    STR_AGENT_LOADED = 132,
    STR_AGENT_LOAD_FAILED = 133,
    STR_AGENT_UNLOADED = 134,
    STR_AGENT_QUEUE_ON = 135,
    STR_AGENT_QUEUE_OFF = 136,
    STR_AGENT_NOT_LOADED = 137,
    STR_AGENT_SHOW_FAILED = 138,
    STR_AGENT_SHOWN = 139,
    STR_AGENT_HIDE_FAILED = 140,
    STR_AGENT_HIDDEN = 141,
    STR_AGENT_MOVE_FAILED = 142,
    STR_AGENT_MOVED = 143,
    STR_AGENT_MOVED_AT_ONCE = 144,
    STR_AGENT_SIZED = 145,
    STR_AGENT_TALK_FAILED = 146,
    STR_AGENT_THINKS = 147,
    STR_AGENT_SAYS_WITH_SOUND = 148,
    STR_AGENT_SAYS = 150,
    STR_AGENT_PLAY_FAILED = 151,
    STR_AGENT_PLAYS = 152,
    STR_AGENT_POINT_FAILED = 153,
    STR_AGENT_POINTS = 154,
    STR_AGENT_STOPPED = 155,
    STR_AGENT_BALLOON_FAILED = 156,
    STR_AGENT_BALLOON_ON = 157,
    STR_AGENT_BALLOON_OFF = 158,
    STR_AGENT_IDLE_ON = 159,
    STR_AGENT_IDLE_OFF = 160,
    STR_AGENT_EFFECTS_ON = 161,
    STR_AGENT_EFFECTS_OFF = 162,
    STR_AGENT_LANGUAGE = 163,
    STR_AGENT_HIDES = 164,
    STR_AGENT_STAYS = 165,
};

// Codes that agentcmd_error reports along with the bare command name. A failure with a text of its
// own goes out with code 6 through agentcmd_fail instead.
enum { AGENT_ERR_TOO_FEW = 0, AGENT_ERR_INVALID = 3 };

// A confirmation in the window the command ran in, unless the command was made silent.
void agentcmd_say(CommandContext *cmd, const char *text)
{
    if (cmd->show)
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
}

// A table message reported as the command's whole error: 0.
int agentcmd_fail(CommandContext *cmd, int id, const char *a, const char *b = "", const char *c = "")
{
    // The command word is the first argument for these messages, so their table texts must expect
    // it ahead of a, b and c. Arguments a caller leaves out are passed as empty strings, not as
    // null.
    char text[BUF_LINE];
    res_format(text, id, cmd->words[0], a, b, c);
    return script_report_command_error(cmd->window, text, nullptr, 6);
}

int agentcmd_error(CommandContext *cmd, int code)
{
    return script_report_command_error(cmd->window, cmd->words[0], nullptr, code);
}

// The -h rule: nothing is done for a character that hides with the hidden main window.
int agentcmd_hidden(const AgentSwitches &sw, const AgentCharacter *c)
{
    // All three conditions must hold. Without -h, or for a character whose auto_hide is 0, the
    // command goes ahead even while the main window is out of sight.
    return sw.hide && c->auto_hide && !agent_main_window_shown();
}

// Null and empty text count as no integer, so an optional word, or the null that ends the word
// list, can be passed in without a test before the call.
int agentcmd_is_integer(const char *text)
{
    return text && *text && num_is_integer(text);
}

// The name is checked before the file list is consulted or anything is loaded. A name already in
// use therefore ends in an error that shows the file it holds, and the running character is left
// alone.
int agentcmd_load(CommandContext *cmd, const AgentSwitches &sw, const char *name, int at)
{
    char file[BUF_PATH];
    if (cmd->words[at]) {
        if (script_get_quoted_param(cmd->words, at, file, 1024, 0) < 0)
            return agentcmd_error(cmd, AGENT_ERR_INVALID);
    } else {
        buf_copy(file, agent_settings.character);
    }
    if (AgentCharacter *c = agent_find(name))
        return agentcmd_fail(cmd, STR_AGENT_LOADED_ALREADY, name, c->file);
    // A number stands for a place in the service's list of character files: "3" asks for number 3
    // and the name found replaces the digits. If nothing is found, the default character from the
    // settings is loaded.
    if (agentcmd_is_integer(file)) {
        char found[BUF_PATH];
        agent_list_character_files(found, sizeof found, "", atoi(file), cmd->conn);
        buf_copy(file, found[0] ? found : agent_settings.character);
    }
    if (!agent_load(name, file, cmd->conn))
        return agentcmd_fail(cmd, STR_AGENT_LOAD_FAILED, name, file);
    // agent_load tells success but hands back no record, so the new character is looked up by
    // name. The flag set here is what agentcmd_hidden and the hide property read later.
    if (AgentCharacter *c = agent_find(name))
        if (sw.hide)
            c->auto_hide = 1;
    char text[BUF_LINE];
    res_format(text, STR_AGENT_LOADED, name, file);
    agentcmd_say(cmd, text);
    return 1;
}

// The text of /gtalk after the name (and the sound file): 1 carry on, 0 end quietly.
int agentcmd_talk_text(CommandContext *cmd, const AgentSwitches &sw, int at, char *text)
{
    script_words_from(cmd->words, at, text);
    // Codes are stripped first so that a text made of nothing else counts as empty. Empty is no
    // refusal at this point: the answer is 1, since a sound file may be spoken without words.
    text_strip_codes(text, 15);
    if (!text[0])
        return 1;
    const SpeechCharClass *cc = speech_system_classes();
    if (sw.lexicon) {
        // The lexicon can change the text, so emptiness is tested again. A text that it emptied
        // ends the command quietly, unlike one that was empty from the start.
        speech_apply_lexicon(text, agent_lexicon, agent_settings.other[AGENT_OTHER_WHOLE_WORDS], cc);
        if (!text[0])
            return 0;
    }
    if (sw.user) {
        // These filters run after the lexicon, so the share of symbols is measured on the words
        // that would really be spoken.
        if (agent_settings.speech[SPEECH_SKIP_SYMBOLS] &&
            speech_too_many_symbols(text, agent_settings.speech[SPEECH_SYMBOL_PERCENT], cc))
            return 0;
        if (agent_settings.speech[SPEECH_LOWER_MESSAGES])
            speech_lower_text(text, BUF_LINE, cc);
    }
    return 1;
}

// Builds two strings: the plain text, which the confirmation quotes, and the spoken line, which is
// the same text behind a speech prefix. Once agent_speak has run, the messages use name and not c,
// so a record changed by a call-back does no harm here.
int agentcmd_talk(CommandContext *cmd, const AgentSwitches &sw, AgentCharacter *c, const char *name, int at)
{
    if (agentcmd_hidden(sw, c) || !cmd->words[at])
        return 1;
    char sound[BUF_PATH] = "";
    // Mode 3 takes a sound file as its first parameter. An existing path is used as it is;
    // otherwise the part after the last backslash is searched for, hi.wav in the case of
    // C:\snd\hi.wav. last is the final word of that parameter, so the text starts at last + 1.
    if (sw.talk_mode == 3) {
        char given[BUF_PATH], full[BUF_PATH];
        int last = script_get_quoted_param(cmd->words, at, given, 1024, 0);
        if (last < 0 || !path_full_file(given, full))
            return agentcmd_error(cmd, AGENT_ERR_INVALID);
        if (file_exists(full, 1)) {
            buf_copy(sound, full);
        } else {
            const char *base = strrchr(full, '\\');
            if (!sound_find_file(base ? base + 1 : full, sound, 0, nullptr, nullptr, cmd->conn))
                return agentcmd_error(cmd, AGENT_ERR_INVALID);
        }
        at = last + 1;
    }
    char prefix[64] = "";
    if (sw.user) {
        // The speed depends on how many lines already wait for this character. A negative result
        // means that the line is dropped without a message.
        int speed = speech_queue_speed(agent_waiting_lines(c), agent_settings.speech);
        if (speed < 0)
            return 1;
        speech_format_prefix(prefix, sizeof prefix, speed, agent_settings.speech[SPEECH_PITCH],
                             agent_settings.speech[SPEECH_VOLUME]);
    }
    char *text = cmd->buf1;
    if (!agentcmd_talk_text(cmd, sw, at, text))
        return 1;
    char *spoken = cmd->buf2;
    // The source is in buf1 and the result in buf2. They must stay distinct, because snprintf may
    // not write over the text it reads.
    snprintf(spoken, BUF_LINE, "%s%s", prefix, text);
    if (!agent_speak(c, sw.talk_mode, spoken, sound))
        return agentcmd_fail(cmd, STR_AGENT_TALK_FAILED, name);
    // A sound spoken without words has no text to quote, so no confirmation follows.
    if (!text[0])
        return 1;
    char line[BUF_LINE];
    if (sw.talk_mode == 3)
        res_format(line, STR_AGENT_SAYS_WITH_SOUND, name, sound, text);
    else
        res_format(line, sw.talk_mode == 2 ? STR_AGENT_THINKS : STR_AGENT_SAYS, name, text);
    agentcmd_say(cmd, line);
    return 1;
}

// All parameters are read before the -h test, so a malformed command is reported even when the
// character would be left alone.
int agentcmd_play(CommandContext *cmd, const AgentSwitches &sw, AgentCharacter *c, const char *name, int at)
{
    if (!cmd->words[at])
        return agentcmd_error(cmd, AGENT_ERR_TOO_FEW);
    char animation[BUF_LINE];
    int last = script_get_quoted_param(cmd->words, at, animation, BUF_LINE_CAP, 0);
    if (last < 0)
        return agentcmd_error(cmd, AGENT_ERR_INVALID);
    // A number is turned into an animation name. If the list has none for it, the digits stay and
    // are handed to agent_play as the name.
    if (agentcmd_is_integer(animation)) {
        char found[BUF_LINE];
        agent_list_animations(c, found, sizeof found, "", atoi(animation));
        if (found[0])
            buf_copy(animation, found);
    }
    const char *timeout_word = cmd->words[last + 1];
    // The word after the animation is the timeout if it is an integer: "8000" gives 8000, while
    // "0" and "-3" give 0. A missing word or other text leaves 5000.
    int timeout = 5000;
    if (agentcmd_is_integer(timeout_word)) {
        timeout = atoi(timeout_word);
        if (timeout < 1)
            timeout = 0;
    }
    if (agentcmd_hidden(sw, c))
        return 1;
    agent_show(c, 1);
    // Showing the character reaches the server, so call-backs may have run by now. The lookup has
    // to come before agent_play uses the record.
    if (!(c = agent_find(name)))
        return agentcmd_fail(cmd, STR_AGENT_NOT_LOADED, name);
    if (!agent_play(c, animation))
        return agentcmd_fail(cmd, STR_AGENT_PLAY_FAILED, name, animation, c->file);
    // The id is read after agent_play, so that it belongs to the animation and not to the show
    // request before it.
    agent_add_timed(c, c->request_id, timeout);
    char line[BUF_LINE];
    res_format(line, STR_AGENT_PLAYS, name, animation);
    agentcmd_say(cmd, line);
    return 1;
}

// Stops the first entry of a list (when it has an id): 1 when it did.
int agentcmd_stop_first(AgentCharacter *c, TextLine *list)
{
    // An empty list, or an entry whose num1 is 0, gives no id to stop and counts as nothing
    // stopped. The entry itself is not unlinked here.
    if (!list || !list->num1)
        return 0;
    agent_stop(c, (long)list->num1);
    return 1;
}

// The words choose what is stopped: none means both kinds, and unknown words are skipped, so a
// command with nothing but unknown words stops nothing. With sw.current the first entry of a
// chosen list is stopped; otherwise the chosen lists are emptied. A message appears if something
// was there to stop, and the result is 1 either way.
int agentcmd_stop(CommandContext *cmd, const AgentSwitches &sw, AgentCharacter *c, const char *name, int at)
{
    int talk = 0, play = 0;
    for (int i = at; cmd->words[i]; i++) {
        talk |= !strcasecmp(cmd->words[i], "talk");
        play |= !strcasecmp(cmd->words[i], "play");
    }
    if (!cmd->words[at])
        talk = play = 1;
    int stopped = 0;
    if (sw.current) {
        if (talk)
            stopped |= agentcmd_stop_first(c, c->speech);
        if (play)
            stopped |= agentcmd_stop_first(c, c->timed);
    } else if (talk && play) {
        // Whether anything was running is noted before the lists are freed, as nothing is left to
        // test afterwards. The lists are emptied ahead of agent_stop_all, so call-backs that
        // arrive during it find no old entries.
        stopped = c->speech || c->timed;
        list_free(&c->speech);
        list_free(&c->timed);
        agent_stop_all(c, -1);
    } else if (talk) {
        stopped = c->speech != nullptr;
        list_free(&c->speech);
        agent_stop_all(c, 4);
    } else if (play) {
        stopped = c->timed != nullptr;
        list_free(&c->timed);
        agent_stop_all(c, 1);
    }
    if (stopped) {
        char line[BUF_LINE];
        res_format(line, STR_AGENT_STOPPED, name);
        agentcmd_say(cmd, line);
    }
    return 1;
}

// "on" 1, "off" 0, anything else -1.
int agentcmd_on_off(const char *word)
{
    return !word ? -1 : !strcasecmp(word, "on") ? 1 : !strcasecmp(word, "off") ? 0 : -1;
}

// Handles the one option whose letter is in sw.option. Cases that break leave their message in
// line for the agentcmd_say at the end. set is -1 if the value is missing or is neither "on" nor
// "off"; 'i', 'e' and 'h' then change nothing and report the present state.
int agentcmd_opts(CommandContext *cmd, const AgentSwitches &sw, AgentCharacter *c, const char *name, int at)
{
    char line[BUF_LINE];
    const char *value = cmd->words[at];
    int set = agentcmd_on_off(value);
    switch (sw.option) {
    case 'b': {
        // The present style is the base that agent_balloon_apply edits with the given words. If it
        // cannot be read there is nothing to edit, so the command fails.
        long style = 0;
        if (!agent_get(c, AGENT_VALUE_BALLOON, &style, nullptr))
            return agentcmd_fail(cmd, STR_AGENT_BALLOON_FAILED, name);
        if (value) {
            char values[BUF_LINE];
            script_words_from(cmd->words, at, values);
            style = agent_balloon_apply((int)style, values);
            agent_set(c, AGENT_VALUE_BALLOON, style, 0);
        }
        // Bit 0 chooses between the on and off messages. It is cleared for agent_balloon_words so
        // that the list begins with "off", whose three letters are skipped below: for style 5 the
        // call gets 4, and what remains names that bit.
        if (style & 1) {
            char words[64];
            agent_balloon_words((int)style & ~1, words, sizeof words);
            res_format(line, STR_AGENT_BALLOON_ON, name);
            // The words after "off" name the set bits; none: nothing appended.
            const char *bits = words + 3;
            if (*bits == ' ')
                bits++;
            if (*bits)
                snprintf(line + strlen(line), sizeof line - strlen(line), " (%s)", bits);
        } else {
            res_format(line, STR_AGENT_BALLOON_OFF, name);
        }
        break;
    }
    case 'i':
    case 'e': {
        int which = sw.option == 'i' ? AGENT_VALUE_IDLE : AGENT_VALUE_EFFECTS;
        long on = 0;
        agent_get(c, which, &on, nullptr);
        // on changes after a successful set, so the message tells the state in force and not the
        // one asked for.
        if (set >= 0 && agent_set(c, which, set, 0))
            on = set;
        int id = sw.option == 'i' ? (on ? STR_AGENT_IDLE_ON : STR_AGENT_IDLE_OFF)
                                  : (on ? STR_AGENT_EFFECTS_ON : STR_AGENT_EFFECTS_OFF);
        res_format(line, id, name);
        break;
    }
    case 'n': {
        if (!value)
            return agentcmd_error(cmd, AGENT_ERR_TOO_FEW);
        // -1 is handed in as the result for a word that is no language, which keeps it apart from
        // valid ids.
        int lang = agent_parse_lang(value, -1);
        if (lang < 0)
            return agentcmd_error(cmd, AGENT_ERR_INVALID);
        agent_set(c, AGENT_VALUE_LANGUAGE, lang, 0);
        if (!(c = agent_find(name)))
            return 1;
        // The language is read back from the character and not repeated from lang, so the message
        // shows what the server really uses.
        long now = 0;
        agent_get(c, AGENT_VALUE_LANGUAGE, &now, nullptr);
        res_format(line, STR_AGENT_LANGUAGE, name, now);
        break;
    }
    case 'h':
        if (set >= 0) {
            // The flag is stored before agent_follow_main_window, so that this call already works
            // with the new value. The record is then looked up again before the message reads it.
            c->auto_hide = set;
            agent_follow_main_window();
            if (!(c = agent_find(name)))
                return 1;
        }
        res_format(line, c->auto_hide ? STR_AGENT_HIDES : STR_AGENT_STAYS, name);
        break;
    default: return agentcmd_error(cmd, AGENT_ERR_INVALID);
    }
    agentcmd_say(cmd, line);
    return 1;
}

int agentcmd_queue(CommandContext *cmd, const char *word)
{
    // Other words leave the switch as it is; the state is said either way.
    int set = agentcmd_on_off(word);
    if (set >= 0)
        agent_queue_requests = set;
    char text[BUF_LINE];
    res_string(agent_queue_requests ? STR_AGENT_QUEUE_ON : STR_AGENT_QUEUE_OFF, text);
    agentcmd_say(cmd, text);
    return 1;
}

// The two coordinates at words[at] and after, both required.
int agentcmd_pair(CommandContext *cmd, int at, long *x, long *y)
{
    // Both words are tested before either value is written, so x and y keep the caller's values on
    // failure. Text that is no number reads as 0 through atol.
    if (!cmd->words[at] || !cmd->words[at + 1])
        return 0;
    *x = atol(cmd->words[at]);
    *y = atol(cmd->words[at + 1]);
    return 1;
}

} // namespace

// The words are optional switches, the name, then the parameters; at stays on the next unread
// word. The queue command goes first because it names no character, loading comes before the
// lookup because its name should still be free, and unloading comes before the null test so that
// an unknown name is passed over quietly.
int cmd_agent(CommandContext *cmd)
{
    char **w = cmd->words;
    if (cmd->selector == AGENT_CMD_QUEUE)
        return agentcmd_queue(cmd, w[1]);
    AgentSwitches sw;
    int at = agent_parse_switches(w[1], &sw) ? 2 : 1;
    if (!w[at])
        return agentcmd_error(cmd, AGENT_ERR_TOO_FEW);
    char name[BUF_NAME];
    // Messages and repeated lookups use this copy, because the record that holds the character's
    // own name may be gone by then.
    buf_copy(name, w[at]);
    at++;
    if (cmd->selector == AGENT_CMD_LOAD)
        return agentcmd_load(cmd, sw, name, at);
    AgentCharacter *c = agent_find(name);
    if (cmd->selector == AGENT_CMD_UNLOAD) {
        if (c) {
            agent_unload_record(c);
            char line[BUF_LINE];
            res_format(line, STR_AGENT_UNLOADED, name);
            agentcmd_say(cmd, line);
        }
        return 1;
    }
    if (!c)
        return agentcmd_fail(cmd, STR_AGENT_NOT_LOADED, name);
    char line[BUF_LINE];
    long x = 0, y = 0;
    switch (cmd->selector) {
    case AGENT_CMD_SHOW:
        if (agentcmd_hidden(sw, c))
            return 1;
        // The position is set before the character is shown, so it appears in the new place.
        // Coordinates are optional here: without both, it is shown where it is.
        if (agentcmd_pair(cmd, at, &x, &y))
            agent_set(c, AGENT_VALUE_POSITION, x, y);
        if (!agent_show(c, 0))
            return agentcmd_fail(cmd, STR_AGENT_SHOW_FAILED, name);
        res_format(line, STR_AGENT_SHOWN, name);
        break;
    case AGENT_CMD_HIDE:
        if (!agent_hide(c, 0))
            return agentcmd_fail(cmd, STR_AGENT_HIDE_FAILED, name);
        res_format(line, STR_AGENT_HIDDEN, name);
        break;
    case AGENT_CMD_MOVE: {
        if (!agentcmd_pair(cmd, at, &x, &y))
            return agentcmd_error(cmd, AGENT_ERR_TOO_FEW);
        // This read stays inside the list: agentcmd_pair has just found a word at at + 1, so the
        // next element is at worst the closing null.
        long speed = agent_move_speed(w[at + 2]);
        // With -h in effect the showing is skipped but the move still happens, unlike show and
        // point, which return at once.
        if (!agentcmd_hidden(sw, c)) {
            agent_show(c, 1);
            if (!(c = agent_find(name)))
                return agentcmd_fail(cmd, STR_AGENT_NOT_LOADED, name);
        }
        if (!agent_move(c, x, y, speed))
            return agentcmd_fail(cmd, STR_AGENT_MOVE_FAILED, name);
        if (speed)
            res_format(line, STR_AGENT_MOVED, name, x, y, speed);
        else
            res_format(line, STR_AGENT_MOVED_AT_ONCE, name, x, y);
        break;
    }
    case AGENT_CMD_SIZE:
        if (!agentcmd_pair(cmd, at, &x, &y))
            return agentcmd_error(cmd, AGENT_ERR_TOO_FEW);
        // If either value is below 1, both become 0, so 0 and 200 turn into 0 and 0 and no
        // half-valid size is passed on. The confirmation shows the zeros.
        if (x < 1 || y < 1)
            x = y = 0;
        agent_set(c, AGENT_VALUE_SIZE, x, y);
        res_format(line, STR_AGENT_SIZED, name, x, y);
        break;
    case AGENT_CMD_TALK: return agentcmd_talk(cmd, sw, c, name, at);
    case AGENT_CMD_PLAY: return agentcmd_play(cmd, sw, c, name, at);
    case AGENT_CMD_POINT:
        if (!agentcmd_pair(cmd, at, &x, &y))
            return agentcmd_error(cmd, AGENT_ERR_TOO_FEW);
        if (agentcmd_hidden(sw, c))
            return 1;
        agent_show(c, 1);
        if (!(c = agent_find(name)))
            return agentcmd_fail(cmd, STR_AGENT_NOT_LOADED, name);
        if (!agent_gesture(c, x, y))
            return agentcmd_fail(cmd, STR_AGENT_POINT_FAILED, name);
        // Recorded like a played animation, with the 0 that agentcmd_play uses for a timeout below
        // 1.
        agent_add_timed(c, c->request_id, 0);
        res_format(line, STR_AGENT_POINTS, name, x, y);
        break;
    case AGENT_CMD_STOP: return agentcmd_stop(cmd, sw, c, name, at);
    case AGENT_CMD_OPTS: return agentcmd_opts(cmd, sw, c, name, at);
    default: return cmd_not_available(cmd);
    }
    // Reached by the cases that break out of the switch. A new case that breaks must fill line
    // first, since it has no initial value.
    agentcmd_say(cmd, line);
    return 1;
}

namespace {

// The value of a character property, "" for none.
void agentidf_property(AgentCharacter *c, const char *prop, IdfCall *call, char *out)
{
    // out must have room for BUF_LINE characters, as the branches write up to that many. Most
    // tests join the property name with the read, so when agent_get fails the chain runs on, finds
    // no other match and leaves the empty text set here.
    out[0] = 0;
    long a = 0, b = 0;
    auto is = [prop](const char *p) { return !strcasecmp(prop, p); };
    auto number = [out](long v) { snprintf(out, BUF_LINE, "%ld", v); };
    auto truth = [out](long v) { snprintf(out, BUF_LINE, "%s", v ? "$true" : "$false"); };
    if (!*prop || is("name"))
        snprintf(out, BUF_LINE, "%s", c->name);
    else if (is("fname"))
        snprintf(out, BUF_LINE, "%s", c->file);
    else if (is("visible") && agent_get(c, AGENT_VALUE_VISIBLE, &a, nullptr))
        truth(a);
    else if ((is("x") || is("y")) && agent_get(c, AGENT_VALUE_POSITION, &a, &b))
        number(is("x") ? a : b);
    else if ((is("w") || is("h")) && agent_get(c, AGENT_VALUE_SIZE, &a, &b))
        number(is("w") ? a : b);
    else if ((is("ow") || is("oh")) && agent_get(c, AGENT_VALUE_ORIGINAL_SIZE, &a, &b))
        number(is("ow") ? a : b);
    else if (is("speed") && agent_get(c, AGENT_VALUE_SPEED, &a, nullptr))
        number(a);
    else if (is("pitch") && agent_get(c, AGENT_VALUE_PITCH, &a, nullptr))
        number(a);
    else if (is("idle") && agent_get(c, AGENT_VALUE_IDLE, &a, nullptr))
        truth(a);
    else if (is("effects") && agent_get(c, AGENT_VALUE_EFFECTS, &a, nullptr))
        truth(a);
    else if (is("active") && agent_get(c, AGENT_VALUE_ACTIVE, &a, nullptr))
        number(a);
    else if (is("langid") && agent_get(c, AGENT_VALUE_LANGUAGE, &a, nullptr))
        snprintf(out, BUF_LINE, "0x%04lx", a);
    else if (is("hide"))
        truth(c->auto_hide);
    else if (is("balloon") && agent_get(c, AGENT_VALUE_BALLOON, &a, nullptr))
        agent_balloon_words((int)a, out, BUF_LINE);
    else if (is("anim")) {
        // No second parameter, or 0, gives the number of animations; a positive number gives the
        // name at that place; other text gives the number of names that match it.
        const char *second = idf_arg_count(call) > 1 ? idf_arg_text(call, 1) : "";
        char name[BUF_LINE];
        if (!*second || (agentcmd_is_integer(second) && atol(second) == 0))
            number(agent_list_animations(c, name, sizeof name, "", 0));
        else if (agentcmd_is_integer(second)) {
            // 9999 is the value that asks for a count in the branch below, so a place is held to
            // 9998: 20000 becomes 9998.
            long m = atol(second);
            agent_list_animations(c, out, BUF_LINE, "", m < 1 ? 0 : m > 9998 ? 9998 : (int)m);
        } else
            number(agent_list_animations(c, name, sizeof name, second, 9999));
    } else if (is("line")) {
        const char *second = idf_arg_count(call) > 1 ? idf_arg_text(call, 1) : "";
        long m = agentcmd_is_integer(second) ? atol(second) : 0;
        if (m >= 1) {
            TextLine *t = c->lines;
            for (long i = 1; t && i < m; i++)
                t = t->next;
            if (t)
                snprintf(out, BUF_LINE, "%s", t->text);
        } else {
            number(list_count(c->lines));
        }
    }
}

} // namespace

// Selector 0 is the form with parameters; the others fetch a text from the server and read no
// parameters. In the first form n sorts the parameter: -1 for a name, 0 for a request to count,
// else a place from 1 to 9998.
int idf_agent(IdfCall *call)
{
    if (call->selector != 0) {
        char out[BUF_NAME];
        agent_query_server(out, sizeof out, call->selector);
        return idf_answer(call, out);
    }
    int ready = idf_begin(call, 99);
    if (ready)
        return ready;
    int count = idf_arg_count(call);
    if (count < 1 || count > 2)
        return idf_fail(call, IDF_ERR_INVALID);
    const char *first = idf_arg_text(call, 0);
    const char *prop = idf_property(call);
    int n = -1;
    if (agentcmd_is_integer(first)) {
        long v = atol(first);
        n = v < 1 ? 0 : v > 9998 ? 9998 : (int)v;
    }
    if (!*first)
        return idf_answer(call, "");
    // This comes before the n == 0 test because with .char a 0 asks about the character files, not
    // the loaded characters. A name passes 9999 and gets a number back; a place of 1 or more gets
    // a file name.
    if (!strcasecmp(prop, "char")) {
        char name[BUF_PATH];
        int r = agent_list_character_files(name, sizeof name, first, n < 0 ? 9999 : n, idf_connection(call));
        return n >= 1 ? idf_answer(call, name) : idf_answer_number(call, r);
    }
    if (n == 0)
        return idf_answer_number(call, agent_count());
    AgentCharacter *c = nullptr;
    // Place 1 is the head of the list, so place 3 takes two steps. Past the end c is null and the
    // answer is empty.
    if (n > 0) {
        c = agent_list;
        for (int i = 1; c && i < n; i++)
            c = c->next;
    } else {
        c = agent_find(first);
    }
    if (!c)
        return idf_answer(call, "");
    agentidf_property(c, prop, call, call->work1);
    return idf_answer(call, call->work1);
}
