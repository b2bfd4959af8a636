# VANTLE_SANITIZE=ON builds every target with AddressSanitizer and UndefinedBehaviorSanitizer
# (`make test-asan` uses its own build folder for it). Undefined behaviour halts the program, so a
# test that reaches it fails instead of printing a line nobody reads. -O1 keeps the stacks
# readable and the compile quick; the sanitizers find the same faults at -O1 as at -O2.
option(VANTLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VANTLE_SANITIZE)
  set(VANTLE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                            -fno-sanitize-recover=undefined)
  add_compile_options(${VANTLE_SANITIZE_FLAGS} -O1)
  add_link_options(-fsanitize=address,undefined)
endif()
