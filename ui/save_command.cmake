# The Save command: the save dialog, the message boxes and the writing of the picture. Included
# from ui/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(dappleorb_save STATIC
    ${CMAKE_CURRENT_LIST_DIR}/save_command.cpp
    ${CMAKE_CURRENT_LIST_DIR}/save_command.h
    ${CMAKE_CURRENT_LIST_DIR}/message_boxes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_boxes.h
)
target_include_directories(dappleorb_save PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dappleorb_save PUBLIC dappleorb_export Qt6::Widgets PRIVATE dappleorb_warnings)
