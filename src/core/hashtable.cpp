#include "core/hashtable.h"

#include <cstdlib>
#include <cstring>

#include "core/sysutil.h"

static const HashAllocSeam hash_system_alloc = {calloc, malloc};
static const HashAllocSeam *hash_alloc = &hash_system_alloc;

void hash_set_alloc_seam(const HashAllocSeam *seam)
{
    hash_alloc = seam ? seam : &hash_system_alloc;
}

// Index slots a table starts with; the index doubles before it is half full.
constexpr uint32_t HASH_INDEX_FIRST = 16;

static void index_init(HashTable *table)
{
    if (table->buckets && (table->index = (HashSlot *)hash_alloc->zeroed(HASH_INDEX_FIRST, sizeof(HashSlot))))
        table->index_mask = HASH_INDEX_FIRST - 1;
}

static HashTable *init_buckets(HashTable *table, uint32_t count)
{
    table->buckets = (HashItem **)hash_alloc->zeroed(count, sizeof(HashItem *));
    table->count = table->buckets ? count : 0;
    table->items = 0;
    table->grows_from = 0;
    table->index = nullptr;
    table->index_mask = 0;
    return table;
}

HashTable *hash_init(HashTable *table, uint32_t requested)
{
    if (!table)
        return table;
    init_buckets(table, requested | 1u);  // odd counts spread the shifted hashes better
    index_init(table);
    return table;
}

HashTable *hash_init_growing(HashTable *table, uint32_t requested)
{
    if (!table)
        return table;
    uint32_t count = 15;
    while (count < requested && count < 0x3fffffffu)
        count = count * 2 + 1;
    init_buckets(table, count);
    table->grows_from = table->count;
    index_init(table);
    return table;
}

static int table_usable(const HashTable *table)
{
    return table && table->count && table->buckets;
}

static uint16_t key_tag(const char *key)
{
    if (!key[0])
        return 0;
    char c = key[0];
    hash_lower_ansi(&c, 1);
    return (uint16_t)(unsigned char)c;
}

uint32_t hash_key(const char *key)
{
    if (!key || !key[0])
        return 0;
    int len = (int)strnlen(key, HASH_KEY_MAX);
    char lowered[HASH_KEY_MAX + 1];
    memcpy(lowered, key, (size_t)len);
    lowered[len] = 0;
    hash_lower_ansi(lowered, len);
    uint32_t h = 0;
    for (int i = 0; i < len; i++) {
        h ^= (unsigned char)lowered[i];
        h <<= 1;
    }
    return h;
}

static int key_acceptable(const char *key)
{
    return key && strnlen(key, HASH_KEY_MAX + 1) <= (size_t)HASH_KEY_MAX;
}

// The well-mixed hash: FNV-1a over the ASCII-lowered bytes (keys differ in the case of ASCII
// letters only), then a final mix so that keys alike but for their last digits spread over all
// the buckets.
static uint32_t mixed_key_hash(const char *key)
{
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)key; *p; p++) {
        unsigned char c = *p;
        if (c >= 'A' && c <= 'Z')
            c += 32;
        h = (h ^ c) * 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// A fixed table's index slot: the well-mixed hash of all but the key's last byte, plus that
// byte. Keys alike but for their last character (item1, item2 ...) lie in neighbouring slots,
// so that a run of them, as a script's loop adds or reads them, finds its slots already
// fetched instead of missing the cache once a key.
static uint32_t index_key_hash(const char *key)
{
    uint32_t h = 2166136261u;
    unsigned last = 0;
    for (const unsigned char *p = (const unsigned char *)key; *p; p++) {
        if (p != (const unsigned char *)key)
            h = (h ^ last) * 16777619u;
        last = text_lower_ascii((char)*p);
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h + last;
}

// The stored hash of a key: a growing table's bucket, a fixed table's index slot.
static uint32_t item_hash(const HashTable *table, const char *key)
{
    return table->grows_from ? mixed_key_hash(key) : index_key_hash(key);
}

// The bucket a key belongs in: a fixed table's by the hash scripts reckon with.
static HashItem **bucket_of(const HashTable *table, const char *key, uint32_t mixed)
{
    return &table->buckets[(table->grows_from ? mixed : hash_key(key)) % table->count];
}

static void link_at_head(HashItem **head, HashItem *item)
{
    item->next = *head;
    if (*head)
        (*head)->link = &item->next;
    item->link = head;
    *head = item;
}

static void index_place(HashSlot *slots, uint32_t mask, HashItem *item, uint32_t hash)
{
    uint32_t i = hash & mask;
    while (slots[i].item)
        i = (i + 1) & mask;
    slots[i].item = item;
    slots[i].hash = hash;
}

// Takes the item's slot out, moving later slots of the probe run back so that none is cut off.
static void index_unlink(HashTable *table, HashItem *item)
{
    if (!table->index)
        return;
    HashSlot *slots = table->index;
    uint32_t mask = table->index_mask, i = item->hash & mask;
    while (slots[i].item && slots[i].item != item)
        i = (i + 1) & mask;
    if (!slots[i].item)
        return;
    for (uint32_t j = (i + 1) & mask; slots[j].item; j = (j + 1) & mask) {
        uint32_t home = slots[j].hash & mask;
        // The entry at j may fill the hole at i unless its home lies cyclically in (i, j].
        int stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i].item = nullptr;
}

// Doubles a table's index before it is half full; the slots' own hashes place the items again,
// so that no item is read. Without memory it fills further; at
// its last free slot it is given up and lookups walk the buckets.
static void index_make_room(HashTable *table)
{
    if (!table->index || (uint64_t)table->items * 2 < (uint64_t)table->index_mask + 1)
        return;
    HashSlot *slots = nullptr;
    uint32_t mask = table->index_mask * 2 + 1;
    if (table->index_mask < 0x7fffffffu)
        slots = (HashSlot *)hash_alloc->zeroed((size_t)mask + 1, sizeof(HashSlot));
    if (!slots) {
        if (table->items >= table->index_mask) {
            free(table->index);
            table->index = nullptr;
            table->index_mask = 0;
        }
        return;
    }
    for (uint32_t i = 0; i <= table->index_mask; i++)
        if (table->index[i].item)
            index_place(slots, mask, table->index[i].item, table->index[i].hash);
    free(table->index);
    table->index = slots;
    table->index_mask = mask;
}

// Doubles a growing table's buckets once it holds more than two items a bucket, when it has
// lost its index; the stored hashes place the items again. Without memory the chains just grow
// longer. With the index, lookups walk no chain: growing the buckets would only walk every item
// again, a cache miss each in a channel of tens of thousands.
static void grow_if_full(HashTable *table)
{
    if (!table->grows_from || table->index || table->items <= table->count * 2 || table->count >= 0x3fffffffu)
        return;
    uint32_t count = table->count * 2 + 1;
    HashItem **buckets = (HashItem **)hash_alloc->zeroed(count, sizeof(HashItem *));
    if (!buckets)
        return;
    for (uint32_t i = 0; i < table->count; i++) {
        for (HashItem *item = table->buckets[i], *next; item; item = next) {
            next = item->next;
            link_at_head(&buckets[item->hash % count], item);
        }
    }
    free(table->buckets);
    table->buckets = buckets;
    table->count = count;
}

// Finds the key's item by the index, or by its bucket where there is none. The tag and the
// mixed hash come back too, so that adding a key reckons them once.
static HashItem *find_item(const char *key, const HashTable *table, uint16_t *tag_out = nullptr,
                           uint32_t *mixed_out = nullptr)
{
    uint16_t tag = key_tag(key);
    uint32_t mixed = item_hash(table, key);
    if (tag_out)
        *tag_out = tag;
    if (mixed_out)
        *mixed_out = mixed;
    // Keys differ in the case of ASCII letters only.
    if (HashSlot *slots = table->index) {
        for (uint32_t i = mixed & table->index_mask; slots[i].item; i = (i + 1) & table->index_mask)
            if (slots[i].hash == mixed && slots[i].item->tag == tag && text_equal_nocase(slots[i].item->key, key))
                return slots[i].item;
        return nullptr;
    }
    for (HashItem *item = *bucket_of(table, key, mixed); item; item = item->next)
        if (item->hash == mixed && item->tag == tag && text_equal_nocase(item->key, key))
            return item;
    return nullptr;
}

// Links a new item for the key at the head of its bucket.
static void *insert_item(HashTable *table, uint16_t tag, uint32_t mixed, const char *key, void *data, int32_t length)
{
    HashItem *item = (HashItem *)hash_alloc->zeroed(1, sizeof(HashItem));
    if (!item)
        return nullptr;
    size_t len = strlen(key);
    item->key = (char *)hash_alloc->bytes(len + 1);
    if (!item->key) {
        free(item);
        return nullptr;
    }
    memcpy(item->key, key, len + 1);
    item->tag = tag;
    item->hash = mixed;
    item->data = data;
    item->length = length;
    link_at_head(bucket_of(table, key, mixed), item);
    table->items++;
    index_make_room(table);
    if (table->index)
        index_place(table->index, table->index_mask, item, mixed);
    grow_if_full(table);
    return data;
}

void *hash_add(const char *key, void *data, int32_t length, HashTable *table)
{
    if (!table_usable(table) || !key_acceptable(key))
        return nullptr;
    uint16_t tag = 0;
    uint32_t mixed = 0;
    if (HashItem *item = find_item(key, table, &tag, &mixed)) {
        void *previous = item->data;
        item->data = data;
        item->length = length;
        return previous;
    }
    return insert_item(table, tag, mixed, key, data, length);
}

void *hash_add_absent(const char *key, void *data, int32_t length, HashTable *table)
{
    if (!table_usable(table) || !key_acceptable(key))
        return nullptr;
    return insert_item(table, key_tag(key), item_hash(table, key), key, data, length);
}

void *hash_find(const char *key, HashItem **item_out, HashTable *table)
{
    if (item_out)
        *item_out = nullptr;
    if (!table_usable(table) || !key_acceptable(key))
        return nullptr;
    HashItem *item = find_item(key, table);
    if (!item)
        return nullptr;
    if (item_out)
        *item_out = item;
    return item->data;
}

void *hash_remove(const char *key, HashTable *table)
{
    if (!table_usable(table) || !key_acceptable(key))
        return nullptr;
    HashItem *item = find_item(key, table);
    if (!item)
        return nullptr;
    *item->link = item->next;
    if (item->next)
        item->next->link = item->link;
    index_unlink(table, item);
    void *data = item->data;
    free(item->key);
    free(item);
    if (table->items)
        table->items--;
    return data;
}

void hash_clear(HashTable *table, int free_buckets)
{
    if (!table)
        return;
    if (table->buckets) {
        for (uint32_t i = 0; i < table->count; i++) {
            for (HashItem *item = table->buckets[i], *next; item; item = next) {
                next = item->next;
                free(item->key);
                free(item);
            }
            table->buckets[i] = nullptr;
        }
    }
    if (table->index)
        memset(table->index, 0, ((size_t)table->index_mask + 1) * sizeof(HashSlot));
    table->items = 0;
    if (free_buckets) {
        free(table->buckets);
        table->buckets = nullptr;
        table->count = 0;
        free(table->index);
        table->index = nullptr;
        table->index_mask = 0;
    } else if (table->grows_from && table->count > table->grows_from) {
        // Back to the first size: a channel or network left behind should not keep its memory.
        if (HashItem **buckets = (HashItem **)hash_alloc->zeroed(table->grows_from, sizeof(HashItem *))) {
            free(table->buckets);
            table->buckets = buckets;
            table->count = table->grows_from;
        }
    }
    if (!free_buckets && table->grows_from && (!table->index || table->index_mask + 1 > HASH_INDEX_FIRST)) {
        // The index too, and one lost for want of memory is made again.
        if (HashSlot *slots = (HashSlot *)hash_alloc->zeroed(HASH_INDEX_FIRST, sizeof(HashSlot))) {
            free(table->index);
            table->index = slots;
            table->index_mask = HASH_INDEX_FIRST - 1;
        }
    }
}

#ifndef _WIN32
// Without the system's conversion, lower as the Western code page (1252) does.
void hash_lower_ansi(char *text, int len)
{
    for (int i = 0; i < len; i++) {
        unsigned char c = (unsigned char)text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c += 32;
        else if (c == 0x8A || c == 0x8C || c == 0x8E)
            c += 16;
        else if (c == 0x9F)
            c = 0xFF;
        text[i] = (char)c;
    }
}
#endif
