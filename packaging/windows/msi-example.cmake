# Makes the example configuration read-only in the MSI that wixl built, which knows no such mark:
# the editor then refuses to save over it in the program's folder, where an upgrade replaces it,
# and a person copies it into a folder of their own first, as README.txt says.
# Usage: cmake -DMSI=orvanta.msi -P msi-example.cmake
find_program(MSIBUILD msibuild REQUIRED)

# msidbFileAttributesCompressed (512) | msidbFileAttributesReadOnly (1).
execute_process(COMMAND "${MSIBUILD}" "${MSI}" -q "UPDATE `File` SET `Attributes` = 513 WHERE `File` = 'Config.xml'"
                COMMAND_ERROR_IS_FATAL ANY)
