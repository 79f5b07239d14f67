# Installs the build into PREFIX and checks that each of EXPECTED is there; where the window
# program is installed, also validates its menu entry and metainfo together with the icon, as a
# software centre would find them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(missing "")
foreach(path IN LISTS EXPECTED)
    if(NOT EXISTS ${PREFIX}/${path})
        list(APPEND missing ${path})
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "not installed: ${missing}")
endif()

set(desktop ${PREFIX}/share/applications/dappleorb.desktop)
if(EXISTS ${desktop} AND DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} OUTPUT_VARIABLE out ERROR_VARIABLE out
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR out MATCHES "error:|warning:")
        message(FATAL_ERROR "the installed menu entry does not validate:\n${out}")
    endif()
endif()
if(EXISTS ${desktop} AND APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${PREFIX}
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the installed tree does not validate:\n${out}")
    endif()
endif()
message(STATUS "installed as expected: ${EXPECTED}")
