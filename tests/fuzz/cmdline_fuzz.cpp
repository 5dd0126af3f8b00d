// The start-up command line and irc: links, with the outside world recorded only.
#include "fuzz_util.h"

#include "core/text.h"
#include "app/cmdline.h"
#include "app/services.h"

namespace {

// Runs one text through either the irc: link parser or the command line parser, then requires
// every stored result to fit its buffer. The parsers leave their results in globals, so
// cmdline_reset comes before each parse. Requests to the outside end in the seam: locations are
// only measured, and take, drawn before parsing, decides whether a link may be handed off.
void apply_location(int, const char *folder, const char *file)
{
    if ((folder && std::strlen(folder) > BUF_PATH_CAP) || (file && std::strlen(file) > BUF_PATH_CAP))
        abort();
}
int take = 0;
int hand_off(const char *link) { return take && std::strlen(link) <= BUF_PATH_CAP; }
const CmdlineSeam seam = {apply_location, hand_off};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cmdline_set_seam(&seam);
    FuzzedDataProvider in(data, size);
    take = in.ConsumeBool();
    int use_url = in.ConsumeBool();
    std::string text = fuzz_text(in, 5000);
    cmdline_reset();
    if (use_url) {
        FuzzBuf link(text, BUF_PATH);
        char server[BUF_NAME], channels[BUF_NAME], port[BUF_NAME], nick[BUF_NAME];
        cmdline_parse_irc_url(link.data(), server, channels, port, nick);
    } else {
        // Sized to the text and its terminator, with no spare room.
        FuzzBuf line(text, text.size() + 1);
        cmdline_parse_text(line.data());
    }
    for (const char *s : {cmdline_server, cmdline_port, cmdline_channels, cmdline_link_password, cmdline_nick, cmdline_anick})
        if (std::strlen(s) > BUF_NAME_CAP)
            abort();
    if (std::strlen(cmdline_link) > BUF_PATH_CAP)
        abort();
    return 0;
}
