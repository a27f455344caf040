// The unwinder's side of WebAssembly exceptions, for the threaded module, in
// place of the toolchain's (emscripten 3.1.6's libunwind with clang 14).
//
// Choices:
// - A catch in clang 14's code writes the landing pad's index and tables to
//   `__wasm_lpad_context` at its fixed address and reads back the selector
//   the personality routine sets. The toolchain's library keeps that context
//   per thread, which in a build with threads is another address: no catch
//   ever matched, and every refusal ended the call. Here the context is the
//   one the generated code writes.
// - One context for all threads: two threads may not be catching at once.
//   Only the calling thread throws; the parts run on other threads never do
//   (ParallelParts).
#include <cstdint>
#include <unwind.h>

extern "C" {

_Unwind_Reason_Code __gxx_personality_wasm0(int version, _Unwind_Action actions, std::uint64_t exception_class,
                                            _Unwind_Exception* exception, _Unwind_Context* context);

struct LandingPadContext {
  std::uintptr_t lpad_index;  // written by the landing pad
  std::uintptr_t lsda;        // written by the landing pad
  std::uintptr_t selector;    // written by the personality routine
} __wasm_lpad_context;

static LandingPadContext& ContextOf(_Unwind_Context* context) {
  return *reinterpret_cast<LandingPadContext*>(context);
}

// Called by every landing pad that catches: asks the personality routine
// which handler, if any, takes the exception.
_Unwind_Reason_Code _Unwind_CallPersonality(void* exception_address) {
  auto* exception = static_cast<_Unwind_Exception*>(exception_address);
  __wasm_lpad_context.selector = 0;
  return __gxx_personality_wasm0(1, _UA_CLEANUP_PHASE, exception->exception_class, exception,
                                 reinterpret_cast<_Unwind_Context*>(&__wasm_lpad_context));
}

// Called by __cxa_throw: the engine unwinds, tag 0 being C++'s.
_Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception* exception) { __builtin_wasm_throw(0, exception); }

void _Unwind_DeleteException(_Unwind_Exception* exception) {
  if (exception->exception_cleanup) exception->exception_cleanup(_URC_FOREIGN_EXCEPTION_CAUGHT, exception);
}

// The personality routine sets only register 1, the selector.
void _Unwind_SetGR(_Unwind_Context* context, int index, _Unwind_Word value) {
  if (index == 1) ContextOf(context).selector = value;
}

// The personality routine reads the landing pad's index from this, less one,
// and counts from one.
_Unwind_Word _Unwind_GetIP(_Unwind_Context* context) { return ContextOf(context).lpad_index + 2; }

void _Unwind_SetIP(_Unwind_Context*, _Unwind_Word) {}

void* _Unwind_GetLanguageSpecificData(_Unwind_Context* context) {
  return reinterpret_cast<void*>(ContextOf(context).lsda);
}

_Unwind_Ptr _Unwind_GetRegionStart(_Unwind_Context*) { return 0; }

}  // extern "C"
