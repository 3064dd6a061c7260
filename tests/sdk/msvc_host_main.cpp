// msvc_host_main.cpp: the entry point of the Microsoft-ABI host program
// (no C runtime): the host's failure count becomes the exit code.
extern "C" __declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
extern "C" int OrloHostRun(void);

extern "C" void __cdecl OrloHostEntry(void) { ExitProcess(static_cast<unsigned int>(OrloHostRun())); }
