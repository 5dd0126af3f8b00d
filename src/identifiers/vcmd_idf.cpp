// $vcmd, $vcmdver and $vcmdstat: the voice-command phrases, engine and state.
#include <cstdlib>

#include "core/textline.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "media/vcmd.h"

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
    // Not a number counts as 0.
    const long n = std::strtol(idf_arg_text(call, 0), nullptr, 10);
    if (n <= 0)
        return idf_answer_number(call, list_count(vcmd_phrases));
    long at = 1;
    for (TextLine *e = vcmd_phrases; e; e = e->next, at++)
        if (at == n)
            return idf_answer(call, e->text);
    return idf_answer(call, "");
}
