# Where a Windows build finds the DLLs its programs load: Qt's, and MinGW's own runtime (the C++
# library, libgcc and winpthread), which the tests load through WINEPATH and the zip carries.
get_target_property(_orvanta_qtcore Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _orvanta_qtcore)
    get_target_property(_orvanta_qtcore Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(ORVANTA_QT_BIN_DIR "${_orvanta_qtcore}" DIRECTORY)
get_filename_component(ORVANTA_QT_PLUGIN_DIR "${ORVANTA_QT_BIN_DIR}/../${QT6_INSTALL_PLUGINS}" ABSOLUTE)

set(ORVANTA_RUNTIME_DLLS)
if(MINGW)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE _orvanta_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${_orvanta_dll}" OR NOT EXISTS "${_orvanta_dll}")
            message(FATAL_ERROR "The MinGW runtime ${dll} is not where the compiler says (${_orvanta_dll})")
        endif()
        get_filename_component(_orvanta_dll "${_orvanta_dll}" REALPATH)
        list(APPEND ORVANTA_RUNTIME_DLLS "${_orvanta_dll}")
    endforeach()
endif()
