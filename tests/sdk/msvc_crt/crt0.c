/* crt0.c: the start of a program linked without Microsoft's runtime
 * libraries: the arguments from msvcrt.dll, then main, whose result is the
 * exit code (exit flushes the C streams). */
#include <stdlib.h>

int __cdecl __getmainargs(int *argc, char ***argv, char ***env, int expandWildcards, int *startInfo);
int main(int argc, char **argv);

void __cdecl OrloTestEntry(void) {
  int argc = 0, startInfo = 0;
  char **argv = NULL, **env = NULL;
  __getmainargs(&argc, &argv, &env, 0, &startInfo);
  exit(main(argc, argv));
}
