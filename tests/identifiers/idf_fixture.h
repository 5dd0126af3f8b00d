// Calls an identifier handler the way the evaluator does once the arguments are
// evaluated: the identifier's token followed by its evaluated argument tokens.
#pragma once

#include <string>
#include <vector>

#include "core/text.h"
#include "core/textline.h"
#include "identifiers/handler.h"

struct IdfRun {
    TextLine *list = nullptr;
    char value[BUF_LINE];
    char work1[BUF_LINE];
    char work2[BUF_LINE];
    IdfCall call{};

    IdfRun() = default;
    IdfRun(const IdfRun &) = delete;
    ~IdfRun() { list_free(&list); }

    // args: the evaluated argument values; none leaves the arguments unsplit.
    int run(IdfHandler handler, const char *name, const std::vector<std::string> &args, int selector = 0,
            HWND window = nullptr)
    {
        prepare(name, args, selector, window);
        return handler(&call);
    }
    // Builds the tokens and the call without calling the handler.
    void prepare(const char *name, const std::vector<std::string> &args, int selector = 0, HWND window = nullptr)
    {
        list_free(&list);
        list = list_append(nullptr, name, 0);
        token_arg_count(list) = (intptr_t)args.size();
        for (size_t i = 0; i < args.size(); i++) {
            list = list_append(list, args[i].c_str(), TOKEN_EVALUATED);
            TextLine *t = list->prev;
            token_is_null(t) = args[i].empty();
            token_last_arg(t) = i + 1 == args.size();
        }
        value[0] = 0;
        call = IdfCall{};
        call.window = window;
        call.tokens = &list;
        call.ident = list;
        call.value = value;
        call.work1 = work1;
        call.work2 = work2;
        call.selector = selector;
    }
    std::string result() const { return value; }
    int tokens_left() const { return list_count(list); }
};
