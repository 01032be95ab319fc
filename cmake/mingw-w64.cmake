# Cross-compiling for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VEXO_MINGW x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VEXO_MINGW}-gcc-win32 ${VEXO_MINGW}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VEXO_MINGW}-g++-win32 ${VEXO_MINGW}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VEXO_MINGW}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${VEXO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Self-contained .exe files: no MinGW runtime DLLs to carry around.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
