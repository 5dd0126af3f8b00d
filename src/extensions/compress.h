// $compress and $decompress: files and binary variables as plain zlib streams.
#pragma once

#include <cstddef>

struct IdfCall;

int idf_compress(IdfCall *call);

// One stream over a file into another (or into itself): 0 done, 1 the source cannot be read,
// 2 the target cannot be created, 3 the stream failed (or the output could not be written),
// in which case the target is as it was.
int compress_file(const char *source, const char *target, int level);
int decompress_file(const char *source, const char *target);

// One stream over bytes in memory into a new buffer (freed by the caller with free): 0 done,
// 3 failed (nothing to free). The output grows geometrically, every growth checked.
int compress_memory(const unsigned char *data, size_t length, unsigned char **out, size_t *out_length, int level);
int decompress_memory(const unsigned char *data, size_t length, unsigned char **out, size_t *out_length);

// The growth of memory output; tests put their own in place to make it fail. Null puts
// realloc back.
void compress_set_grow_seam(void *(*grow)(void *block, size_t size));
