// Stand-ins for the identifier evaluator's services: each answers the neutral value its
// callers accept and notes its call.
#include "core/standin.h"
#include "identifiers/services.h"

int text_wrap_lines(TextWrap *wrap)
{
    standin_called("text_wrap_lines");
    return 0;
}

int script_call_custom_ident(EvalContext *ctx, TextLine *token)
{
    standin_called("script_call_custom_ident");
    return 2;
}
