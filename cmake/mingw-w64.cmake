# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads); the tests run under Wine.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DORVANTA_WINDOWS_PREFIX=/path/to/qt6-mingw
#              -DORVANTA_WINDOWS_XLSX_PREFIX=/path/to/xlsx-mingw
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The prefix with Qt and pugixml for Windows; try_compile projects see it too.
if(NOT ORVANTA_WINDOWS_PREFIX AND DEFINED ENV{ORVANTA_WINDOWS_PREFIX})
    set(ORVANTA_WINDOWS_PREFIX "$ENV{ORVANTA_WINDOWS_PREFIX}")
endif()
if(NOT ORVANTA_WINDOWS_PREFIX)
    message(FATAL_ERROR "Set ORVANTA_WINDOWS_PREFIX to the folder with Qt 6 and pugixml for MinGW-w64")
endif()
# The prefix with libxlsxwriter, minizip and zlib for Windows (static libraries), which the
# workbooks of orvanta-cli need; building Qt's prefix itself (scripts/windows-prefix.sh) needs none.
if(NOT ORVANTA_WINDOWS_XLSX_PREFIX AND DEFINED ENV{ORVANTA_WINDOWS_XLSX_PREFIX})
    set(ORVANTA_WINDOWS_XLSX_PREFIX "$ENV{ORVANTA_WINDOWS_XLSX_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANTA_WINDOWS_PREFIX ORVANTA_WINDOWS_XLSX_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${ORVANTA_WINDOWS_PREFIX}" "${ORVANTA_WINDOWS_XLSX_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools (moc, rcc, uic) come from the host's Qt of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Debian's wine64 package has no wine on the PATH; the wine package adds it.
find_program(ORVANTA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORVANTA_WINE)
    message(FATAL_ERROR "Wine is missing: apt-get install wine64")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVANTA_WINE}")
