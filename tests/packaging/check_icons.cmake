# Checks the larger icons in ICONS against the window's own 32 x 32 icon XPM: each
# dappleorb-N.png is an N x N PNG, and where RSVG_CONVERT and COMPARE (ImageMagick) are given,
# the drawing dappleorb.svg shrunk to 32 x 32 looks like the XPM, and each PNG is the drawing at
# its size. So the menu's icon cannot drift from the window's.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/png_size.cmake)

file(GLOB pngs ${ICONS}/dappleorb-*.png)
if(NOT pngs OR NOT EXISTS ${ICONS}/dappleorb.svg)
    message(FATAL_ERROR "expected dappleorb.svg and dappleorb-N.png in ${ICONS}")
endif()
foreach(png IN LISTS pngs)
    if(NOT png MATCHES "dappleorb-([0-9]+)[.]png$")
        message(FATAL_ERROR "${png}: the name should give the size, dappleorb-N.png")
    endif()
    set(size ${CMAKE_MATCH_1})
    png_size(${png} width height)
    if(NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${png} is ${width} x ${height}, not ${size} x ${size}")
    endif()
endforeach()

if(NOT RSVG_CONVERT OR NOT COMPARE)
    message(STATUS "rsvg-convert or compare missing: the icons' pictures go unchecked")
    return()
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

# The root-mean-square difference of two pictures, 0 to 1.
function(difference first second out)
    execute_process(COMMAND ${COMPARE} -metric RMSE ${first} ${second} null:
                    ERROR_VARIABLE report RESULT_VARIABLE status)
    # 0: the same, 1: different; anything else is a failure to compare.
    if(status GREATER 1 OR NOT report MATCHES "[(]([0-9.e-]+)[)]")
        message(FATAL_ERROR "cannot compare ${first} with ${second}: ${report}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(render size out)
    execute_process(COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${ICONS}/dappleorb.svg -o ${out}
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "rsvg-convert failed: ${errors}")
    endif()
endfunction()

# The drawing is smooth where the XPM has flat rings of 16 colours, so they differ a little
# everywhere; a different design differs by far more than 0.05.
render(32 ${SCRATCH}/drawing-32.png)
difference(${XPM} ${SCRATCH}/drawing-32.png apart)
if(apart GREATER 0.05)
    message(FATAL_ERROR "dappleorb.svg at 32 x 32 is not the window's icon (difference ${apart})")
endif()
message(STATUS "dappleorb.svg against the window's icon: ${apart}")
foreach(png IN LISTS pngs)
    png_size(${png} size size)
    render(${size} ${SCRATCH}/drawing-${size}.png)
    difference(${png} ${SCRATCH}/drawing-${size}.png apart)
    if(apart GREATER 0.01)
        message(FATAL_ERROR "${png} is not dappleorb.svg at ${size} x ${size} (difference ${apart})")
    endif()
endforeach()
