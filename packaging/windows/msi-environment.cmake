# Puts the program's folder on the system PATH when the MSI installs, and takes it off again when
# it is removed, so that a new cmd or PowerShell finds orvanta-cli. wixl has no Environment
# element: the table is imported into the MSI it built, with the actions that read it.
# Usage: cmake -DMSI=orvanta.msi -P msi-environment.cmake
find_program(MSIBUILD msibuild REQUIRED)
find_program(MSIINFO msiinfo REQUIRED)

# "=-*PATH": set at install, removed at uninstall, the system's variable; "[~];" appends to what
# PATH holds instead of replacing it, and the removal takes off only what was appended. The
# component is the one of orvanta-cli.exe, so that the folder is on PATH while the program is.
get_filename_component(_folder "${MSI}" DIRECTORY)
string(CONCAT _table
    "Environment\tName\tValue\tComponent_\r\n"
    "s72\tl255\tL255\ts72\r\n"
    "Environment\tEnvironment\r\n"
    "OrvantaPath\t=-*PATH\t[~];[INSTALLDIR]\tCli\r\n")
file(WRITE "${_folder}/Environment.idt" "${_table}")
execute_process(COMMAND "${MSIBUILD}" "${MSI}" -i "${_folder}/Environment.idt" COMMAND_ERROR_IS_FATAL ANY)

# The standard actions and places that write and remove the variables, where wixl left them out.
execute_process(COMMAND "${MSIINFO}" export "${MSI}" InstallExecuteSequence OUTPUT_VARIABLE _sequence
                COMMAND_ERROR_IS_FATAL ANY)
foreach(_action IN ITEMS "RemoveEnvironmentStrings\t3300" "WriteEnvironmentStrings\t5200")
    string(REPLACE "\t" ";" _pair "${_action}")
    list(GET _pair 0 _name)
    list(GET _pair 1 _place)
    if(NOT _sequence MATCHES "(^|\n)${_name}\t")
        execute_process(COMMAND "${MSIBUILD}" "${MSI}"
                                -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('${_name}', ${_place})"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
