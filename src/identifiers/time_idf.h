// Time and date identifier handlers.
#pragma once

#include "identifiers/handler.h"

int idf_asctime(IdfCall *call);
int idf_date(IdfCall *call);
int idf_day(IdfCall *call);
int idf_ctime(IdfCall *call);
int idf_duration(IdfCall *call);
int idf_uptime(IdfCall *call);
