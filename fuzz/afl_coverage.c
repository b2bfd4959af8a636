/* Edge coverage for AFL++ from GCC's own instrumentation. The fuzz build compiles the parsers
 * with -fsanitize-coverage=trace-pc, which calls this function at the start of every basic
 * block; it records the edge from the previous block into AFL++'s shared map the way AFL++'s
 * own instrumentation does. AFL++'s runtime (afl-compiler-rt.o: the map, the fork server,
 * persistent mode) and its libFuzzer-style driver (libAFLDriver.a) come from the afl++ package;
 * its GCC plugin (afl-g++-fast) cannot be used with Debian 12's current g++, whose version the
 * packaged plugin refuses. */
#include <stdint.h>

extern uint8_t* __afl_area_ptr;
extern __thread uint32_t __afl_prev_loc[];

void __sanitizer_cov_trace_pc(void) {
  const uintptr_t pc = (uintptr_t)__builtin_return_address(0);
  const uint32_t loc = (uint32_t)((pc >> 4) ^ (pc << 8)) & 0xffff;
  __afl_area_ptr[loc ^ __afl_prev_loc[0]]++;
  __afl_prev_loc[0] = loc >> 1;
}
