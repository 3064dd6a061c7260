/* stdio.h: stands in for the Microsoft C runtime's header where no Microsoft
 * SDK is installed, so that the examples compile as Microsoft's compiler
 * compiles them (clang for i686-pc-windows-msvc) and link against msvcrt.dll,
 * which Wine provides. Only what the examples use; FILE has msvcrt's 32-bit
 * layout. */
#ifndef ORLO_TEST_MSVC_STDIO_H
#define ORLO_TEST_MSVC_STDIO_H
#include <stddef.h>

typedef struct _iobuf {
  char *_ptr;
  int _cnt;
  char *_base;
  int _flag;
  int _file;
  int _charbuf;
  int _bufsiz;
  char *_tmpfname;
} FILE;

FILE *__cdecl __iob_func(void);
#define stdout (&__iob_func()[1])
#define stderr (&__iob_func()[2])

int __cdecl printf(const char *format, ...);
int __cdecl fprintf(FILE *stream, const char *format, ...);
FILE *__cdecl fopen(const char *path, const char *mode);
size_t __cdecl fwrite(const void *data, size_t size, size_t count, FILE *stream);
int __cdecl fclose(FILE *stream);

#endif
