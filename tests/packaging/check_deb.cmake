# Builds the Debian packages into OUT and checks each: dappleorb holds exactly EXPECTED (paths
# under /usr, with the folders on the way), dappleorb-gegl exactly EXPECTED_GEGL (built only
# where that list is not empty), and dpkg-shlibdeps has filled in the dependencies of each, the
# graph library for the operation alone.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB -B ${OUT} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}")
endif()

set(wanted dappleorb)
if(EXPECTED_GEGL)
    list(APPEND wanted dappleorb-gegl)
endif()
file(GLOB packages RELATIVE ${OUT} ${OUT}/*.deb)
set(made "")
foreach(package IN LISTS packages)
    string(REGEX REPLACE "_.*" "" name "${package}")
    list(APPEND made ${name})
endforeach()
list(SORT made)
if(NOT made STREQUAL wanted)
    message(FATAL_ERROR "expected the packages ${wanted}, cpack made: ${packages}")
endif()

# The paths a package holds, one a list entry, without the leading "./usr/".
function(package_paths deb result)
    execute_process(COMMAND dpkg-deb --contents ${deb} OUTPUT_VARIABLE contents
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --contents ${deb} failed")
    endif()
    string(REGEX MATCHALL " [.]/usr/[^\n]*[^/\n]\n" lines "${contents}")
    set(paths "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^ [.]/usr/|\n$" "" path "${line}")
        list(APPEND paths ${path})
    endforeach()
    list(SORT paths)
    set(${result} ${paths} PARENT_SCOPE)
endfunction()

# name | paths | a library Depends must name | a pattern Depends must not match
function(check_package name expected must_name must_not)
    file(GLOB deb ${OUT}/${name}_*.deb)
    execute_process(COMMAND dpkg-deb --field ${deb} Package Depends
                    OUTPUT_VARIABLE fields RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT fields MATCHES "Package: ${name}\n")
        message(FATAL_ERROR "unexpected control fields of ${deb}:\n${fields}")
    endif()
    # Everything links the C library at least; an empty list means the computation did not run.
    if(NOT fields MATCHES "Depends: [^\n]*libc6")
        message(FATAL_ERROR "the dependencies of ${name} were not computed:\n${fields}")
    endif()
    if(NOT fields MATCHES "Depends: [^\n]*${must_name}")
        message(FATAL_ERROR "${name} does not depend on ${must_name}:\n${fields}")
    endif()
    if(fields MATCHES "Depends: [^\n]*(${must_not})")
        message(FATAL_ERROR "${name} depends on ${CMAKE_MATCH_1}, which it does not use:\n${fields}")
    endif()
    package_paths(${deb} paths)
    list(SORT expected)
    if(NOT paths STREQUAL expected)
        message(FATAL_ERROR "${name} holds:\n  ${paths}\nnot:\n  ${expected}")
    endif()
    message(STATUS "${deb}:\n${fields}")
endfunction()

# The window program needs Qt; a build without it packages the renderer alone.
set(programs_need libc6)
if("bin/dappleorb" IN_LIST EXPECTED)
    set(programs_need libqt6widgets6)
endif()
check_package(dappleorb "${EXPECTED}" ${programs_need} "libgegl|libbabl")
if(EXPECTED_GEGL)
    check_package(dappleorb-gegl "${EXPECTED_GEGL}" "libgegl-0[.]4" "libqt6|zlib1g")
endif()
