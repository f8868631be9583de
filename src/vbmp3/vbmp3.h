// Our MP3 library: reads the tags and the stream facts of one MP3 file at a time.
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

/* What vbmp3_readFile found in one file. */
typedef struct ReadInfo {
    int32_t opened;      /* non-zero: the file holds MPEG audio, and `open` is filled */
    int32_t tagged;      /* non-zero: it carries a tag, and `tag` is filled */
    int32_t systemError; /* where the file could not be opened or read, the system's error
                            number (errno; GetLastError on Windows); else 0 */
    int32_t reserved;
    OpenInfo open;
    TagInfo tag;
} ReadInfo;

/* Reads one file whole: opens it, reads what its tags and audio need (skipping frames it does
   not want, such as pictures, by their headers) and closes it. Fills `info` (zero where
   nothing was found), its texts in `codePage` (65001 or 932; any other reads nothing).
   Keeps no state: any number of threads may call it at once. The result is info->opened. */
VBMP3_API int16_t vbmp3_readFile(const char* path, int32_t codePage, ReadInfo* info);
#if defined(_WIN32)
/* vbmp3_readFile for a UTF-16 name, which may hold any character, and may be past the system's
   path limit. On Windows the 8-bit names of this library are in the ANSI code page. */
VBMP3_API int16_t vbmp3_readFileW(const wchar_t* path, int32_t codePage, ReadInfo* info);
#endif

/* Where a RecordInfo's duration comes from. */
#define VBMP3_LENGTH_FROM_SIZE 0 /* the audio's bytes at the first frame's bit rate */
#define VBMP3_LENGTH_FROM_XING 1 /* the frame count of a Xing header */
#define VBMP3_LENGTH_FROM_INFO 2 /* of an Info header, Xing's name at a constant bit rate */
#define VBMP3_LENGTH_FROM_VBRI 3 /* of a VBRI header */

/* What vbmp3_readRecord found in one file: every text whole, and the stream's facts. */
typedef struct RecordInfo {
    int32_t opened;      /* non-zero: the file holds MPEG audio, and the record is filled */
    int32_t tagged;      /* non-zero: it carries a tag */
    int32_t systemError; /* as in ReadInfo */
    int32_t reserved;
    /* The stream, from its first frame and the header an encoder put in it. */
    int32_t version;      /* 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5) */
    int32_t layer;        /* 1, 2 or 3 */
    int32_t bitRate;      /* kbit/s; the average where a Xing or VBRI header counts the stream */
    int32_t sampleRate;   /* Hz */
    int32_t channels;     /* 1 or 2 */
    int32_t lengthFrom;   /* VBMP3_LENGTH_FROM_... */
    int64_t milliseconds; /* the playing time, rounded */
    /* The file, wherever it could be opened, MPEG audio or not: its size in bytes (-1 where it
       could not be asked) and when it was last written, in seconds since 1970-01-01 UTC. */
    int64_t size;
    int64_t modified;
    /* The tags' texts in UTF-8, whole, each ending in a zero: "" where no tag holds one, never
       null. Taken as vbmp3_readFile takes them, field by field. */
    const char* title;
    const char* artist;
    const char* album;
    const char* year;  /* a date's first four digits; any other year as tagged */
    const char* track; /* as tagged, such as "3/12" */
    const char* genre; /* ID3v1 genre numbers by their names */
    const char* comment;
    void* texts; /* the library's block that holds them; null where there are none */
} RecordInfo;

/* Reads one file whole like vbmp3_readFile, and fills `record` with all of its texts and the
   stream's facts: zero and "" where nothing was found. The texts stay until
   vbmp3_freeRecord(record), which every filled record needs before it is filled again.
   The name is the system's 8-bit name (the ANSI code page on Windows). Keeps no state: any
   number of threads may call it at once. The result is record->opened. */
VBMP3_API int16_t vbmp3_readRecord(const char* path, RecordInfo* record);
#if defined(_WIN32)
/* vbmp3_readRecord for a UTF-16 name, as vbmp3_readFileW. */
VBMP3_API int16_t vbmp3_readRecordW(const wchar_t* path, RecordInfo* record);
#endif
/* Frees the texts of a record vbmp3_readRecord filled, and leaves them "". A null record, or
   one freed already, is let be. */
VBMP3_API void vbmp3_freeRecord(RecordInfo* record);

/* The entry points of one current file, over vbmp3_readFile. 0: failure; any other value:
   success. vbmp3_open reads the file at once and makes it the current file (a failed open
   leaves none); vbmp3_getTagInfo fails when the current file has no tag.
   Not thread-safe: one caller at a time. */
VBMP3_API int16_t vbmp3_open(const char* path, OpenInfo* info);
#if defined(_WIN32)
/* vbmp3_open for a UTF-16 name, as vbmp3_readFileW. */
VBMP3_API int16_t vbmp3_openW(const wchar_t* path, OpenInfo* info);
#endif
VBMP3_API int16_t vbmp3_getTagInfo(TagInfo* info);
VBMP3_API void vbmp3_close(void);

/* The 8-bit code page of vbmp3_open's text fields: 65001 (UTF-8, the default) or 932.
   0: unknown page. */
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
static_assert(sizeof(ReadInfo) == 940);
static_assert(offsetof(ReadInfo, systemError) == 8);
static_assert(offsetof(ReadInfo, open) == 16);
static_assert(offsetof(ReadInfo, tag) == 288);
/* The numbers stand alike on 32 and 64 bits; the pointers follow them. */
static_assert(offsetof(RecordInfo, systemError) == 8);
static_assert(offsetof(RecordInfo, version) == 16);
static_assert(offsetof(RecordInfo, bitRate) == 24);
static_assert(offsetof(RecordInfo, lengthFrom) == 36);
static_assert(offsetof(RecordInfo, milliseconds) == 40);
static_assert(offsetof(RecordInfo, size) == 48);
static_assert(offsetof(RecordInfo, modified) == 56);
static_assert(offsetof(RecordInfo, title) == 64);
static_assert(offsetof(RecordInfo, comment) == 64 + 6 * sizeof(void*));
static_assert(offsetof(RecordInfo, texts) == 64 + 7 * sizeof(void*));
static_assert(sizeof(RecordInfo) == 64 + 8 * sizeof(void*));
#endif

#endif
