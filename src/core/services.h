// Services of core parts that other code reaches through this header; those not written
// yet answer through stand-ins (core/standins.cpp).
#pragma once

#include <cstdint>

#include "core/timefmt.h"
