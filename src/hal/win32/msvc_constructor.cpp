// msvc_constructor.cpp: the entry that orlo.def exports under the name
// Microsoft's compiler gives the OrloSemaphore constructor.
//
// Both compilers call members of this class with __thiscall on 32-bit x86
// (the object in ECX, the callee pops its stack arguments), so the other
// members' Microsoft names are plain aliases of GCC's. Constructors differ:
// Microsoft's hand their object back in EAX, and the code that compiler
// generates for a new-expression takes the object from there, while GCC's
// constructors return nothing. Hosts built with Microsoft's compiler call
// this one instead.
#include <new>

#include "orlo_hal.h"

extern "C" __attribute__((thiscall)) Orlo::OrloSemaphore *orlo_msvc_OrloSemaphore_ctor(Orlo::OrloSemaphore *self) {
  return ::new (static_cast<void *>(self)) Orlo::OrloSemaphore();
}
