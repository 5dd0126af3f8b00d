// Speaking IRC and DCC events; see speechevent.h.
#include "media/speechevent.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/speechtext.h"
#include "net/services.h"
#include "script/services.h"
#include "win/window.h"

// Turns one IRC or DCC event into a sentence and queues it on a speaking character.
// speech_speak_event settles the connection, checks the switch for the kind, gets a character and
// picks the speed; speechevent_sentence then builds the text, while mode changes and notify
// answers queue requests of their own. Text is cleaned before speechevent_queue puts the speed,
// pitch and volume tags in front. speech_last_target carries the last named target from one event
// to the next, so that a repeated channel can be left out. Character calls go through a
// replaceable SpeechAgentSeam.
char speech_last_target[1074];
void (*speech_event_observer)(int kind) = nullptr;

namespace {

const SpeechAgentSeam speechevent_program = {agent_default_speaker, agent_waiting_lines, agent_speak};
const SpeechAgentSeam *speechevent_seam = &speechevent_program;

// Gives an empty string, never null, for a null line, a missing word or an index outside 0 to
// last_word inclusive, so callers can look at the first character straight away.
const char *speechevent_word(ServerLine *line, int index)
{
    if (!line || index < 0 || index > line->last_word || !line->words[index])
        return "";
    return line->words[index];
}

// The words from index on, joined by single blanks.
void speechevent_words(ServerLine *line, int index, char *out)
{
    out[0] = 0;
    if (line)
        script_words_from(line->words, index, out);
}

// A nick as it is spoken.
void speechevent_nick(const char *nick, char *out)
{
    buf_copy(out, BUF_NAME, nick ? nick : "");
    if (agent_settings.speech[SPEECH_LOWER_NICKS])
        speech_lower_text(out, BUF_NAME, speech_system_classes());
}

// A channel as it is spoken: without its prefix character.
void speechevent_channel(const char *channel, char *out)
{
    // The first character goes whatever it is: "#chat" is spoken as "chat". Null and empty names
    // give empty text.
    buf_copy(out, BUF_NAME, channel && channel[0] ? channel + 1 : "");
    if (agent_settings.speech[SPEECH_LOWER_CHANNELS])
        speech_lower_text(out, BUF_NAME, speech_system_classes());
}

int speechevent_same_target(const char *target)
{
    // Compares the raw name, prefix included, as speechevent_set_target stored it; with the option
    // off, nothing counts as the same target.
    return agent_settings.speech[SPEECH_CHANNEL_ONCE] && !strcasecmp(speech_last_target, target);
}

void speechevent_set_target(const char *target) { buf_copy(speech_last_target, sizeof speech_last_target, target); }

void speechevent_clean(char *text)
{
    speech_clean_text(text, agent_lexicon, agent_settings.other[AGENT_OTHER_WHOLE_WORDS],
                      agent_settings.speech[SPEECH_LOWER_MESSAGES], speech_system_classes());
}

// Appends sep and the words from index on, unless they are missing or only the nick.
void speechevent_append_reason(char *out, ServerLine *line, int index, const char *nick, const char *sep)
{
    const char *first = speechevent_word(line, index);
    if (!first[0])
        return;
    // A lone word equal to the nick is not treated as a reason: from bob, "bob" is dropped but
    // "bob is tired" is kept.
    if (!strcasecmp(first, nick) && !speechevent_word(line, index + 1)[0])
        return;
    char reason[BUF_LINE];
    speechevent_words(line, index, reason);
    buf_append(out, BUF_LINE, sep);
    buf_append(out, BUF_LINE, reason);
}

// The name of a notify entry: its last seen nick, else its text up to "!".
void speechevent_notify_name(const NotifyEntry *e, char *out)
{
    speechevent_nick(e->last_nick[0] ? e->last_nick : e->text, out);
    // Text such as "bob!*@*" leaves "bob".
    if (!e->last_nick[0])
        out[std::strcspn(out, "!")] = 0;
}

// The group word of a mode change, or null for modes that are not spoken.
const char *speechevent_mode_word(intptr_t code)
{
    // The code is the mode letter itself, negated when the mode is taken away: 'o' gives ops and
    // -'o' gives de-ops.
    switch (code) {
    case 'q': return "owners";
    case -'q': return "de-owners";
    case 'o': return "ops";
    case -'o': return "de-ops";
    case 'h': return "helps";
    case -'h': return "de-helps";
    case 'v': return "voices";
    case -'v': return "de-voices";
    case 'b': return "bans";
    case -'b': return "un-bans";
    default: return nullptr;
    }
}

// What all requests of one event share. It is filled once per event, so the parts of a split
// notify answer keep the same speed.
struct SpeechRequest {
    AgentCharacter *character;
    char prefix[64];
};

void speechevent_queue(SpeechRequest *r, const char *text)
{
    char full[BUF_LINE];
    // The prefix goes on last, after the callers have cleaned the text: speech_strip_tags would
    // take these same \spd, \pit and \vol tags out again.
    buf_copy(full, r->prefix);
    buf_append(full, text);
    // A failing request is not retried: the event is simply not heard.
    speechevent_seam->speak(r->character, 1, full, nullptr);
}

// One request per group of equal mode changes, in the order the groups first occur.
int speechevent_modes(SpeechRequest *r, ServerLine *line)
{
    if (!line)
        return 0;
    char nick[BUF_NAME], channel[BUF_NAME], head[BUF_LINE];
    speechevent_nick(speechevent_word(line, 0), nick);
    speechevent_channel(speechevent_word(line, 2), channel);
    res_format(head, 360, nick, channel);
    speechevent_set_target(speechevent_word(line, 2));
    int count_entries = 0;
    for (TextLine *c = line->mode_changes; c; c = c->next)
        count_entries++;
    // Consumed entries are marked in a side table: the line's list stays as it is.
    bool small[64] = {};
    // Up to 64 changes use the array on the stack; a longer list gets a zeroed heap array, which
    // is freed after the loop.
    bool *used = count_entries <= 64 ? small : new bool[count_entries]();
    int queued = 0, index = 0;
    // Each unused entry opens a group and the inner loop collects the later entries with its tag.
    // The changes o alice, v carol, o bob give two requests, "ops alice, bob" and then "voices
    // carol", each behind the same head.
    for (TextLine *c = line->mode_changes; c; c = c->next, index++) {
        if (used[index])
            continue;
        const char *word = speechevent_mode_word(c->tag);
        if (!word)
            continue;
        char list[BUF_LINE] = "";
        int members = 0, k = index;
        // k runs beside d so that both loops index the same side table. The walk starts at c
        // itself, so a group has at least one member.
        for (TextLine *d = c; d; d = d->next, k++) {
            if (used[k] || d->tag != c->tag)
                continue;
            used[k] = true;
            if (members++)
                buf_append(list, ",");
            buf_append(list, " ");
            buf_append(list, d->text ? d->text : "");
        }
        // Ban masks are not read out: the collected list gives way to a phrase that is passed the
        // count, or to a fixed one for a single ban.
        if (c->tag == 'b' || c->tag == -'b') {
            char masks[BUF_LINE];
            if (members > 1)
                res_format(masks, 361, members);
            else
                res_format(masks, 362);
            buf_copy(list, " ");
            buf_append(list, masks);
        }
        speechevent_clean(list);
        char text[BUF_LINE];
        std::snprintf(text, sizeof text, "%s %s%s", head, word, list);
        speechevent_queue(r, text);
        queued = 1;
    }
    if (used != small)
        delete[] used;
    return queued;
}

// The online nicks of the notify list, a request each time the list would pass 256 characters.
int speechevent_notify_answer(SpeechRequest *r, ServerConnection *conn)
{
    char heading[BUF_LINE], list[BUF_LINE] = "", text[BUF_LINE];
    res_string(372, heading);
    int online = 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        if (!e->online)
            continue;
        online++;
        char name[BUF_NAME];
        speechevent_notify_name(e, name);
        // The waiting names are sent before the new one is added, so no name is split between
        // requests. With 250 characters waiting, a nick of 6 still joins them, while one of 7
        // starts the next request.
        if (std::strlen(list) + std::strlen(name) > 256) {
            speechevent_clean(list);
            std::snprintf(text, sizeof text, "%s %s", heading, list);
            speechevent_queue(r, text);
            list[0] = 0;
        }
        if (list[0])
            buf_append(list, ", ");
        buf_append(list, name);
    }
    if (!online) {
        res_string(371, text);
        speechevent_clean(text);
        speechevent_queue(r, text);
    } else if (list[0]) {
        speechevent_clean(list);
        std::snprintf(text, sizeof text, "%s %s", heading, list);
        speechevent_queue(r, text);
    }
    return 1;
}

// The text of a CTCP request as spoken: its first word in lower case, only "ping" for a ping.
void speechevent_ctcp_text(const char *request, char *out)
{
    buf_copy(out, BUF_LINE, request);
    text_remove_chars(out, "\x01");
    // Only the first word is lowered, and before the comparison, so "PING 12345" ends as "ping"
    // without its number and "VERSION 1" becomes "version 1".
    size_t first = std::strcspn(out, " ");
    speech_lower_text(out, first, speech_system_classes());
    if (first == 4 && !std::strncmp(out, "ping", 4))
        out[4] = 0;
}

// The text of an action: the words from 3 without the CTCP word.
void speechevent_action_text(ServerLine *line, char *out)
{
    speechevent_words(line, 3, out);
    // "ACTION waves" loses seven characters and leaves "waves"; a bare "ACTION" loses six and
    // leaves nothing; "ACTIONS" is not touched. The ranges overlap, hence memmove, and the added 1
    // takes the terminator along.
    if (!strncasecmp(out, "ACTION", 6) && (out[6] == ' ' || !out[6]))
        std::memmove(out, out + 6 + (out[6] == ' '), std::strlen(out + 6 + (out[6] == ' ')) + 1);
}

// The sentence of a single-request kind into out (not yet cleaned): 1, or 0 when its record
// or window is missing.
int speechevent_sentence(ServerLine *line, int kind, ServerConnection *conn, void *record, char *out)
{
    buf_clear(out, BUF_LINE);
    char nick[BUF_NAME], channel[BUF_NAME], other[BUF_NAME], rest[BUF_LINE];
    const char *word0 = speechevent_word(line, 0), *word2 = speechevent_word(line, 2);
    speechevent_nick(word0, nick);
    speechevent_channel(word2, channel);
    // Cases that break leave the event's own words in rest, which is appended after the switch;
    // cases that return have finished their sentence. conn is used without a check here because
    // speech_speak_event has already validated it.
    switch (kind) {
    case 1:
    case 2:
    case 45:
        // The comparison must come before the new target is stored below, or every message would
        // look like a repeat. A repeat takes the string that is given no channel.
        if (speechevent_same_target(word2))
            res_format(out, kind == 1 ? 323 : 324, nick);
        else
            res_format(out, kind == 1 ? 321 : 322, nick, channel);
        speechevent_set_target(word2);
        if (kind == 1)
            speechevent_words(line, 3, rest);
        else if (kind == 2)
            speechevent_action_text(line, rest);
        else
            buf_copy(rest, line ? line->action : "");
        break;
    case 3:
        // The private kinds 3, 4 and 46 leave speech_last_target alone, so a channel named just
        // before them still counts as the same one afterwards.
        res_format(out, 323, nick);
        speechevent_words(line, 3, rest);
        break;
    case 4:
        res_format(out, 324, nick);
        speechevent_action_text(line, rest);
        break;
    case 46:
        res_format(out, 324, nick);
        buf_copy(rest, line ? line->action : "");
        break;
    case 5:
        res_format(out, 325, nick, channel);
        speechevent_set_target(word2);
        speechevent_words(line, 3, rest);
        break;
    case 6:
        res_format(out, 326, nick);
        speechevent_words(line, 3, rest);
        break;
    case 7:
        res_format(out, 327);
        speechevent_words(line, 3, rest);
        break;
    case 8:
        if (!line)
            return 0;
        if (irc_is_channel_name(word2, conn)) {
            res_format(out, 328, nick, channel);
            speechevent_set_target(word2);
        } else {
            res_format(out, 329, nick);
        }
        speechevent_ctcp_text(speechevent_word(line, 3), rest);
        break;
    case 9:
    case 10:
    case 12:
        res_format(out, kind == 9 ? 330 : kind == 10 ? 331 : 333, channel);
        speechevent_set_target(word2);
        return 1;
    case 11:
        res_format(out, 332, nick, channel);
        speechevent_set_target(word2);
        return 1;
    case 13:
        res_format(out, 334, nick, channel);
        speechevent_append_reason(out, line, 3, word0, ", ");
        speechevent_set_target(word2);
        return 1;
    case 14:
        res_format(out, 335, nick, channel);
        speechevent_append_reason(out, line, 4, word0, ", ");
        speechevent_set_target(word2);
        return 1;
    case 15:
        speechevent_nick(speechevent_word(line, 3), other);
        res_format(out, 336, nick, other, channel);
        speechevent_append_reason(out, line, 4, word0, ", ");
        speechevent_set_target(word2);
        return 1;
    case 17:
        // The own change may already show the new nick as the connection's.
        speechevent_nick(word2, other);
        if (!strcasecmp(word0, conn->nick) || !strcasecmp(word2, conn->nick))
            res_format(out, 337, other);
        else
            res_format(out, 338, nick, other);
        speechevent_set_target(word2);
        return 1;
    case 18:
        speechevent_channel(speechevent_word(line, 3), channel);
        res_format(out, 339, nick, channel);
        return 1;
    case 19:
    case 20: {
        speechevent_nick(conn->nick, other);
        const char *place = conn->network[0] ? conn->network : conn->server_host;
        if (kind == 19)
            res_format(out, conn->network[0] ? 340 : 341, place, other);
        else
            res_format(out, conn->network[0] ? 342 : 343, other, place);
        return 1;
    }
    case 21: {
        NotifyEntry *e = (NotifyEntry *)record;
        // The record arrives as an untyped pointer, so it must pass its validity check before a
        // field is read; the DCC cases below keep the same order.
        if (!e || !notify_entry_is_valid(e))
            return 0;
        speechevent_notify_name(e, other);
        res_format(out, e->online ? 344 : 345, other);
        return 1;
    }
    case 23:
    case 24:
    case 25:
    case 26:
    case 37:
    case 38: {
        if (!record || !dcc_chat_is_valid(record))
            return 0;
        DccChatSession *c = (DccChatSession *)record;
        speechevent_nick(c->nick, other);
        // Kinds 23 to 26 map to strings 346 to 349 in order; kinds 37 and 38 also pass the chat
        // line.
        if (kind == 37 || kind == 38)
            res_format(out, kind == 37 ? 363 : 364, other, c->line);
        else
            res_format(out, 346 + (kind - 23), other);
        return 1;
    }
    case 27:
    case 28:
    case 29:
    case 30: {
        if (!record || !dcc_get_is_valid(record))
            return 0;
        DccGet *g = (DccGet *)record;
        speechevent_nick(g->nick, other);
        // Kind 27 passes the nick first and the file second, while kinds 28 to 30 (strings 351 to
        // 353) pass them the other way round, so the two calls cannot be merged.
        if (kind == 27)
            res_format(out, 350, other, g->file);
        else
            res_format(out, 350 + (kind - 27), g->file, other);
        return 1;
    }
    case 31:
    case 32:
    case 33: {
        if (!record || !dcc_send_is_valid(record))
            return 0;
        DccSend *s = (DccSend *)record;
        speechevent_nick(s->nick, other);
        res_format(out, 354 + (kind - 31), s->file, other);
        return 1;
    }
    case 34:
        res_format(out, 357, nick, channel);
        speechevent_set_target(word2);
        return 1;
    case 39:
        res_format(out, 365, nick);
        speechevent_append_reason(out, line, 2, word0, ", ");
        return 1;
    case 40:
    case 41: {
        // The channel is word 2 for kind 40 and word 3 for kind 41. An empty topic leaves kind 41
        // with nothing to say, while kind 40 then uses string 368.
        Window *w = win_find_by_name(speechevent_word(line, kind == 40 ? 2 : 3), conn);
        if (!w || w->kind != WIN_KIND_CHANNEL || (kind == 41 && !w->topic[0]))
            return 0;
        speechevent_set_target(w->name);
        speechevent_channel(w->name, channel);
        if (kind == 41)
            res_format(out, 366, channel, w->topic);
        else if (w->topic[0])
            res_format(out, 367, nick, channel, w->topic);
        else
            res_format(out, 368, nick, channel);
        return 1;
    }
    case 42: res_format(out, 369); return 1;
    case 43: res_format(out, 370); return 1;
    default: return 0;
    }
    if (rest[0]) {
        buf_append(out, BUF_LINE, " ");
        buf_append(out, BUF_LINE, rest);
    }
    return 1;
}

}  // namespace

const SpeechAgentSeam *speech_agent_seam() { return speechevent_seam; }

void speech_set_agent_seam(const SpeechAgentSeam *seam) { speechevent_seam = seam ? seam : &speechevent_program; }

// Looks only at the switch for the kind; the global and per-window states are answered by
// speech_enabled_for_window. Kinds 16, 22 and 35 have no case and give 0.
int speech_kind_enabled(int kind, ServerLine *line, ServerConnection *conn)
{
    const AgentSettings &s = agent_settings;
    switch (kind) {
    case 1: case 2: case 45: return s.channel[0];
    case 3: case 4: case 46: return s.priv[0];
    case 5: return s.channel[1];
    // A private notice, or a message sent to a server or host mask.
    case 6: return line && !strcasecmp(speechevent_word(line, 1), "NOTICE") ? s.priv[1] : s.other[1];
    case 7: return s.other[1];
    case 8: return irc_is_channel_name(speechevent_word(line, 2), conn) ? s.channel[2] : s.priv[2];
    case 9: case 10: case 11: case 12: case 13: return s.channel[3];
    case 14: case 15: return s.channel[4];
    // One event stands for the change in channels and queries alike.
    case 17: return s.channel[7] || s.priv[3];
    case 18: return s.other[5];
    case 19: case 20: return s.other[0];
    case 21: case 44: return s.other[2];
    case 23: case 24: case 25: case 26: case 37: case 38: return s.other[4];
    case 27: case 28: case 29: case 30: case 31: case 32: case 33: return s.other[3];
    case 34: case 36: return s.channel[5];
    case 39: return s.channel[8];
    case 40: case 41: return s.channel[6];
    case 42: case 43: return s.other[6];
    default: return 0;
    }
}

// Returns 1 once a request has been handed over, even if the character refuses it, and 0 when the
// event is dropped. Mode changes give 1 only when at least one group has a spoken word.
int speech_speak_event(ServerLine *line, int kind, ServerConnection *conn, void *record)
{
    if (speech_event_observer)
        speech_event_observer(kind);
    // A line's own connection wins over the argument; without a line, an invalid conn gives way to
    // the current one. The result is checked once more below, since neither replacement has been
    // validated yet.
    if (line)
        conn = line->conn;
    else if (!conn_is_valid(conn))
        conn = conn_get_current();
    if (!conn_is_valid(conn) || !speech_kind_enabled(kind, line, conn))
        return 0;
    SpeechRequest r;
    // Asked for only after the switches, because this call may have to load a character. If none
    // loads, the global switch goes off, which speech_enabled_for_window then reports for windows
    // that follow it.
    r.character = speechevent_seam->default_speaker(conn);
    if (!r.character) {
        agent_settings.enable = 0;
        return 0;
    }
    int speed = speech_queue_speed(speechevent_seam->waiting(r.character), agent_settings.speech);
    // Too many texts are waiting, so this one is dropped. No sentence has been built yet, so
    // speech_last_target still names the last target that was really prepared for speech.
    if (speed < 0)
        return 0;
    speech_format_prefix(r.prefix, sizeof r.prefix, speed, agent_settings.speech[SPEECH_PITCH],
                         agent_settings.speech[SPEECH_VOLUME]);
    if (kind == 36)
        return speechevent_modes(&r, line);
    if (kind == 44)
        return speechevent_notify_answer(&r, conn);
    char text[BUF_LINE];
    if (!speechevent_sentence(line, kind, conn, record, text))
        return 0;
    // The whole sentence is cleaned, so the lexicon and the lower-casing also reach the words that
    // came from the string table.
    speechevent_clean(text);
    speechevent_queue(&r, text);
    return 1;
}
