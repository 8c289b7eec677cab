# Makes the MSI that wixl built Russian: wixl leaves the database's code page at 0, drops every
# text outside ASCII and writes the summary's language as 1033. The texts are taken from the wxs,
# so that they stand in one place.
# Usage: cmake -DMSI=orvanta.msi -DWXS=orvanta.wxs -DVERSION=1.0.0.1 -P msi-russian.cmake
find_program(MSIBUILD msibuild REQUIRED)
find_program(MSIINFO msiinfo REQUIRED)

file(READ "${WXS}" _wxs)
string(REGEX MATCH "<Condition Message=\"([^\"]*)\">NOT NEWERFOUND<" _ "${_wxs}")
set(_newer "${CMAKE_MATCH_1}")
string(REGEX MATCH "<Shortcut Id=\"OrvantaShortcut\"[^>]* Description=\"([^\"]*)\"" _ "${_wxs}")
set(_description "${CMAKE_MATCH_1}")
execute_process(COMMAND "${MSIINFO}" suminfo "${MSI}" OUTPUT_VARIABLE _summary COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Revision number \\(UUID\\): ([^\n]*)" _ "${_summary}")
set(_revision "${CMAKE_MATCH_1}")
if(NOT _newer OR NOT _description OR NOT _revision)
    message(FATAL_ERROR "msi-russian: the downgrade message, the shortcut's description or the revision is missing")
endif()

# The code page first: the texts after it are stored in it.
get_filename_component(_folder "${MSI}" DIRECTORY)
file(WRITE "${_folder}/_ForceCodepage.idt" "\r\n\r\n1251\t_ForceCodepage\r\n")
execute_process(COMMAND "${MSIBUILD}" "${MSI}" -i "${_folder}/_ForceCodepage.idt" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${MSIBUILD}" "${MSI}"
                        -q "UPDATE `LaunchCondition` SET `Description` = '${_newer}' WHERE `Condition` = 'NOT NEWERFOUND'"
                        -q "UPDATE `Shortcut` SET `Description` = '${_description}' WHERE `Shortcut` = 'OrvantaShortcut'"
                        -s "Orvanta ${VERSION}" "Orvanta developers" "x64;1049" "${_revision}"
                COMMAND_ERROR_IS_FATAL ANY)
