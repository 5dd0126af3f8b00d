#include "extensions/hashtable.h"

#include <cstdlib>
#include <cstring>

#include "core/sysutil.h"

static const HashAllocSeam hash_system_alloc = {calloc, malloc};
static const HashAllocSeam *hash_alloc = &hash_system_alloc;

void hash_set_alloc_seam(const HashAllocSeam *seam)
{
    hash_alloc = seam ? seam : &hash_system_alloc;
}

HashTable *hash_init(HashTable *table, uint32_t requested)
{
    if (!table)
        return table;
    uint32_t count = requested | 1u;  // odd counts spread the shifted hashes better
    table->buckets = (HashItem **)hash_alloc->zeroed(count, sizeof(HashItem *));
    table->count = table->buckets ? count : 0;
    table->items = 0;
    table->grows_from = 0;
    return table;
}

HashTable *hash_init_growing(HashTable *table, uint32_t requested)
{
    if (!table)
        return table;
    uint32_t count = 15;
    while (count < requested && count < 0x3fffffffu)
        count = count * 2 + 1;
    hash_init(table, count);
    table->items = 0;
    table->grows_from = table->count;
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

// The growing tables' hash: FNV-1a over the ASCII-lowered bytes (keys differ in the case of
// ASCII letters only), then a final mix so that keys alike but for their last digits spread
// over all the buckets.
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

static uint32_t table_hash(const char *key, const HashTable *table)
{
    return table->grows_from ? mixed_key_hash(key) : hash_key(key);
}

// Doubles a growing table's buckets once it holds more than two items a bucket; the stored
// hashes place the items again. Without memory the chains just grow longer.
static void grow_if_full(HashTable *table)
{
    if (!table->grows_from || table->items <= table->count * 2 || table->count >= 0x3fffffffu)
        return;
    uint32_t count = table->count * 2 + 1;
    HashItem **buckets = (HashItem **)hash_alloc->zeroed(count, sizeof(HashItem *));
    if (!buckets)
        return;
    for (uint32_t i = 0; i < table->count; i++) {
        for (HashItem *item = table->buckets[i], *next; item; item = next) {
            next = item->next;
            HashItem **head = &buckets[item->hash % count];
            item->next = *head;
            *head = item;
        }
    }
    free(table->buckets);
    table->buckets = buckets;
    table->count = count;
}

// Finds the key's item; `link_out` receives the pointer that points at it (for removal).
// The bucket, the tag and the hash come back too, so that adding a key reckons them once.
static HashItem *find_item(const char *key, HashTable *table, HashItem ***link_out, HashItem ***bucket_out = nullptr,
                           uint16_t *tag_out = nullptr, uint32_t *hash_out = nullptr)
{
    uint16_t tag = key_tag(key);
    uint32_t hash = table_hash(key, table);
    HashItem **link = &table->buckets[hash % table->count];
    if (bucket_out)
        *bucket_out = link;
    if (tag_out)
        *tag_out = tag;
    if (hash_out)
        *hash_out = hash;
    for (HashItem *item = *link; item; link = &item->next, item = item->next) {
        // Keys differ in the case of ASCII letters only.
        if (item->tag == tag && (!table->grows_from || item->hash == hash) && text_equal_nocase(item->key, key)) {
            if (link_out)
                *link_out = link;
            return item;
        }
    }
    return nullptr;
}

static void *insert_item(HashTable *table, HashItem **head, uint16_t tag, uint32_t hash, const char *key, void *data,
                         int32_t length);

void *hash_add(const char *key, void *data, int32_t length, HashTable *table)
{
    if (!table_usable(table) || !key_acceptable(key))
        return nullptr;
    HashItem **head = nullptr;
    uint16_t tag = 0;
    uint32_t hash = 0;
    if (HashItem *item = find_item(key, table, nullptr, &head, &tag, &hash)) {
        void *previous = item->data;
        item->data = data;
        item->length = length;
        return previous;
    }
    return insert_item(table, head, tag, hash, key, data, length);
}

void *hash_add_absent(const char *key, void *data, int32_t length, HashTable *table)
{
    if (!table_usable(table) || !key_acceptable(key))
        return nullptr;
    uint32_t hash = table_hash(key, table);
    return insert_item(table, &table->buckets[hash % table->count], key_tag(key), hash, key, data, length);
}

// Links a new item for the key at the head of its bucket.
static void *insert_item(HashTable *table, HashItem **head, uint16_t tag, uint32_t hash, const char *key, void *data,
                         int32_t length)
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
    item->hash = hash;
    item->data = data;
    item->length = length;
    item->next = *head;
    *head = item;
    table->items++;
    grow_if_full(table);
    return data;
}

void *hash_find(const char *key, HashItem **item_out, HashTable *table)
{
    if (item_out)
        *item_out = nullptr;
    if (!table_usable(table) || !key_acceptable(key))
        return nullptr;
    HashItem *item = find_item(key, table, nullptr);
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
    HashItem **link = nullptr;
    HashItem *item = find_item(key, table, &link);
    if (!item)
        return nullptr;
    *link = item->next;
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
            // Removing the head by its own key keeps one road for every removal.
            while (table->buckets[i])
                hash_remove(table->buckets[i]->key, table);
        }
    }
    table->items = 0;
    if (free_buckets) {
        free(table->buckets);
        table->buckets = nullptr;
        table->count = 0;
    } else if (table->grows_from && table->count > table->grows_from) {
        // Back to the first size: a channel or network left behind should not keep its memory.
        if (HashItem **buckets = (HashItem **)hash_alloc->zeroed(table->grows_from, sizeof(HashItem *))) {
            free(table->buckets);
            table->buckets = buckets;
            table->count = table->grows_from;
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
