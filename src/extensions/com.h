// Script COM objects: the parts that need no COM library (type words, the truth of a text,
// the names of automation failures, object numbers) and the $comerr state.
#pragma once

// One type argument of a $com call: "bstr", "i4* n", "variant bool", "dispatch* kid".
struct ComType {
    int vartype;      // the value's VARTYPE (the inner one for variant)
    int byref;        // passed by reference, its value read back
    int wrapper;      // passed as a VARIANT by reference holding a value of vartype
    char name[258];   // names a value to read back or an object to register; may be empty
};

// VARTYPE values the type words use (the automation numbers).
enum {
    COM_VT_I2 = 2, COM_VT_I4 = 3, COM_VT_R4 = 4, COM_VT_R8 = 5, COM_VT_CY = 6, COM_VT_DATE = 7,
    COM_VT_BSTR = 8, COM_VT_DISPATCH = 9, COM_VT_ERROR = 10, COM_VT_BOOL = 11, COM_VT_VARIANT = 12,
    COM_VT_UNKNOWN = 13, COM_VT_DECIMAL = 14, COM_VT_I1 = 16, COM_VT_UI1 = 17, COM_VT_UI2 = 18,
    COM_VT_UI4 = 19, COM_VT_I8 = 20, COM_VT_INT = 22, COM_VT_UINT = 23,
};

// 1 when the last /comopen, $com call or $comcall start failed.
extern int com_last_error;

// Reads a type argument: 0 when it is no type word (or variant lacks its inner word).
int com_parse_type(const char *text, ComType *out);
// The VARTYPE of one type word without marks, 0 when none.
int com_type_word(const char *word);
// The truth a bool argument gives its text: false for "false", "$false" and numbers whose
// integer value is 0.
int com_text_is_true(const char *text);
// The automation name .errortext gives a failure code, "" for others.
const char *com_error_name(long status);
// The place in the object list a number asks for: above 9998 counts as 9998, below 0 as 0.
long long com_object_number(long long n);

struct CommandContext;
int cmd_comclose(CommandContext *cmd);
int cmd_comopen(CommandContext *cmd);
int cmd_comreg(CommandContext *cmd);
