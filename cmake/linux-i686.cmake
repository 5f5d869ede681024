# Toolchain for 32-bit Linux (i686): the system's GCC with -m32 (Debian's gcc-multilib and g++-multilib).
# Not a cross build in CMake's sense: the programs run on the build machine itself, so the build
# can run the tool it has just built (as it does natively) without an emulator.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
