// Our MP3 library: reads the title, artist and comment of one MP3 file at a time.
// C interface with fixed-layout records, so that callers in any language can bind it.
#ifndef VBMP3_H
#define VBMP3_H

#include <stdint.h>
#if defined(_WIN32)
#include <wchar.h>
#endif

#if defined(_WIN32) && defined(VBMP3_BUILD)
#define VBMP3_API __declspec(dllexport)
#elif defined(_WIN32)
#define VBMP3_API __declspec(dllimport)
#else
#define VBMP3_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Text fields are in the caller's 8-bit code page, cut at a character boundary, rest zero.
   A text may fill its whole field, leaving no terminating zero: read at most the field's size.
   The year (tagText4) holds at most four bytes and always ends in a zero. */

typedef struct OpenInfo {
    char title[128];
    char openText2[128]; /* artist */
    int32_t openNumber3; /* bit rate, kbit/s */
    int32_t openNumber4; /* sampling rate, Hz */
    int32_t openNumber5; /* channels */
    int32_t openNumber6; /* playing time, seconds (estimate) */
} OpenInfo;

typedef struct TagInfo {
    char tagText1[128]; /* title */
    char artist[128];
    char tagText3[128]; /* album */
    char tagText4[5];   /* year */
    char comment[128];
    int32_t tagNumber6; /* track number */
    char tagText7[128]; /* genre */
} TagInfo;

/* 0: failure; any other value: success.
   vbmp3_open reads the file's tags and audio properties at once and makes it the current file
   (a failed open leaves none); vbmp3_getTagInfo fails when the current file has no tag.
   Not thread-safe: one caller at a time. */
VBMP3_API int16_t vbmp3_open(const char* path, OpenInfo* info);
#if defined(_WIN32)
/* vbmp3_open for a UTF-16 name, which may hold any character, and may be past the system's path
   limit. On Windows the 8-bit name of vbmp3_open is in the ANSI code page. */
VBMP3_API int16_t vbmp3_openW(const wchar_t* path, OpenInfo* info);
#endif
VBMP3_API int16_t vbmp3_getTagInfo(TagInfo* info);
VBMP3_API void vbmp3_close(void);

/* Bytes of a file that its caller has already read: its size, its first headSize bytes and its
   last tailSize bytes (either may be 0), and the identity of the file they were read from
   (inode 0: not known, the size alone tells). */
typedef struct Vbmp3Bytes {
    uint64_t fileSize;
    const uint8_t* head;
    uint64_t headSize;
    const uint8_t* tail;
    uint64_t tailSize;
    uint64_t device;
    uint64_t inode;
    int64_t modifiedSeconds;
    int64_t modifiedNanoseconds;
} Vbmp3Bytes;

/* vbmp3_open for a regular file read in part beforehand: what `bytes` holds is taken from it,
   and the file at `path` is opened only if other bytes are needed. Where the file is then no
   longer the one the bytes came from (another identity, size or modification time), the whole
   file is read afresh, so the fields never mix two versions. The bytes are used only during
   the call. */
VBMP3_API int16_t vbmp3_openBytes(const char* path, const Vbmp3Bytes* bytes, OpenInfo* info);
#if defined(_WIN32)
/* vbmp3_openBytes for a UTF-16 name, as vbmp3_openW. */
VBMP3_API int16_t vbmp3_openBytesW(const wchar_t* path, const Vbmp3Bytes* bytes, OpenInfo* info);
#endif

/* The 8-bit code page of the text fields: 65001 (UTF-8, the default) or 932. 0: unknown page. */
VBMP3_API int16_t vbmp3_setCodePage(int32_t codePage);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(OpenInfo) == 272);
static_assert(offsetof(OpenInfo, title) == 0);
static_assert(offsetof(OpenInfo, openText2) == 128);
static_assert(offsetof(OpenInfo, openNumber3) == 256);
static_assert(offsetof(OpenInfo, openNumber6) == 268);
static_assert(sizeof(TagInfo) == 652);
static_assert(offsetof(TagInfo, artist) == 128);
static_assert(offsetof(TagInfo, tagText3) == 256);
static_assert(offsetof(TagInfo, tagText4) == 384);
static_assert(offsetof(TagInfo, comment) == 389);
static_assert(offsetof(TagInfo, tagNumber6) == 520);
static_assert(offsetof(TagInfo, tagText7) == 524);
/* One layout on 64-bit systems and on 32-bit Windows, which aligns 64-bit fields on 8 bytes. */
#if defined(_WIN32) || UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(Vbmp3Bytes) == 72);
static_assert(offsetof(Vbmp3Bytes, headSize) == 16);
static_assert(offsetof(Vbmp3Bytes, tailSize) == 32);
static_assert(offsetof(Vbmp3Bytes, device) == 40);
#endif
#endif

#endif
