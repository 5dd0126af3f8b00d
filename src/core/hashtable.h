// A small fixed-size hash table from case-insensitive text keys to caller-owned data.
//
// Script hash tables, the internal address list and the channel nick lists all keep their
// lookups here. The table owns its items and their key copies; the data blocks stay the
// caller's, and every data pointer the table lets go of is handed back to be freed.
// A script's table never grows: its bucket count is fixed (and odd) when it is made, and its
// hash is the one scripts can reckon with. That hash crowds keys alike but for their digits into
// a few long chains, so such a table also keeps an index by a well-mixed hash, which lookups use;
// the chains keep their order for walking. The engine's own tables (the address list, the nick
// lists), whose size and order nothing outside sees, mix their keys well and look them up by
// such an index too; their buckets grow as they fill only once the index is lost.
#pragma once

#include <cstddef>
#include <cstdint>

struct HashItem {
    char *key;          // heap copy, owned by the item
    uint16_t tag;       // lower-cased first byte of the key, 0 for an empty key
    uint32_t hash;      // the key's well-mixed hash: a growing table's bucket, a fixed one's index slot
    void *data;         // owned by the caller
    int32_t length;     // bytes of data, or -1 for a NUL-terminated text
    HashItem *next;     // next item of the same bucket
    HashItem **link;    // the pointer that points at this item in its bucket, for removal
};

// A slot of a table's index (open addressing): the item and its mixed hash, so that a
// probe reads the item only when the hashes agree.
struct HashSlot {
    HashItem *item;     // null: empty
    uint32_t hash;
};

struct HashTable {
    uint32_t count;     // always odd; 0 when there is no bucket array
    uint32_t items;
    HashItem **buckets;
    uint32_t grows_from;  // a growing table's first bucket count; 0 for a fixed one
    // The table's index: slots by the mixed hash, a power of two of them (mask + 1), at
    // most half full. Null when it could not be made: lookups then walk the buckets.
    HashSlot *index;
    uint32_t index_mask;
};

// Longest key the table takes (the callers' line limit). Longer keys are refused.
constexpr int HASH_KEY_MAX = 4150;

// Makes the bucket array: an even count gets 1 added (0 becomes 1). When the array cannot
// be allocated the count is 0 and every later operation answers none.
HashTable *hash_init(HashTable *table, uint32_t requested);

// A table for the engine's own keys, looked up by its index; without one (memory ran out) it
// doubles its buckets when it holds more than two items a bucket. Cleared, its buckets and
// index go back to their first sizes. The count is one less than a power of two (at least 15).
HashTable *hash_init_growing(HashTable *table, uint32_t requested);

// Hash of the lower-cased key: h = (h ^ c) << 1 over its bytes. An empty key gives 0.
uint32_t hash_key(const char *key);

// Sets the key's data. An existing key gets the new data and length and its previous data
// pointer is returned; a new key goes to the head of its bucket and `data` is returned.
// Null on failure (no table, no memory, key too long); nothing is changed then.
void *hash_add(const char *key, void *data, int32_t length, HashTable *table);
// Adds a key the caller knows is not in the table, without looking for it first.
void *hash_add_absent(const char *key, void *data, int32_t length, HashTable *table);

// The key's data, or null. `item_out` (may be null) receives the item or null.
void *hash_find(const char *key, HashItem **item_out, HashTable *table);

// Removes the key's item and returns its data for the caller to free; null when absent.
void *hash_remove(const char *key, HashTable *table);

// Removes every item (data blocks are not freed). With free_buckets the bucket array goes
// too and the count becomes 0.
void hash_clear(HashTable *table, int free_buckets);

// The table's allocations; tests put their own in place to make them fail. Null puts the
// C library's back.
struct HashAllocSeam {
    void *(*zeroed)(size_t count, size_t size);
    void *(*bytes)(size_t size);
};
void hash_set_alloc_seam(const HashAllocSeam *seam);

// Lowers `len` bytes in place the way the system lowers ANSI text (letters of the active
// code page included). The key hash and the first-character tag use it.
void hash_lower_ansi(char *text, int len);
