// Single server lines through the word splitter and the dispatcher, without the reader:
// words stay inside the line's own text in order, only the trailing word holds blanks, the
// word vector ends with a null; dispatching any line (also with the connection closed inside
// its event) reads nothing past the line and prints nothing past a line buffer.
#include "fuzz_util.h"

#include <cstdlib>
#include <cstring>

#include "core/options.h"
#include "irc/engine.h"

namespace {

int parse_close_in_event = 0;

void parse_check_words(const ServerLine *line)
{
    if (line->last_word < 0 || line->last_word >= SERVERLINE_WORDS - 1)
        abort();
    if (line->words[line->last_word + 1] != nullptr)
        abort();
    const char *end = line->text + sizeof line->text;
    const char *previous = line->text;
    for (int i = 0; i <= line->last_word; i++) {
        const char *w = line->words[i];
        if (!w || w < previous || w >= end)
            abort();
        size_t n = strnlen(w, (size_t)(end - w));
        if (w + n >= end)
            abort();
        if (i != line->trailing_word && i > 0 && (n == 0 || memchr(w, ' ', n)))
            abort();
        previous = w + n;
    }
    if (line->trailing_word && line->trailing_word != line->last_word)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    options_reset_defaults();
    static IrcSeam seam = [] {
        IrcSeam s = *irc_system_seam();
        s.set_timer = [](UINT_PTR, UINT, int) { return 0; };
        s.post = [](UINT, WPARAM, LPARAM) {};
        s.send = [](intptr_t, const char *, int length) { return length; };
        s.print_line = [](HWND, const char *text, uint32_t) {
            if (std::strlen(text) > 4150)
                abort();
        };
        s.add_line = s.print_line;
        s.event_fire = [](ServerConnection *conn, Window *, ServerLine *line, const char *, int, int, int *,
                          EventExtra *) {
            // Handlers may repair words (a prefixless line gets the server's name), so only
            // the vector's shape is checked here. A prefixless NOTICE or PONG is rewritten at
            // fixed positions without moving last_word: the vector only has to end in a null.
            if (line) {
                if (line->last_word < 0 || line->last_word >= SERVERLINE_WORDS - 1)
                    abort();
                int n = 0;
                while (n < SERVERLINE_WORDS && line->words[n])
                    n++;
                if (n == SERVERLINE_WORDS)
                    abort();
            }
            if (parse_close_in_event)
                conn_destroy(conn);
            return 1;
        };
        return s;
    }();
    irc_set_seam(&seam);
    int mode = in.ConsumeIntegralInRange<int>(0, 2);
    std::string text = in.ConsumeRemainingBytesAsString();
    // Lines as the reader hands them on: no CR, no LF, no NUL, at most 601 characters.
    std::string clean;
    for (char c : text)
        if (c && c != '\r' && c != '\n' && clean.size() < 601)
            clean += c;
    if (mode == 0) {
        ServerLine *line = static_cast<ServerLine *>(calloc(1, sizeof(ServerLine)));
        memcpy(line->raw, clean.data(), clean.size());
        irc_tokenize_line(line);
        parse_check_words(line);
        free(line);
    } else {
        // The line lives in a buffer of exactly its size, so any read past it is caught.
        char *exact = static_cast<char *>(malloc(clean.size() + 1));
        memcpy(exact, clean.data(), clean.size());
        exact[clean.size()] = 0;
        ServerConnection *conn = conn_create(nullptr);
        conn->socket = 9;
        conn->connected = 1;
        conn->registration = 3;
        parse_close_in_event = mode == 2;
        irc_dispatch_line(exact, conn);
        if (conn_is_valid(conn)) {
            conn->socket = -1;
            conn_destroy(conn);
        }
        free(exact);
    }
    conn_release_retired();  // as the message loop would between two messages
    irc_set_seam(nullptr);
    return 0;
}
