// String-table ids of the script error texts and the message box of the memory error.
#pragma once

constexpr int STR_ERR_FEW_PARAMS = 2201;
constexpr int STR_ERR_NO_FILE = 2202;
constexpr int STR_ERR_MEMORY = 2203;
constexpr int STR_ERR_MEMORY_OF = 2204;
constexpr int STR_ERR_INVALID = 2206;
constexpr int STR_ERR_OPEN_FILE = 2207;
constexpr int STR_ERR_MEMORY_BOX = 2209;
constexpr int STR_ERR_WINDOW = 2210;
constexpr int STR_ERR_TOO_LONG = 2212;
constexpr int STR_ERR_LOCATION = 2213;
constexpr int STR_ERR_IDF_TOO_LONG = 2220;
constexpr int STR_ERR_LOCKED = 2222;
constexpr int STR_ERR_NOT_CONNECTED = 2225;
constexpr int STR_ERR_NOT_CONNECTED_ALONE = 2226;
constexpr int STR_ERR_LOCAL_HOST = 2227;
constexpr int STR_ERR_LOCAL_HOST_ALONE = 2228;
constexpr int STR_ERR_READ_FILE = 2233;
constexpr int STR_ERR_NESTING = 2234;
constexpr int STR_ERR_NOT_IN_EVENT = 2237;
constexpr int STR_ERR_HALTED_BREAK = 2301;
constexpr int STR_ERR_EVAL_INTERRUPTED = 2302;
constexpr int STR_ERR_DDE_PARAMS = 2303;
constexpr int STR_ERR_PICKER_PARAMS = 2304;
constexpr int STR_ERR_IN_EVENT = 2305;
constexpr int STR_PROMPT_CHANNEL = 3001;
constexpr int STR_ERR_PROMPT_IN_EVENT = 3002;
constexpr int STR_ERR_PICKER_EVENT = 2305;
constexpr int STR_HALTED = 2802;
constexpr int STR_ERR_BREAK = 2803;
constexpr int STR_ERR_NO_LABEL = 3403;
constexpr int STR_CMD_NOT_AVAILABLE = 2239;

// Shows the memory error of code 5 in a warning box captioned "Quib"; tests replace it.
extern void (*script_error_box)(const char *text);
void script_error_box_system(const char *text);
