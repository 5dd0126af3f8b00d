/*
 * Turns the texts of a script COM call into plain values without calling a COM library. A type
 * argument becomes a ComType: com_parse_type takes blank-ended words off the front, looks each up
 * in the word table and keeps the rest as the name. The other helpers decide the truth of a text,
 * name a failure code and bring a number into the object list's range. They share no state;
 * com_last_error is defined here but set by the commands and calls that open or use objects.
 */
#include "extensions/com.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/text.h"
#include "identifiers/builtins.h"
#include "script/services.h"

int com_last_error = 0;

namespace {

struct ComTypeWord {
    const char *word;
    int vartype;
};

const ComTypeWord com_type_words[] = {
    {"variant", COM_VT_VARIANT}, {"i1", COM_VT_I1},          {"i2", COM_VT_I2},        {"i4", COM_VT_I4},
    {"i8", COM_VT_I8},           {"ui1", COM_VT_UI1},        {"ui2", COM_VT_UI2},      {"ui4", COM_VT_UI4},
    {"int", COM_VT_INT},         {"uint", COM_VT_UINT},      {"r4", COM_VT_R4},        {"r8", COM_VT_R8},
    {"cy", COM_VT_CY},           {"date", COM_VT_DATE},      {"decimal", COM_VT_DECIMAL},
    {"integer", COM_VT_I2},      {"string", COM_VT_BSTR},    {"bool", COM_VT_BOOL},    {"bstr", COM_VT_BSTR},
    {"error", COM_VT_ERROR},     {"dispatch", COM_VT_DISPATCH}, {"unknown", COM_VT_UNKNOWN},
    {"char", COM_VT_I1},         {"byte", COM_VT_UI1},       {"short", COM_VT_I2},     {"ushort", COM_VT_UI2},
    {"long", COM_VT_I4},         {"ulong", COM_VT_UI4},      {"float", COM_VT_R4},     {"double", COM_VT_R8},
    {"boolean", COM_VT_BOOL},    {"currency", COM_VT_CY},    {"single", COM_VT_R4},
};

// Copies the first blank-ended word of text without its '*' marks: 1 when one was there.
int com_take_word(const char **text, char *word, size_t size, int *starred)
{
    const char *p = *text;
    // n + 1 < size keeps a byte for the terminator: a 32-byte buffer takes 31 letters, and a
    // longer word fails instead of being cut into a different one.
    size_t n = 0;
    for (; *p && *p != ' '; p++) {
        if (*p == '*')
            *starred = 1;
        else if (n + 1 < size)
            word[n++] = *p;
        else
            return 0;
    }
    word[n] = 0;
    *text = *p ? p + 1 : p;
    // A lone "*" or a leading blank leaves no letters and is refused.
    return n > 0;
}

}  // namespace

int com_type_word(const char *word)
{
    for (const ComTypeWord &t : com_type_words)
        if (!strcasecmp(t.word, word))
            return t.vartype;
    return 0;
}

int com_parse_type(const char *text, ComType *out)
{
    // Example: "variant bool* x" sets wrapper, then vartype COM_VT_BOOL, byref 1 and name "x".
    // Marks from both words land in the same starred, so "variant* bool x" gives the same result.
    memset(out, 0, sizeof *out);
    char word[32];
    int starred = 0;
    if (!com_take_word(&text, word, sizeof word, &starred))
        return 0;
    int vt = com_type_word(word);
    if (!vt)
        return 0;
    if (vt == COM_VT_VARIANT) {
        out->wrapper = 1;
        if (!com_take_word(&text, word, sizeof word, &starred))
            return 0;
        vt = com_type_word(word);
        // A variant inside a variant is refused, as the inner word must name a real value type.
        if (!vt || vt == COM_VT_VARIANT)
            return 0;
    }
    out->vartype = vt;
    out->byref = starred;
    if (strlen(text) > 256)
        return 0;
    buf_copy(out->name, sizeof out->name, text);
    return 1;
}

int com_text_is_true(const char *text)
{
    if (!strcasecmp(text, "false") || !strcasecmp(text, "$false"))
        return 0;
    if (num_is_number(text))
        return idf_read_int(text) != 0;
    // Text that is neither a false word nor a number counts as true, the empty text included
    // unless num_is_number accepts it.
    return 1;
}

const char *com_error_name(long status)
{
    static const struct {
        unsigned long code;
        const char *name;
    } names[] = {
        {0x80020001, "DISP_E_UNKNOWNINTERFACE"}, {0x80020003, "DISP_E_MEMBERNOTFOUND"},
        {0x80020004, "DISP_E_PARAMNOTFOUND"},    {0x80020005, "DISP_E_TYPEMISMATCH"},
        {0x80020006, "DISP_E_UNKNOWNNAME"},      {0x80020007, "DISP_E_NONAMEDARGS"},
        {0x80020008, "DISP_E_BADVARTYPE"},       {0x80020009, "DISP_E_EXCEPTION"},
        {0x8002000A, "DISP_E_OVERFLOW"},         {0x8002000C, "DISP_E_UNKNOWNLCID"},
        {0x8002000E, "DISP_E_BADPARAMCOUNT"},    {0x8002000F, "DISP_E_PARAMNOTOPTIONAL"},
        {0x80020011, "DISP_E_NOTACOLLECTION"},
    };
    for (const auto &n : names)
        if (n.code == (unsigned long)(status & 0xFFFFFFFFul))
            return n.name;
    return "";
}

long long com_object_number(long long n)
{
    return n > 9998 ? 9998 : n < 0 ? 0 : n;
}
