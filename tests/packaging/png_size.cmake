# png_size(FILE WIDTH HEIGHT): the size that a PNG file's header gives, or FATAL_ERROR when FILE
# is no PNG file.
function(png_size file width_out height_out)
    # The signature, then the IHDR chunk: length, type, width and height as 32-bit big-endian.
    file(READ ${file} head LIMIT 24 HEX)
    string(LENGTH "${head}" length)
    if(NOT length EQUAL 48 OR NOT head MATCHES "^89504e470d0a1a0a0000000d49484452")
        message(FATAL_ERROR "${file} is no PNG file")
    endif()
    string(SUBSTRING "${head}" 32 8 width)
    string(SUBSTRING "${head}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    set(${width_out} ${width} PARENT_SCOPE)
    set(${height_out} ${height} PARENT_SCOPE)
endfunction()
