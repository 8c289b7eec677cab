# Installing and packaging: what `cmake --install` puts where, and the packages CPack builds.
# Included once from the top-level CMakeLists.txt, after the targets.

set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "Orvanta developers")
set(CPACK_PACKAGE_CONTACT "Orvanta developers <orvanta@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor of the field configuration of Brisvane (Config.xml)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(UNIX AND NOT APPLE)
    # The desktop's view of the program: its entry in the menus, its icon, its catalogue record.
    set(ORVANTA_APP_ID org.orvanta.Orvanta)
    if(TARGET orvanta)
        install(FILES ${PROJECT_SOURCE_DIR}/desktop/${ORVANTA_APP_ID}.desktop
                DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
        configure_file(${PROJECT_SOURCE_DIR}/desktop/${ORVANTA_APP_ID}.metainfo.xml
                       ${PROJECT_BINARY_DIR}/${ORVANTA_APP_ID}.metainfo.xml @ONLY)
        install(FILES ${PROJECT_BINARY_DIR}/${ORVANTA_APP_ID}.metainfo.xml
                DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
        foreach(size 16 24 32 48 64 128 256)
            install(FILES ${PROJECT_SOURCE_DIR}/desktop/icons/${size}x${size}/orvanta.png
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        endforeach()
        install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/orvanta.svg
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    endif()

    set(CPACK_DEBIAN_PACKAGE_SECTION editors)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Lists, adds and deletes the fields of the main form, the journal and the\nadditional screen, and saves Config.xml in code page 1251 in the layout\nBrisvane reads. orvanta-cli makes the same edits from scripts.")
    # The libraries come from dpkg-shlibdeps; Qt's own Russian texts are data, not a library.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
endif()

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
