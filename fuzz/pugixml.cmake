# pugixml built from its sources in the fuzz build, with the same instrumentation as our code, so
# that the fuzzers get coverage from the parser too. scripts/pugixml-source.sh fetches the source
# of the version the system's libpugixml-dev is.
set(ORVANTA_PUGIXML_SOURCE "" CACHE PATH "pugixml's source tree, from scripts/pugixml-source.sh")
if(NOT EXISTS "${ORVANTA_PUGIXML_SOURCE}/src/pugixml.cpp")
    message(FATAL_ERROR "ORVANTA_FUZZ builds pugixml from its sources: run scripts/pugixml-source.sh DIR "
                        "and configure with -DORVANTA_PUGIXML_SOURCE=<the folder it prints>")
endif()
add_library(orvanta_pugixml STATIC "${ORVANTA_PUGIXML_SOURCE}/src/pugixml.cpp")
target_include_directories(orvanta_pugixml SYSTEM PUBLIC "${ORVANTA_PUGIXML_SOURCE}/src")
add_library(pugixml::pugixml ALIAS orvanta_pugixml)
