# The Save command's tests, through the real dialog and message boxes (the steps that play the
# user's part are in save_dialog_steps.h). Included from tests/ui/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
add_executable(save_command_test ${CMAKE_CURRENT_LIST_DIR}/save_command_test.cpp)
set_target_properties(save_command_test PROPERTIES AUTOMOC ON)
target_link_libraries(save_command_test PRIVATE dappleorb_save Qt6::Test Qt6::Widgets)
add_test(NAME save_command COMMAND save_command_test)
# As root every permission check passes, so those cases run again as an ordinary user; they
# must run there, not skip.
add_test(NAME save_command_permissions
         COMMAND ${PROJECT_SOURCE_DIR}/tests/run_unprivileged.sh $<TARGET_FILE:save_command_test>
                 permissionReadOnlyFileIsAskedAboutThenReported
                 permissionFolderWithoutTheRightToWriteIsReported)
set_tests_properties(save_command_permissions PROPERTIES FAIL_REGULAR_EXPRESSION "SKIP|FAIL!")

# Faults of the file system during a save: a disk that fills up part way (mounted by the test,
# so only as root; skipped otherwise), a folder or target that changes once the name is chosen.
add_executable(save_faults_test ${CMAKE_CURRENT_LIST_DIR}/save_faults_test.cpp)
set_target_properties(save_faults_test PROPERTIES AUTOMOC ON)
target_link_libraries(save_faults_test PRIVATE dappleorb_save Qt6::Test Qt6::Widgets)
add_test(NAME save_faults COMMAND save_faults_test)

# Typing needs the keyboard focus, which another test's window could take.
set_tests_properties(save_command save_command_permissions save_faults PROPERTIES RUN_SERIAL TRUE)
