// Channel, nick, address and users-list identifiers.
#include <cstring>

#include "core/match.h"
#include "core/text.h"
#include "identifiers/builtins.h"

int idf_mask(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    char address[BUF_LINE];
    buf_copy(address, BUF_LINE, idf_arg_text(call, 0));
    long long type = idf_read_int(idf_arg_text(call, 1));
    char *bang = strchr(address, '!');
    // Types beyond the twenty give the whole address, as type 5 does.
    if (bang && !mask_from_address(address, type < 0 || type > 19 ? 5 : (int)type, call->conn))
        *bang = 0;
    buf_copy(call->value, BUF_LINE, address);
    return idf_done(call);
}
