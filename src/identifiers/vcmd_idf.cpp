// $vcmd, $vcmdver and $vcmdstat: the voice-command phrases, engine and state.
#include "core/textline.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "media/vcmd.h"

// Selectors 1 and 2 answer from vcmd_query without arguments; otherwise the argument picks an
// entry from vcmd_phrases, with an empty answer when lists_pick leaves no entry.
int idf_vcmd(IdfCall *call)
{
    if (call->selector == 1 || call->selector == 2) {
        char out[BUF_LINE];
        vcmd_query(out, call->selector);
        return idf_answer(call, out);
    }
    int answer;
    if (!idf_args_ready(call, 99, 1, 1, &answer))
        return answer;
    TextLine *entry;
    if (!lists_pick(call, vcmd_phrases, lists_n(idf_arg_text(call, 0)), &entry, &answer))
        return answer;
    return idf_answer(call, entry ? entry->text : "");
}
