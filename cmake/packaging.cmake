# Installing and packaging: what `cmake --install` puts where, and the packages CPack and wixl
# build. Included once from the top-level CMakeLists.txt, after the targets.

set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "Orvanta developers")
set(CPACK_PACKAGE_CONTACT "Orvanta developers <developers@orvanta.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor of the field configuration of Brisvane (Config.xml)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

# Debian wants documentation gzipped at the highest level, without a name or time in the header,
# so that the same source gives the same package.
function(orvanta_install_gzipped source destination)
    get_filename_component(name "${source}" NAME)
    set(copy "${PROJECT_BINARY_DIR}/gzipped/${destination}/${name}")
    add_custom_command(OUTPUT "${copy}.gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
        COMMAND gzip -9nf "${copy}"
        DEPENDS "${source}" VERBATIM)
    string(MAKE_C_IDENTIFIER "gzip_${destination}_${name}" target)
    add_custom_target(${target} ALL DEPENDS "${copy}.gz")
    install(FILES "${copy}.gz" DESTINATION "${destination}")
endfunction()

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

    # What Debian asks of every package: the copyright and the changelog under the package's own
    # name (CMAKE_INSTALL_DOCDIR would say Orvanta), the manual pages, the shell's completion.
    set(ORVANTA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvanta)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${ORVANTA_DOC_DIR})
    orvanta_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${ORVANTA_DOC_DIR})
    foreach(page orvanta.1 orvanta-cli.1)
        if(EXISTS ${PROJECT_SOURCE_DIR}/docs/man/${page})
            orvanta_install_gzipped(${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_INSTALL_MANDIR}/man1)
        endif()
    endforeach()
    if(EXISTS ${PROJECT_SOURCE_DIR}/desktop/orvanta-cli.bash-completion)
        install(FILES ${PROJECT_SOURCE_DIR}/desktop/orvanta-cli.bash-completion
                DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orvanta-cli)
    endif()

    set(CPACK_DEBIAN_PACKAGE_SECTION editors)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Orvanta edits Config.xml, the file that says which data fields Brisvane's\n"
        "main form, journal and additional screen show. It opens one of those sections\n"
        "as a list, adds fields from the catalogue of data codes, changes, moves and\n"
        "deletes them, undoes and redoes each step, and saves the whole file in code\n"
        "page 1251 in exactly the layout Brisvane reads.\n"
        ".\n"
        "orvanta-cli makes the same edits from scripts, and its check command tells\n"
        "whether a save would change a file, and where.")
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
    set(_orvanta_dlls $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
                      ${ORVANTA_RUNTIME_DLLS})
    install(FILES ${_orvanta_dlls} DESTINATION .)
    install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
    install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
    # The example is to be copied before it is edited: none of the program's files is a person's.
    install(FILES resources/windows/README.txt DESTINATION .)
    install(FILES examples/Config.xml DESTINATION examples)

    # install(TARGETS) strips our programs; the DLLs come as files, so a stripped install (the
    # zip's, the MSI's) strips them here. libstdc++ alone carries 20 MB of symbols.
    set(_orvanta_stripped)
    foreach(dll IN LISTS _orvanta_dlls)
        list(APPEND _orvanta_stripped "$<PATH:GET_FILENAME,${dll}>")
    endforeach()
    list(APPEND _orvanta_stripped "platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>"
                                  "styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>")
    install(CODE "set(_orvanta_strip \"${CMAKE_STRIP}\")\nset(_orvanta_stripped \"${_orvanta_stripped}\")")
    install(CODE [[
        if(CMAKE_INSTALL_DO_STRIP)
            foreach(file IN LISTS _orvanta_stripped)
                set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}")
                execute_process(COMMAND "${_orvanta_strip}" --strip-unneeded "${path}"
                                RESULT_VARIABLE status ERROR_VARIABLE error)
                if(NOT status EQUAL 0)
                    message(FATAL_ERROR "Cannot strip ${path}: ${error}")
                endif()
            endforeach()
        endif()
    ]])

    # The MSI for rolling out to many machines: `cmake --build DIR --target msi` makes
    # orvanta-<version>-win64.msi from packaging/windows/orvanta.wxs and the stripped install
    # tree. wixl takes no absolute paths, so it runs in the tree, with the icon copied in beside.
    find_program(ORVANTA_WIXL wixl)
    if(ORVANTA_WIXL)
        set(_orvanta_msi_tree ${PROJECT_BINARY_DIR}/msi)
        set(_orvanta_msi ${PROJECT_BINARY_DIR}/orvanta-${PROJECT_VERSION}-win64.msi)
        file(MAKE_DIRECTORY ${_orvanta_msi_tree})
        # Windows Installer tells versions apart by their first three parts only.
        math(EXPR _orvanta_next_patch "${PROJECT_VERSION_PATCH} + 1")
        set(_orvanta_upgrade_below ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${_orvanta_next_patch})
        add_custom_target(msi
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${_orvanta_msi_tree}/files ${_orvanta_msi}
            COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${_orvanta_msi_tree}/files --strip
            COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/icons/icon128.ico ${_orvanta_msi_tree}/orvanta.ico
            COMMAND ${ORVANTA_WIXL} --arch x64 -D Version=${PROJECT_VERSION} -D UpgradeBelow=${_orvanta_upgrade_below}
                    -D SourceDir=files -D IconFile=orvanta.ico
                    -o ${_orvanta_msi} ${PROJECT_SOURCE_DIR}/packaging/windows/orvanta.wxs
            # wixl drops the Russian texts: they are set again, from the same wxs.
            COMMAND ${CMAKE_COMMAND} -DMSI=${_orvanta_msi} -DWXS=${PROJECT_SOURCE_DIR}/packaging/windows/orvanta.wxs
                    -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/packaging/windows/msi-russian.cmake
            COMMAND ${CMAKE_COMMAND} -DMSI=${_orvanta_msi} -P ${PROJECT_SOURCE_DIR}/packaging/windows/msi-environment.cmake
            COMMAND ${CMAKE_COMMAND} -DMSI=${_orvanta_msi} -P ${PROJECT_SOURCE_DIR}/packaging/windows/msi-example.cmake
            WORKING_DIRECTORY ${_orvanta_msi_tree}
            DEPENDS orvanta orvanta-cli
            COMMENT "Packing orvanta-${PROJECT_VERSION}-win64.msi"
            VERBATIM)
    endif()
endif()

include(CPack)
