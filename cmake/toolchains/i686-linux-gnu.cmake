# Cross-building for 32-bit x86 Linux (i386) with Debian's
# g++-i686-linux-gnu. The target's libraries come from Debian's multiarch
# packages (libncurses-dev:i386, libgtest-dev:i386) in
# /usr/lib/i386-linux-gnu. An x86-64 machine runs the programs itself;
# linked statically, they need no 32-bit loader or C library installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
