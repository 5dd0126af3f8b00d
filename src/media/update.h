// The update check's reading of an answer: its attributes, the version comparison and when
// the next automatic check is due.
#pragma once

#include <cstddef>
#include <cstdint>

// CR and LF become blanks, runs of blanks one blank, and the end is trimmed, in place. A
// leading blank stays: it is what makes a first attribute one.
void update_normalise(char *text);

// The value of the attribute " name=" (name without case, first occurrence) into out (size
// bytes): quoted values run to the same quote, others to the next blank; trimmed. 1, or 0 when
// the attribute is missing or empty. An attribute at the very start (no blank) is not one.
int update_attr(const char *answer, const char *name, char *out, size_t size);

// 1 when the announced version ("major.minor") is above the running one. A minor below 10
// counts tenfold (6.3 is 6.30); a text without a minor is 0.0.
int update_version_newer(const char *announced, const char *running);

// 1 when the automatic check is due: now at or after next, or next more than 30 whole days
// ahead (a clock set back).
int update_check_due(int64_t now, int64_t next);

// The next check time an answer's "next" (days) gives, or -1 for a value outside 1-30.
int64_t update_next_from_days(int64_t now, const char *days);

// The fields of the attribute named after the running version, "check,version,get,crc,news":
// each trimmed, the first (the program file's own check) skipped, a missing one empty, the CRC
// in hexadecimal (0 when not a number). The texts are size bytes each.
void update_version_fields(const char *value, char *version, char *get, uint32_t *crc, char *news, size_t size);
