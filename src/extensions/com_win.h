// Script COM objects as the system holds them: named automation objects, the typed arguments
// of their last call and its outcome.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "extensions/com.h"
#include "extensions/place.h"

struct ServerConnection;

struct ComArgument {
    char name[258];
    VARIANT value;
    int wrapper;       // passed as a VARIANT by reference
    int byref;
    int param_index;   // where it lies in the call's parameters, -1 when none
    ComArgument *next;
};

struct ScriptComObject {
    char name[306];
    char progid[306];
    char member[308];
    IDispatch *dispatch;
    IUnknown *unknown;
    IStream *stream;
    char result_name[306];   // a returned object is registered under it
    WORD flags;              // 1 method, 2 property get, 4 property put, 8 put by reference
    VARIANT result;
    EXCEPINFO excep;
    UINT argerr;
    HRESULT status;
    ScriptPlace place;       // where the object was opened, or its last $comcall made
    char callback[306];
    HANDLE thread;
    HANDLE start_event;
    int inuse;
    int exception;           // the last call raised an exception
    ComArgument *args;
    ScriptComObject *next;
};

extern ScriptComObject *com_list;

// The object of a name (any case), or null.
ScriptComObject *com_find(const char *name);
// Text to a value of the type: 1 done, 0 it could not be converted, -1 an object name that
// names no open object.
int com_text_to_variant(const char *text, int vartype, VARIANT *out);
// A value as text (by-reference values followed, a wrapped VARIANT unwrapped), at most 4150
// bytes into out (4200).
void com_variant_to_text(const VARIANT *value, char *out);
