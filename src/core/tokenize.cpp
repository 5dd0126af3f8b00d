/*
 * Splits a text into a linked list of its non-empty pieces.
 */
#include "core/textline.h"

TextLine *script_tokenize(char *text, char separator)
{
    if (!text)
        return nullptr;
    TextLine *head = nullptr;
    char *p = text;
    while (*p) {
        while (*p == separator)
            p++;
        if (!*p)
            break;
        char *end = p;
        while (*end && *end != separator)
            end++;
        // The piece is terminated in place only while it is appended, so the text must be
        // writable; it is restored before the failure check.
        char saved = *end;
        *end = 0;
        TextLine *h = list_append(head, (const char *)p, 0);
        *end = saved;
        if (!h) {
            list_free(&head);
            return nullptr;
        }
        head = h;
        p = end;
    }
    return head;
}
