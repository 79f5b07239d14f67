# The Save command: the save dialog, the message boxes and the writing of the picture. Included
# from ui/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(dappleorb_save STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SaveCommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SaveCommand.h
)
target_include_directories(dappleorb_save PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dappleorb_save PUBLIC dappleorb_core Qt6::Widgets)
