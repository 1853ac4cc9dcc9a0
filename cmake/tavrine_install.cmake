# The installed program as Debian lays programs out: the executable in bin/, the content the first
# start copies into the user's data folder and the user manual in share/tavrine/
# (Application::GetInstallationPath finds it relative to the executable, so any prefix works), and the
# desktop's entry, file type, icons and software-centre description. `cpack -G DEB` packages the same install.
include(GNUInstallDirs)
set(TAVRINE_APP_ID org.dunmoor.Tavrine)
set(_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS tavrine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/install/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavrine)
# The user manual (cmake/tavrine_manual.cmake), which the Help command opens from there.
install(FILES ${TAVRINE_MANUAL} DESTINATION ${CMAKE_INSTALL_DATADIR}/tavrine/Documents)
install(FILES ${_desktop}/${TAVRINE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/${TAVRINE_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${TAVRINE_APP_ID}.xml)
install(FILES ${_desktop}/${TAVRINE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# resources/generate_app_icon.py draws these; the artwork type shows the same picture.
foreach(size 16 22 24 32 48 64 128 256 512)
    set(_icon ${PROJECT_SOURCE_DIR}/resources/icons/app/tavrine-${size}.png)
    set(_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size})
    install(FILES ${_icon} DESTINATION ${_dir}/apps RENAME ${TAVRINE_APP_ID}.png)
    install(FILES ${_icon} DESTINATION ${_dir}/mimetypes RENAME application-x-tavrine.png)
endforeach()

# Packaging is the top project's own business when Tavrine is built inside another.
if(NOT PROJECT_IS_TOP_LEVEL)
    return()
endif()
set(CPACK_PACKAGE_NAME tavrine)
set(CPACK_PACKAGE_VENDOR Dunmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Painting program with a simulation of wet watercolour")
set(CPACK_PACKAGE_CONTACT "Tavrine developers <tavrine@dunmoor.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package carries the program without its debugging information.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries are found by dpkg-shlibdeps; beside them, what the program loads or starts at run
# time: the Mesa drivers, Qt's TIFF and other picture plug-ins, and ffmpeg for the video render.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, qt5-image-formats-plugins, ffmpeg")
include(CPack)
