// thread_safety.h: clang's thread-safety annotations, for the locks of the
// module and the fields they guard. Empty for other compilers; the clang
// build with -Wthread-safety (make check) checks them.
#pragma once

#if defined(__clang__)
#define ORLO_TSA(x) __attribute__((x))
#else
#define ORLO_TSA(x)
#endif

#define ORLO_CAPABILITY(name) ORLO_TSA(capability(name))
#define ORLO_SCOPED_CAPABILITY ORLO_TSA(scoped_lockable)
#define ORLO_GUARDED_BY(lock) ORLO_TSA(guarded_by(lock))
#define ORLO_PT_GUARDED_BY(lock) ORLO_TSA(pt_guarded_by(lock))
#define ORLO_REQUIRES(...) ORLO_TSA(requires_capability(__VA_ARGS__))
#define ORLO_ACQUIRE(...) ORLO_TSA(acquire_capability(__VA_ARGS__))
#define ORLO_RELEASE(...) ORLO_TSA(release_capability(__VA_ARGS__))
#define ORLO_TRY_ACQUIRE(...) ORLO_TSA(try_acquire_capability(__VA_ARGS__))
#define ORLO_EXCLUDES(...) ORLO_TSA(locks_excluded(__VA_ARGS__))
#define ORLO_NO_THREAD_SAFETY_ANALYSIS ORLO_TSA(no_thread_safety_analysis)
