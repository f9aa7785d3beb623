// Look-up of metadata inside one compressed sample of the intermediate
// codec: the tagged segments of the sample and the items of its metadata
// chunks.
//
// A sample is a run of 8-byte segments: a big-endian signed 16-bit tag (a
// negative tag stands for its absolute value), a big-endian 16-bit value,
// two unused bytes and, in a metadata chunk's segment, the chunk's length
// in 4-byte words (big-endian). Segments whose tag has bit 0x2000 carry
// value + (tag's low byte << 16) words of payload, those with bit 0x4000 or
// tag 2 carry value words; group starts (high byte 0x21 and 0x22) are
// followed by their members as ordinary segments. A metadata chunk (tag
// 0x4002 or 0x6000) holds items: a four-character key, a little-endian word
// whose low 24 bits are the data length in bytes and whose top 8 bits are
// the type character, and the data padded with zero to whole words.
//
// Every read stays inside [data, data + length): a segment, item header or
// item data that does not fit is not found. The functions keep no state and
// never write to the sample; any thread.
#pragma once

#include <cstdint>

// The address just after the first segment with the tag, with its value;
// null when not found.
const void* GetTupletAddr(const void* data, int length, int tag, int16_t* value);
// 1 when GetTupletAddr finds the tag, else 0.
int GetTuplet(const void* data, int length, int tag, int16_t* value);
// The data address of the first item of the first metadata chunk, with its
// key, data length, type and the chunk's length in bytes; null when there
// is no chunk or its first item does not fit. Outputs may be null.
const void* MetaDataFindFirst(const void* data, int length, int* chunkBytes, int* key, int* itemLength, char* itemType);
// The item after the one whose data address is given, in the chunk whose
// first item's data address *chunkCursor holds; past that chunk's end the
// first item of the next chunk, *chunkCursor then moving to it. Null when
// there is none (the cursor stays).
const void* MetaDataFindNext(const void* data, int length, const char** chunkCursor, const void* itemData, int* key,
                             int* itemLength, char* itemType);
// The data address of the first item with the key in any metadata chunk of
// the sample, with its length and type; null when absent.
const void* MetaDataFindInSample(const void* data, int length, int key, int* itemLength, char* itemType);
