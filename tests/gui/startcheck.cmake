# Runs PROGRAM, which closes itself once its main window shows, and checks what it told and that
# it ended well (under the sanitizers a report makes it fail).
execute_process(COMMAND "${PROGRAM}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ended with ${status}:\n${out}\n${err}")
endif()
if(NOT out MATCHES "shown: Orvanta - Brisvane \\(V1\\.0\\)\nQt texts: Отмена\n")
    message(FATAL_ERROR "${PROGRAM} told:\n${out}\n${err}")
endif()
