// File and path identifier handlers.
#pragma once

#include "identifiers/handler.h"

// Declares the handlers for file, path, drive, script and INI identifiers; each takes the running
// IdfCall and returns an answer code for the evaluator.
int idf_file(IdfCall *call);
int idf_exists(IdfCall *call);
int idf_nofile(IdfCall *call);
int idf_nopath(IdfCall *call);
int idf_longfn(IdfCall *call);
int idf_getdir(IdfCall *call);
int idf_lines(IdfCall *call);
int idf_disk(IdfCall *call);
int idf_mklogfn(IdfCall *call);
int idf_quibdir(IdfCall *call);
int idf_script(IdfCall *call);
int idf_script_noargs(IdfCall *call);
int idf_filedialog(IdfCall *call);
int idf_ini(IdfCall *call);
