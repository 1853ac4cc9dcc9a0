# The user manual: docs/manual/manual.html and its screenshots (docs/manual/make_screenshots.py remakes
# them from the running program), laid out as a PDF by src/tools/make_manual with Qt's own text layout.
# In the build folder it lands in "Documents" beside the program, where the Help command finds it;
# cmake/tavrine_install.cmake installs it with the rest of the shipped content.
set(TAVRINE_MANUAL_NAME Tavrine_Manual_v.2.0.0.pdf)
set(TAVRINE_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/docs/manual/manual.html)
file(GLOB TAVRINE_MANUAL_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/manual/pictures/*.png)
set(TAVRINE_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/Documents/${TAVRINE_MANUAL_NAME})

add_executable(make_manual ${PROJECT_SOURCE_DIR}/src/tools/make_manual.cpp)
target_link_libraries(make_manual PRIVATE Qt5::Gui)
add_custom_command(OUTPUT ${TAVRINE_MANUAL}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/Documents
                   COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                           $<TARGET_FILE:make_manual> ${TAVRINE_MANUAL} ${TAVRINE_MANUAL_SOURCE}
                   DEPENDS make_manual ${TAVRINE_MANUAL_SOURCE} ${TAVRINE_MANUAL_PICTURES}
                   COMMENT "Laying out the user manual" VERBATIM)
add_custom_target(tavrine_manual ALL DEPENDS ${TAVRINE_MANUAL})
# Building the program builds its manual: `--target tavrine` leaves a complete build folder.
add_dependencies(tavrine tavrine_manual)
