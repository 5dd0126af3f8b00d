// The integer switches kept as positions of the [options] vectors n0..n8. Each position
// is one program-wide int; features read them through the names below. The table in
// options.cpp is the one definition of every position: its default, the correction made
// when it is read, and its meaning.
#pragma once

// Names a fixed grid of program-wide ints and declares the calls that fill, read and save it. A
// feature passes an OptionKey to option_get or option_set, which index g_options directly, while
// loading goes by the OptionPosition rows for defaults and corrections. The parser takes no
// context argument, so it keeps its place between calls: options_parse_begin must come before the
// options_next_int calls for a vector. A position is also the field's place in the saved text, so
// renumbering a key changes how existing settings are read.
constexpr int OPT_VECTOR_COUNT = 9;
// Width of each row of g_options, set by the longest vectors: n3, n4 and n7 have keys up to
// position 36, so they need 37 ints. Shorter vectors leave spare columns at the end of their row;
// n8, for example, has keys up to 25. Loops over a vector should therefore stop at its entry in
// g_option_vector_lengths, not at this constant.
constexpr int OPT_VECTOR_MAX = 37;

// Number of values in each vector.
extern const int g_option_vector_lengths[OPT_VECTOR_COUNT];

// g_options[v][p] is position p of vector nv.
extern int g_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];

// Address of one int in the grid: {4, 12} means g_options[4][12], the thirteenth field of n4. It
// is a plain pair with no range check, so the vector must be 0 to 8 and the position below that
// vector's length.
struct OptionKey {
    int vector;
    int position;
};

// Row flags.
constexpr int OPTF_UNUSED = 1;      // read into scratch and discarded, written as 0
// A separate bit from OPTF_UNUSED, so flags must be tested with & and can be combined. A value of
// 1 read from the settings stays 1 for this run but is saved as 0. That 0 is a present field, so
// the next load takes it as the value and does not fall back to the default.
constexpr int OPTF_WRITE_ZERO = 2;  // read and kept for this run, written as 0

// One row of the table: the value a position takes when its field is missing or empty,
// and the correction applied to the value read (null: none). Corrections run in position
// order, so one may look at (and reset) earlier positions.
struct OptionPosition {
    // Ties the row to its place in the grid. The same key is what options_find looks a row up by,
    // so two rows with one key would be ambiguous.
    OptionKey key;
    // options_reset_defaults stores this without calling correct, so it has to be a value the rest
    // of the program can use as it stands.
    int default_value;
    // Gets the value but not the key, so one function can serve several positions when the value
    // alone decides the result. A correction that depends on another option has to name that
    // option's key itself, and can rely on it having been read only if it comes earlier in the
    // order.
    int (*correct)(int value);
    // The row holds a pointer, not a copy of the text, so the string must live as long as the
    // table; a string literal does.
    const char *meaning;
    // Zero, or OPTF_ values joined with |. Zero means the value is read, kept and written back in
    // the ordinary way.
    int flags;
};

// The extern is needed because a const object at namespace scope is otherwise private to its own
// source file. The array size is not known here, so sizeof cannot give the number of rows.
extern const OptionPosition g_option_positions[];
// Upper bound for walking g_option_positions: valid row indexes run from 0 to one less than this.
extern const int g_option_position_count;

// Vector n0
constexpr OptionKey OPT_CONNECT_ON_START = {0, 0};
constexpr OptionKey OPT_SHOW_ADDRESSES = {0, 1};
constexpr OptionKey OPT_CHANNEL_BEEP_DEFAULT = {0, 2};
constexpr OptionKey OPT_IDENT_SERVER_ON = {0, 3};
constexpr OptionKey OPT_HIGHLIGHT_ON = {0, 4};
constexpr OptionKey OPT_NOTIFY_ON = {0, 5};
constexpr OptionKey OPT_DDE_QUEUE_INTERVAL = {0, 6};
constexpr OptionKey OPT_KICK_SWITCH = {0, 7};
constexpr OptionKey OPT_ACTION_SWITCH = {0, 8};
constexpr OptionKey OPT_IGNORE_ON = {0, 9};
constexpr OptionKey OPT_SWITCHBAR_FIXED_BUTTONS = {0, 10};
constexpr OptionKey OPT_ALIAS_FILES_SWITCH = {0, 11};
constexpr OptionKey OPT_AUTO_OP_ON = {0, 12};
constexpr OptionKey OPT_PROTECT_ON = {0, 13};
constexpr OptionKey OPT_DCC_SEND_REQUESTS = {0, 14};
// One above its partner OPT_DCC_SEND_REQUESTS, but that spacing is not a pattern:
// OPT_DCC_CHAT_REQUESTS is 17 and its _MIN is 19, with OPT_PERFORM_ON between them. Use the named
// key rather than adding 1 to another.
constexpr OptionKey OPT_DCC_SEND_REQUESTS_MIN = {0, 15};
constexpr OptionKey OPT_DCC_FOLDERS_SWITCH = {0, 16};
constexpr OptionKey OPT_DCC_CHAT_REQUESTS = {0, 17};
constexpr OptionKey OPT_PERFORM_ON = {0, 18};
constexpr OptionKey OPT_DCC_CHAT_REQUESTS_MIN = {0, 19};
// option_set stores the number as given; rounding is the separate job of dcc_packet_size_round,
// which for example turns 1000 into 1024.
constexpr OptionKey OPT_DCC_PACKET_SIZE = {0, 20};
constexpr OptionKey OPT_SINGLE_MESSAGE_WINDOW = {0, 21};
constexpr OptionKey OPT_MSG_ECHO = {0, 22};
constexpr OptionKey OPT_POPUP_FILES_SWITCH = {0, 23};
constexpr OptionKey OPT_DCC_FOLDERS_GET = {0, 24};
constexpr OptionKey OPT_DCC_CHAT_END_SWITCH = {0, 25};
constexpr OptionKey OPT_IDENT_CLOSE_IDLE = {0, 26};
constexpr OptionKey OPT_CHANLIST_FILTER_SWITCH = {0, 27};
constexpr OptionKey OPT_STRIP_LIMIT_ON = {0, 28};
// Read after OPT_STRIP_LIMIT_ON at 28, so a correction here could take that switch into account,
// while one on the switch could not yet see this value.
constexpr OptionKey OPT_STRIP_LIMIT = {0, 29};
constexpr OptionKey OPT_HIDE_PING_PONG = {0, 30};
constexpr OptionKey OPT_CNICK_ON = {0, 31};
constexpr OptionKey OPT_CUSTOM_IDENTIFIER_SWITCH = {0, 32};
constexpr OptionKey OPT_DCC_TYPE_WARNING = {0, 33};
// Highest key of n0, so the vector needs a length of at least 35. A new option goes after it, at
// 35, and needs its own table row and a longer entry in g_option_vector_lengths.
constexpr OptionKey OPT_TOOLBAR_CONFIRM_CONNECT = {0, 34};

// Vector n1
constexpr OptionKey OPT_EVENT_BEEP_COUNT = {1, 0};
constexpr OptionKey OPT_EVENT_BEEP_DELAY = {1, 1};
constexpr OptionKey OPT_ONLINE_TIME_SWITCH = {1, 2};
constexpr OptionKey OPT_STATUS_CAPTION_SWITCH = {1, 3};
// Hours, minutes and seconds are three independent ints with no carry between them: storing 75 in
// OPT_ONLINE_MINUTES leaves the hours as they were.
constexpr OptionKey OPT_ONLINE_HOURS = {1, 4};
constexpr OptionKey OPT_ONLINE_MINUTES = {1, 5};
constexpr OptionKey OPT_ONLINE_SECONDS = {1, 6};
constexpr OptionKey OPT_EDITBOX_MODE = {1, 7};
constexpr OptionKey OPT_REMOTE_FILES_SWITCH = {1, 8};
constexpr OptionKey OPT_CLOSE_CONNECTION_SWITCH = {1, 9};
constexpr OptionKey OPT_SKIP_MOTD = {1, 10};
constexpr OptionKey OPT_LOCAL_HOST_LOOKUP = {1, 11};
constexpr OptionKey OPT_AUTOLOG_CHANNELS = {1, 12};
constexpr OptionKey OPT_AUTOLOG_QUERIES = {1, 13};
constexpr OptionKey OPT_PRIVATE_SOUND = {1, 14};
constexpr OptionKey OPT_NOTICE_SOUND = {1, 15};
// Its correction uses options_monitor_count, so the value in force can depend on the machine as
// well as on the saved text. A test that replaces that function pointer must do so before the
// value is corrected.
constexpr OptionKey OPT_MULTI_MONITOR = {1, 16};
constexpr OptionKey OPT_QUERY_MINIMISED = {1, 17};
constexpr OptionKey OPT_QUERY_AUTO_WHOIS = {1, 18};
constexpr OptionKey OPT_SOUND_REQUESTS = {1, 19};
constexpr OptionKey OPT_ADD_LINE_SWITCH = {1, 20};
constexpr OptionKey OPT_INVITE_SOUND = {1, 21};
constexpr OptionKey OPT_TYPED_TEXT_SWITCH = {1, 22};
constexpr OptionKey OPT_AUTO_ARRANGE_ICONS = {1, 23};
constexpr OptionKey OPT_FSERVE_MAX_GETS = {1, 24};
constexpr OptionKey OPT_FLASH_SOUND_MODE = {1, 25};
constexpr OptionKey OPT_MINIMISE_TO_TRAY = {1, 26};
// Keeps position 27 occupied. Fields are found by counting commas, so dropping this one from the
// text would shift OPT_NICKLIST_SIDE and everything after it in n1 down by one.
constexpr OptionKey OPT_UNUSED_N1_27 = {1, 27};
constexpr OptionKey OPT_NICKLIST_SIDE = {1, 28};
constexpr OptionKey OPT_LINE_SPACING = {1, 29};
constexpr OptionKey OPT_ROLLUP_RIGHT_CLICK = {1, 30};
constexpr OptionKey OPT_BEEP_BUILTIN_SOUND = {1, 31};
constexpr OptionKey OPT_BEEP_PC_SPEAKER = {1, 32};
constexpr OptionKey OPT_CLICK_SOUND = {1, 33};
constexpr OptionKey OPT_CONFIRM_PASTE = {1, 34};
constexpr OptionKey OPT_CONFIRM_PASTE_LINES = {1, 35};

// Vector n2
constexpr OptionKey OPT_DCC_CHAT_END_PAGE = {2, 0};
constexpr OptionKey OPT_CONNECT_OPTIONS_AT_START = {2, 1};
constexpr OptionKey OPT_DCC_PAGE_SWITCH = {2, 2};
constexpr OptionKey OPT_DCC_OFFER_SOUND = {2, 3};
constexpr OptionKey OPT_LOCAL_INFO_METHOD = {2, 4};
constexpr OptionKey OPT_REMOTE_ON = {2, 5};
constexpr OptionKey OPT_CTCPS_ON = {2, 6};
constexpr OptionKey OPT_DEFAULT_USER_LEVEL = {2, 7};
constexpr OptionKey OPT_AUTO_CASCADE = {2, 8};
// The get and send timeouts are neighbours at 9 and 10, but OPT_DCC_TIMEOUT_CHAT is at 19, so the
// three cannot be walked as a run.
constexpr OptionKey OPT_DCC_TIMEOUT_GET = {2, 9};
constexpr OptionKey OPT_DCC_TIMEOUT_SEND = {2, 10};
constexpr OptionKey OPT_DCC_GET_ACCEPT_SWITCH = {2, 11};
constexpr OptionKey OPT_DCC_SEND_CLOSE_DEFAULT = {2, 12};
constexpr OptionKey OPT_EVENTS_ON = {2, 13};
constexpr OptionKey OPT_UNUSED_N2_14 = {2, 14};
// A different int from OPT_NOTIFY_PRESENCE_SWITCH_2 at {3, 23}; setting one does not change the
// other.
constexpr OptionKey OPT_NOTIFY_PRESENCE_SWITCH = {2, 15};
constexpr OptionKey OPT_UNUSED_N2_16 = {2, 16};
constexpr OptionKey OPT_FINGER_SERVER_SWITCH = {2, 17};
constexpr OptionKey OPT_JOIN_PART_QUIT_SWITCH = {2, 18};
constexpr OptionKey OPT_DCC_TIMEOUT_CHAT = {2, 19};
constexpr OptionKey OPT_FSERVE_LIMIT = {2, 20};
constexpr OptionKey OPT_FSERVE_MAX_SESSIONS = {2, 21};
constexpr OptionKey OPT_AUTO_TILE = {2, 22};
constexpr OptionKey OPT_ROTATE_GROUP_SERVERS = {2, 23};
constexpr OptionKey OPT_UNUSED_N2_24 = {2, 24};
constexpr OptionKey OPT_ROUTE_WHOIS = {2, 25};
constexpr OptionKey OPT_REJOIN_ON_CONNECT = {2, 26};
constexpr OptionKey OPT_REMOTE_EDITOR_SWITCH_1 = {2, 27};
constexpr OptionKey OPT_REMOTE_EDITOR_SWITCH_2 = {2, 28};
constexpr OptionKey OPT_NICKLIST_SHOW_PREFIX = {2, 29};
constexpr OptionKey OPT_NOTIFY_WINDOW_SWITCH = {2, 30};
constexpr OptionKey OPT_CTRL_TAB_CYCLES = {2, 31};
constexpr OptionKey OPT_SWAP_TAB_KEYS = {2, 32};
constexpr OptionKey OPT_WINDOWS_ON_TOP = {2, 33};
constexpr OptionKey OPT_KEY_COMMAND_176 = {2, 34};
constexpr OptionKey OPT_RELOAD_LOGS = {2, 35};

// Vector n3
constexpr OptionKey OPT_BUFFER_LINES = {3, 0};
constexpr OptionKey OPT_ESC_MINIMISES = {3, 1};
constexpr OptionKey OPT_URL_SORT_QUESTION_FIRST = {3, 2};
constexpr OptionKey OPT_LOG_DATED_NAMES = {3, 3};
constexpr OptionKey OPT_RECONNECT_AFTER_DROP = {3, 4};
constexpr OptionKey OPT_DCC_SEND_MINIMISED_DEFAULT = {3, 5};
constexpr OptionKey OPT_DELAY_AUTO_OP = {3, 6};
constexpr OptionKey OPT_TOOLBAR_SHOWN = {3, 7};
constexpr OptionKey OPT_UNUSED_N3_8 = {3, 8};
constexpr OptionKey OPT_DCC_FAST_SEND = {3, 9};
constexpr OptionKey OPT_AUTOJOIN_ON_INVITE = {3, 10};
// Shares position 11 with OPT_LOCAL_HOST_LOOKUP, but in n3 rather than n1. The vector number is
// what keeps the two apart, so a position alone does not identify an option.
constexpr OptionKey OPT_LOCAL_HOST_LOOKUP_2 = {3, 11};
constexpr OptionKey OPT_URL_CATCHER_PRINT = {3, 12};
constexpr OptionKey OPT_URL_CATCHER_ON = {3, 13};
constexpr OptionKey OPT_URL_OPEN_SWITCH_1 = {3, 14};
constexpr OptionKey OPT_URL_OPEN_SWITCH_2 = {3, 15};
constexpr OptionKey OPT_URL_LIST_SWITCH = {3, 16};
constexpr OptionKey OPT_SHUTDOWN_SWITCH = {3, 17};
constexpr OptionKey OPT_CTCP_SOUND_ACCEPT = {3, 18};
constexpr OptionKey OPT_CTCP_SOUND_SWITCH_1 = {3, 19};
constexpr OptionKey OPT_CTCP_SOUND_SWITCH_2 = {3, 20};
constexpr OptionKey OPT_UNUSED_N3_21 = {3, 21};
constexpr OptionKey OPT_KEEP_CHANNEL_WINDOWS = {3, 22};
constexpr OptionKey OPT_NOTIFY_PRESENCE_SWITCH_2 = {3, 23};
constexpr OptionKey OPT_DCC_TRANSFER_SOUND = {3, 24};
constexpr OptionKey OPT_INVITE_SWITCH = {3, 25};
constexpr OptionKey OPT_DCC_GET_TARGET_SWITCH = {3, 26};
constexpr OptionKey OPT_OPTIONS_PAGE = {3, 27};
constexpr OptionKey OPT_FINGER_SERVER_ON = {3, 28};
constexpr OptionKey OPT_LOG_DATE_PERIOD = {3, 29};
// The switch, the minutes and the countdown sit together at 30 to 32 and are read in that order.
// Related keys are elsewhere: OPT_DCC_IGNORE_MODE is {4, 3} and OPT_DCC_IGNORE_OPTION is {6, 27}.
constexpr OptionKey OPT_DCC_IGNORE_TIMED = {3, 30};
constexpr OptionKey OPT_DCC_IGNORE_MINUTES = {3, 31};
constexpr OptionKey OPT_DCC_IGNORE_COUNTDOWN = {3, 32};
constexpr OptionKey OPT_DCC_OFFER_SWITCH = {3, 33};
constexpr OptionKey OPT_SHOW_NAMES_ON_JOIN = {3, 34};
constexpr OptionKey OPT_LOG_COLOUR_CODE = {3, 35};
// Position 36 is the last that fits OPT_VECTOR_MAX. Another n3 option would need that constant
// raised first, or its key would index past the end of the row.
constexpr OptionKey OPT_DCC_PASSIVE = {3, 36};

// Vector n4
constexpr OptionKey OPT_CTRL_K_POPUP = {4, 0};
constexpr OptionKey OPT_QUERY_BEEP_DEFAULT = {4, 1};
constexpr OptionKey OPT_DCC_SEND_OFFER_SWITCH = {4, 2};
constexpr OptionKey OPT_DCC_IGNORE_MODE = {4, 3};
constexpr OptionKey OPT_PRIVATE_ACTION_SWITCH = {4, 4};
constexpr OptionKey OPT_CHANLIST_MIN_USERS = {4, 5};
constexpr OptionKey OPT_CHANLIST_MAX_USERS = {4, 6};
constexpr OptionKey OPT_CHANLIST_FILTER_1 = {4, 7};
constexpr OptionKey OPT_CHANLIST_FILTER_2 = {4, 8};
constexpr OptionKey OPT_AFTER_LOGON_SWITCH = {4, 9};
// Not next to its siblings: filters 1 and 2 are at 7 and 8, and position 9 is
// OPT_AFTER_LOGON_SWITCH. A loop over three positions from 7 would touch that switch and skip this
// one.
constexpr OptionKey OPT_CHANLIST_FILTER_3 = {4, 10};
constexpr OptionKey OPT_TIMESTAMP_DEFAULT = {4, 11};
// Read thirteen fields before OPT_DCC_LAST_PORT at 25. A check that the two form a proper range
// during loading therefore belongs to the last port's correction, since this one runs before the
// other end is known.
constexpr OptionKey OPT_DCC_FIRST_PORT = {4, 12};
constexpr OptionKey OPT_SERVER_TO_TOP = {4, 13};
constexpr OptionKey OPT_RETRY_ON = {4, 14};
constexpr OptionKey OPT_RETRY_MAX = {4, 15};
constexpr OptionKey OPT_CONNECT_TIMEOUT = {4, 16};
constexpr OptionKey OPT_NOTIFY_WINDOW_SWITCH_2 = {4, 17};
constexpr OptionKey OPT_CTCP_SWITCH = {4, 18};
constexpr OptionKey OPT_AUTOJOIN_FOLDER_SWITCH = {4, 19};
constexpr OptionKey OPT_SWITCHBAR_SIDE = {4, 20};
constexpr OptionKey OPT_MARK_INACTIVE = {4, 21};
constexpr OptionKey OPT_DCC_WINDOW_BUTTONS = {4, 22};
constexpr OptionKey OPT_UWHO_SWITCH = {4, 23};
constexpr OptionKey OPT_UNUSED_N4_24 = {4, 24};
constexpr OptionKey OPT_DCC_LAST_PORT = {4, 25};
constexpr OptionKey OPT_QUERY_TO_MESSAGE_WINDOW = {4, 26};
constexpr OptionKey OPT_ATTENTION_COLOUR_MESSAGE = {4, 27};
constexpr OptionKey OPT_NICKLIST_WIDTH = {4, 28};
constexpr OptionKey OPT_LOGVIEW_SORT = {4, 29};
constexpr OptionKey OPT_ATTENTION_COLOUR_EVENT = {4, 30};
constexpr OptionKey OPT_NUMERIC_SWITCH_3 = {4, 31};
constexpr OptionKey OPT_IRC_LINKS_REGISTER = {4, 32};
constexpr OptionKey OPT_IRC_LINKS_HANDLE = {4, 33};
constexpr OptionKey OPT_TRANSPARENCY = {4, 34};
constexpr OptionKey OPT_LOGVIEW_NAMES_ONLY = {4, 35};
constexpr OptionKey OPT_JOIN_FOLDER_ON_CONNECT = {4, 36};

// Vector n5
constexpr OptionKey OPT_STATUS_IN_FRAME = {5, 0};
constexpr OptionKey OPT_CHANNEL_IN_FRAME = {5, 1};
constexpr OptionKey OPT_QUERY_IN_FRAME = {5, 2};
constexpr OptionKey OPT_DCC_IN_FRAME = {5, 3};
constexpr OptionKey OPT_FINGER_IN_FRAME = {5, 4};
constexpr OptionKey OPT_NOTIFY_IN_FRAME = {5, 5};
constexpr OptionKey OPT_URLS_IN_FRAME = {5, 6};
constexpr OptionKey OPT_CHANLIST_IN_FRAME = {5, 7};
constexpr OptionKey OPT_LINKS_IN_FRAME = {5, 8};
constexpr OptionKey OPT_FSERVE_IN_FRAME = {5, 9};
constexpr OptionKey OPT_OLD_DEFAULT_PORT = {5, 10};
constexpr OptionKey OPT_PDCC_SIZE = {5, 11};
constexpr OptionKey OPT_NOTICE_SWITCH = {5, 12};
constexpr OptionKey OPT_FAST_TEXT = {5, 13};
constexpr OptionKey OPT_BEEP_ON = {5, 14};
constexpr OptionKey OPT_LOG_CLOSE_AFTER_WRITE = {5, 15};
constexpr OptionKey OPT_DCC_CHAT_IN_FRAME = {5, 16};
constexpr OptionKey OPT_FLOOD_ON = {5, 17};
// The four flood values are consecutive, 18 to 21, directly after OPT_FLOOD_ON at 17, so the
// switch is already read when any of their corrections runs.
constexpr OptionKey OPT_FLOOD_VALUE_1 = {5, 18};
constexpr OptionKey OPT_FLOOD_VALUE_2 = {5, 19};
constexpr OptionKey OPT_FLOOD_VALUE_3 = {5, 20};
constexpr OptionKey OPT_FLOOD_VALUE_4 = {5, 21};
constexpr OptionKey OPT_SWITCHBAR_SHOWN = {5, 22};
constexpr OptionKey OPT_SWITCHBAR_ROW_HEIGHT = {5, 23};
constexpr OptionKey OPT_STRIP_FLAGS = {5, 24};
constexpr OptionKey OPT_LOG_STRIP_CODES = {5, 25};
constexpr OptionKey OPT_LOAD_SWITCH = {5, 26};
constexpr OptionKey OPT_DCC_MAX_CPS = {5, 27};
constexpr OptionKey OPT_LOG_STATUS_UNDATED = {5, 28};
constexpr OptionKey OPT_AUTO_VOICE_ON = {5, 29};
constexpr OptionKey OPT_SWITCHBAR_EXTRA_ROWS = {5, 30};
constexpr OptionKey OPT_SWITCHBAR_WIDTH = {5, 31};
constexpr OptionKey OPT_DCC_FLUSH_RECEIVED = {5, 32};
constexpr OptionKey OPT_MENUBAR_SHOWN = {5, 33};
constexpr OptionKey OPT_SCRIPT_BACKUP = {5, 34};
constexpr OptionKey OPT_SCRIPT_EDITOR_SWITCH = {5, 35};

// Vector n6
constexpr OptionKey OPT_UNUSED_N6_0 = {6, 0};
constexpr OptionKey OPT_WINDOW_ORDER_ALPHA = {6, 1};
constexpr OptionKey OPT_OPTIONS_LIST_TOP = {6, 2};
// The seven _OPEN keys fill 3 to 9 without a gap. Their order is part of the saved format, so
// rearranging them would apply one saved state to another section.
constexpr OptionKey OPT_OPTIONS_CONNECT_OPEN = {6, 3};
constexpr OptionKey OPT_OPTIONS_IRC_OPEN = {6, 4};
constexpr OptionKey OPT_OPTIONS_OTHER_OPEN = {6, 5};
constexpr OptionKey OPT_OPTIONS_MOUSE_OPEN = {6, 6};
constexpr OptionKey OPT_OPTIONS_SOUNDS_OPEN = {6, 7};
constexpr OptionKey OPT_OPTIONS_DCC_OPEN = {6, 8};
constexpr OptionKey OPT_OPTIONS_DISPLAY_OPEN = {6, 9};
constexpr OptionKey OPT_UNUSED_N6_10 = {6, 10};
constexpr OptionKey OPT_TRAY_ALWAYS = {6, 11};
constexpr OptionKey OPT_START_IN_TRAY = {6, 12};
constexpr OptionKey OPT_TRAY_ICON_INDEX = {6, 13};
constexpr OptionKey OPT_NOTIFY_DISPLAY_SWITCH_1 = {6, 14};
constexpr OptionKey OPT_NOTIFY_DISPLAY_SWITCH_2 = {6, 15};
constexpr OptionKey OPT_FRAME_POSITION_FIXED = {6, 16};
constexpr OptionKey OPT_TRAY_LIGHTS = {6, 17};
constexpr OptionKey OPT_ANSI_TO_CODES = {6, 18};
constexpr OptionKey OPT_HIDE_MINIMISED_DESKTOP = {6, 19};
constexpr OptionKey OPT_MAIN_ON_TOP = {6, 20};
constexpr OptionKey OPT_LOG_CAP_ON = {6, 21};
// Comes right after OPT_LOG_CAP_ON. The two are stored separately, so turning the switch off
// through option_set leaves the size in place for when it is turned on again.
constexpr OptionKey OPT_LOG_CAP_SIZE = {6, 22};
constexpr OptionKey OPT_SCRIPT_EDITOR_SWITCH_2 = {6, 23};
constexpr OptionKey OPT_HOTLINKS_ON = {6, 24};
constexpr OptionKey OPT_UNUSED_N6_25 = {6, 25};
constexpr OptionKey OPT_LOG_STAMP_ON = {6, 26};
constexpr OptionKey OPT_DCC_IGNORE_OPTION = {6, 27};
constexpr OptionKey OPT_LISTBOX_RIGHT_SELECT = {6, 28};
constexpr OptionKey OPT_EDITOR_FIND_SWITCH = {6, 29};
constexpr OptionKey OPT_ATTENTION_COLOUR_HIGHLIGHT = {6, 30};
constexpr OptionKey OPT_LOG_NETWORK_NAMES = {6, 31};
constexpr OptionKey OPT_IDENT_SWITCH = {6, 32};
constexpr OptionKey OPT_ARRANGE_Z_ORDER = {6, 33};
constexpr OptionKey OPT_NICKLIST_AUTO_HIDE = {6, 34};
constexpr OptionKey OPT_NICKLIST_SHOW_ON_TAB = {6, 35};

// Vector n7
constexpr OptionKey OPT_EXIT_ASK_CHANNELS = {7, 0};
constexpr OptionKey OPT_EXIT_ASK_QUERIES = {7, 1};
constexpr OptionKey OPT_EXIT_ASK_CONNECTED = {7, 2};
constexpr OptionKey OPT_EXIT_ASK_ALWAYS = {7, 3};
constexpr OptionKey OPT_CHANNEL_FLASH_DEFAULT = {7, 4};
constexpr OptionKey OPT_QUERY_FLASH_DEFAULT = {7, 5};
constexpr OptionKey OPT_HIDE_CHANNEL_KEY = {7, 6};
constexpr OptionKey OPT_EXIT_ASK_DCC_SENDS = {7, 7};
constexpr OptionKey OPT_EXIT_ASK_DCC_CHATS = {7, 8};
constexpr OptionKey OPT_FLOOD_CTCP_SWITCH = {7, 9};
constexpr OptionKey OPT_PRIVATE_ACTION_SWITCH_2 = {7, 10};
constexpr OptionKey OPT_SWITCHBAR_BLINK = {7, 11};
constexpr OptionKey OPT_WATCH_SCRIPT_FOLDERS = {7, 12};
constexpr OptionKey OPT_AUTO_WHOIS_GUARD = {7, 13};
constexpr OptionKey OPT_FLOOD_QUEUE_SWITCH = {7, 14};
constexpr OptionKey OPT_EXIT_ASK_SONG = {7, 15};
constexpr OptionKey OPT_IAL_ON = {7, 16};
constexpr OptionKey OPT_EDITBOX_SPLIT_PERCENT = {7, 17};
constexpr OptionKey OPT_DCC_TRUSTED_ONLY = {7, 18};
constexpr OptionKey OPT_RETRY_DELAY = {7, 19};
constexpr OptionKey OPT_LOG_FOLDER_PER_NETWORK = {7, 20};
constexpr OptionKey OPT_ARRANGE_BY_CONNECTION = {7, 21};
// Positions 22 to 25 repeat the order of the first four exit keys: channels, queries, connected,
// always. Each is its exit counterpart plus 22, but they are separate ints and do not follow
// changes to the exit set.
constexpr OptionKey OPT_CLOSE_STATUS_ASK_CHANNELS = {7, 22};
constexpr OptionKey OPT_CLOSE_STATUS_ASK_QUERIES = {7, 23};
constexpr OptionKey OPT_CLOSE_STATUS_ASK_CONNECTED = {7, 24};
constexpr OptionKey OPT_CLOSE_STATUS_ASK_ALWAYS = {7, 25};
constexpr OptionKey OPT_FLOOD_CHECK_SWITCH = {7, 26};
constexpr OptionKey OPT_FLOOD_REPORT_SWITCH = {7, 27};
constexpr OptionKey OPT_CAPTION_NETWORK = {7, 28};
constexpr OptionKey OPT_CAPTION_NICK = {7, 29};
constexpr OptionKey OPT_NETWORK_IN_TITLES_1 = {7, 30};
constexpr OptionKey OPT_NETWORK_IN_TITLES_2 = {7, 31};
constexpr OptionKey OPT_FOLLOW_ACTIVE_CONNECTION = {7, 32};
constexpr OptionKey OPT_RAISE_ACTIVE_CONNECTION = {7, 33};
constexpr OptionKey OPT_FAVOURITES_MENU = {7, 34};
constexpr OptionKey OPT_ARRANGE_BY_ORDER_LIST = {7, 35};
// Fills the last column of the n7 row, as position 36 also does in n3 and n4, so this vector
// cannot grow without a larger OPT_VECTOR_MAX.
constexpr OptionKey OPT_LAG_CHECK_ON = {7, 36};

// Vector n8
constexpr OptionKey OPT_TOOLBAR_SIDE = {8, 0};
constexpr OptionKey OPT_TREEBAR_SIDE = {8, 1};
constexpr OptionKey OPT_TREEBAR_SHOWN = {8, 2};
constexpr OptionKey OPT_TREEBAR_WIDTH = {8, 3};
constexpr OptionKey OPT_TREEBAR_FOLDER_COUNTS = {8, 4};
// Interrupts the treebar keys, which are at 1 to 4, 6, 7 and 22 to 24. The _SIDE, _SHOWN and
// _WIDTH keys for the switchbar are in n4 and n5, so the vectors do not divide options by feature.
constexpr OptionKey OPT_DESKTOP_SWITCHBAR_BUTTONS = {8, 5};
constexpr OptionKey OPT_TREEBAR_GROUP_FOLDERS = {8, 6};
constexpr OptionKey OPT_TREEBAR_DCC_FOLDERS = {8, 7};
constexpr OptionKey OPT_SYSTEM_MENU_SWITCH = {8, 8};
constexpr OptionKey OPT_NICK_SWITCH = {8, 9};
constexpr OptionKey OPT_SWITCHBAR_AUTO_ROWS = {8, 10};
constexpr OptionKey OPT_TOOLBAR_MULTI_ROW = {8, 11};
constexpr OptionKey OPT_BARS_LOCKED = {8, 12};
constexpr OptionKey OPT_TRAY_SINGLE_CLICK = {8, 13};
constexpr OptionKey OPT_DCC_CHAT_FLASH_DEFAULT = {8, 14};
constexpr OptionKey OPT_DCC_CHAT_BEEP_DEFAULT = {8, 15};
// Begins six consecutive sound keys, 16 to 21. Other _SOUND keys are in n1, n2 and n3, so this run
// is not the full set.
constexpr OptionKey OPT_DCC_CHAT_REQUEST_SOUND = {8, 16};
constexpr OptionKey OPT_JOIN_SOUND = {8, 17};
constexpr OptionKey OPT_PART_SOUND = {8, 18};
constexpr OptionKey OPT_KICK_SOUND = {8, 19};
constexpr OptionKey OPT_DCC_EVENT_SOUND = {8, 20};
constexpr OptionKey OPT_CONNECT_SOUND = {8, 21};
constexpr OptionKey OPT_TREEBAR_HEIGHT = {8, 22};
constexpr OptionKey OPT_TREEBAR_NOTIFY_NICKS = {8, 23};
constexpr OptionKey OPT_TREEBAR_RIGHT_CLICK = {8, 24};
// Highest key of n8, giving it a length of at least 26. Positions 26 to 36 exist in storage, so n8
// can take new options without a change to OPT_VECTOR_MAX.
constexpr OptionKey OPT_REMOTE_SWITCH = {8, 25};

// Lower limit in lines, kept here so that code outside the table can use the same number as a
// correction. By this limit 200 is too small and 500 itself is allowed.
constexpr int OPT_BUFFER_LINES_MIN = 500;

// Returns the stored int as it is, with no correction and no fallback to the default, so the grid
// must have been reset or loaded first. The key is not checked: a position of 37 would read
// outside the row.
inline int option_get(OptionKey k) { return g_options[k.vector][k.position]; }
// Changes the value in memory at once for every reader, but does not run the position's correction
// or save anything. For a number that may be out of range, pass it through options_corrected first
// and store the result. Like option_get, it relies on a valid key.
inline void option_set(OptionKey k, int value) { g_options[k.vector][k.position] = value; }

// Puts every position back to its default, without corrections.
void options_reset_defaults();
// The table row of a position, or null.
const OptionPosition *options_find(OptionKey k);
// A value as read from the settings, after its position's correction.
int options_corrected(OptionKey k, int value);

// Reads [options] n0..n8 of the main settings file with defaults and corrections.
void options_load_vectors();
// Parses vector text: the next comma-separated integer, or def for a missing or empty field.
void options_parse_begin(char *text);
// Call once per position, in order, even for values to be discarded, because each call moves on
// one field. With the text "5,,7" and def 1 throughout, successive calls give 5, 1, 7 and then 1
// again. The position is shared, so finish one vector before beginning another.
int options_next_int(int def);
// The text a vector is saved as ("%d" joined by ','), into out (a line buffer).
void options_format_vector(int vector, char *out, int size);

// Monitor count used by the multi-monitor correction; tests may replace it.
extern int (*options_monitor_count)();

// The DCC packet size asked for, as the power of two from 512 up to 65536 that holds it.
int dcc_packet_size_round(int n);
