/* stdlib.h: stands in for the Microsoft C runtime's header (see stdio.h). */
#ifndef ORLO_TEST_MSVC_STDLIB_H
#define ORLO_TEST_MSVC_STDLIB_H
#include <stddef.h>

void *__cdecl malloc(size_t size);
void __cdecl free(void *block);
int __cdecl atoi(const char *text);
__declspec(noreturn) void __cdecl exit(int status);

#endif
