/* Colour maps. */
#include "kavro/kil/kil_colormap.h"

#include <stdlib.h>
#include <string.h>

/* Bytes per table entry. The 0 for other datatypes is what makes kil_colormap_create refuse them. */
int32_t kil_colormap_entry_size(uint32_t datatype) {
    switch (datatype) {
        case 1:
            return 3;
        case 2:
            return 4;
        case 32:
            return 6;
        case 0x2000000:
            return 12;
        default:
            return 0;
    }
}

kil_colormap* kil_colormap_create(int32_t width, int32_t height, int32_t depth, uint32_t datatype) {
    int64_t entry = kil_colormap_entry_size(datatype);
    if (entry == 0 || width <= 0 || height <= 0 || depth <= 0)
        return NULL;
    /* In 64 bits: the 32-bit table size must not wrap. */
    int64_t size = (int64_t)width * height * depth * entry;
    /* tablesize is an int32, so larger tables are refused. A 33x33x33 map of datatype 2 takes
       35937 * 4 = 143748 bytes. */
    if (size > INT32_MAX)
        return NULL;
    kil_colormap* map = (kil_colormap*)calloc(1, sizeof *map);
    if (!map)
        return NULL;
    /* The tag that fill and destroy check before touching the map. */
    map->kind = KIL_TYPE_COLORMAP;
    map->datatype = datatype;
    map->width = width;
    map->height = height;
    map->depth = depth;
    map->tablesize = (int32_t)size;
    /* The contents are indeterminate until kil_colormap_fill is called. */
    map->table = malloc((size_t)size);
    if (!map->table) {
        free(map);
        return NULL;
    }
    return map;
}

/* Copies the whole table, so the source must hold at least tablesize bytes; there is no partial
   fill. Returns 1 on refusal. */
int kil_colormap_fill(kil_colormap* map, const void* table) {
    if (!map || map->kind != KIL_TYPE_COLORMAP || !map->table || !table)
        return 1;
    memcpy(map->table, table, (size_t)map->tablesize);
    return 0;
}

int kil_colormap_destroy(kil_colormap* map) {
    if (!map || map->kind != KIL_TYPE_COLORMAP)
        return 1;
    free(map->table);
    free(map);
    return 0;
}
