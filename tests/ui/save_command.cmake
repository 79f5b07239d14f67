# The Save command's tests, through the real dialog and message boxes (the steps that play the
# user's part are in save_dialog_steps.h). Included from tests/ui/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
add_executable(save_command_test ${CMAKE_CURRENT_LIST_DIR}/save_command_test.cpp)
set_target_properties(save_command_test PROPERTIES AUTOMOC ON)
target_link_libraries(save_command_test PRIVATE dappleorb_save Qt6::Test Qt6::Widgets dappleorb_warnings PkgConfig::XCB)
add_test(NAME save_command COMMAND save_command_test)
# As root every permission check passes, so those cases run again as an ordinary user; they
# must run there, not skip.
add_test(NAME save_command_permissions
         COMMAND ${PROJECT_SOURCE_DIR}/tests/run_unprivileged.sh $<TARGET_FILE:save_command_test>
                 permissionReadOnlyFileIsAskedAboutThenReported
                 permissionFolderWithoutTheRightToWrite)
set_tests_properties(save_command_permissions PROPERTIES FAIL_REGULAR_EXPRESSION "SKIP|FAIL!")

# Another user's files in a sticky folder, saved over as an ordinary user: the folder is made
# by the user running the tests (root in CI), the saves run as nobody.
set(other_users_folder ${CMAKE_CURRENT_BINARY_DIR}/other-users-folder)
add_test(NAME save_command_other_users_folder_make
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/other_users_folder.sh ${other_users_folder})
add_test(NAME save_command_other_users_folder_remove
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/other_users_folder.sh ${other_users_folder} --remove)
add_test(NAME save_command_other_users_files
         COMMAND ${PROJECT_SOURCE_DIR}/tests/run_unprivileged.sh $<TARGET_FILE:save_command_test>
                 permissionAnotherUsersFilesInAStickyFolder)
set_tests_properties(save_command_other_users_folder_make PROPERTIES
    FIXTURES_SETUP other_users_folder)
set_tests_properties(save_command_other_users_folder_remove PROPERTIES
    FIXTURES_CLEANUP other_users_folder)
set_tests_properties(save_command_other_users_files PROPERTIES
    FIXTURES_REQUIRED other_users_folder
    ENVIRONMENT "DAPPLEORB_OTHER_USERS_FOLDER=${other_users_folder}"
    SKIP_REGULAR_EXPRESSION "SKIP   :" FAIL_REGULAR_EXPRESSION "FAIL!")

# Faults of the file system during a save: a disk that fills up part way (mounted by the test,
# so only as root; skipped otherwise), a folder or target that changes once the name is chosen.
add_executable(save_faults_test ${CMAKE_CURRENT_LIST_DIR}/save_faults_test.cpp)
set_target_properties(save_faults_test PROPERTIES AUTOMOC ON)
target_link_libraries(save_faults_test PRIVATE dappleorb_save Qt6::Test Qt6::Widgets dappleorb_warnings PkgConfig::XCB)
add_test(NAME save_faults COMMAND save_faults_test)

# The question's buttons under each desktop's platform theme, which Qt picks at start-up from
# XDG_CURRENT_DESKTOP (KDE's also wants KDE_SESSION_VERSION).
add_test(NAME save_command_question_no_desktop
         COMMAND save_command_test theQuestionIsYesThenNoOnEveryDesktop)
set_tests_properties(save_command_question_no_desktop PROPERTIES
    ENVIRONMENT_MODIFICATION "XDG_CURRENT_DESKTOP=unset:;KDE_SESSION_VERSION=unset:")
add_test(NAME save_command_question_gnome
         COMMAND save_command_test theQuestionIsYesThenNoOnEveryDesktop)
set_tests_properties(save_command_question_gnome PROPERTIES
    ENVIRONMENT "XDG_CURRENT_DESKTOP=GNOME")
add_test(NAME save_command_question_kde
         COMMAND save_command_test theQuestionIsYesThenNoOnEveryDesktop)
set_tests_properties(save_command_question_kde PROPERTIES
    ENVIRONMENT "XDG_CURRENT_DESKTOP=KDE;KDE_SESSION_VERSION=5")

# Typing needs the keyboard focus, which another test's window could take.
set_tests_properties(save_command save_command_permissions save_faults save_command_other_users_files
                     save_command_question_no_desktop save_command_question_gnome
                     save_command_question_kde PROPERTIES RUN_SERIAL TRUE)
