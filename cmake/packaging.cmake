# Packages made with CPack (cpack in the build tree).
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "Orvanta")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor of the Brisvane field configuration Config.xml")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")

if(WIN32 AND TARGET orvanta)
    # A zip that a user unpacks and runs: the programs, the Qt and MinGW DLLs they load, the
    # plugins Qt loads from beside them, an example configuration and a README.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "orvanta-${PROJECT_VERSION}-win64")
    install(TARGETS orvanta orvanta-cli RUNTIME DESTINATION .)
    install(FILES
            $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
            ${ORVANTA_RUNTIME_DLLS}
        DESTINATION .)
    install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
    install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
    install(FILES examples/Config.xml resources/windows/README.txt DESTINATION .)
endif()

include(CPack)
