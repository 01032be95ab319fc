# VEXO_SANEAR: every program, library and test is built with AddressSanitizer
# and UndefinedBehaviorSanitizer (scripts/sanear builds and runs the suite so).
# Any undefined behaviour stops the process like a memory error does, so no
# report can scroll past unnoticed in a test's output.
# VEXO_FUZZ (with VEXO_SANEAR): the fuzz targets in fuzz/ are built too.
option(VEXO_SANEAR "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VEXO_FUZZ "Build the libFuzzer targets in fuzz/ (needs VEXO_SANEAR)" OFF)
if(VEXO_SANEAR)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEXO_SANEAR needs clang (found ${CMAKE_CXX_COMPILER_ID})")
  endif()
  # clang 14 calls a coroutine's resume and destroy functions through pointers
  # of another type, which -fsanitize=function reports on every co_await.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=function
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VEXO_FUZZ)
  message(FATAL_ERROR "VEXO_FUZZ needs VEXO_SANEAR=ON")
endif()
