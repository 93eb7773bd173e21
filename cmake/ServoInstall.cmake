# cmake --install: the programs in bin/, the drive models and the English
# catalogue in share/<tool>/, the manuals in share/doc/<tool>/, the desktop
# entry, its AppStream description and the icons. The tool finds these from
# its own folder (comm/servopaths.cpp), so the tree may be unpacked anywhere.
# cpack builds a Debian package of the same tree.
set(SERVO_APP_ID example.talvor_servo.TalvorTool)

set(_programs TalvorTool servo-drive-sim servo-access-code)
if(TARGET servo-cli)
    list(APPEND _programs servo-cli)
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/servodata/ DESTINATION ${SERVO_INSTALL_DATADIR}/servodata
    FILES_MATCHING PATTERN "*.xml")
install(DIRECTORY ${SERVO_RUNTIME_DIR}/translations/ DESTINATION ${SERVO_INSTALL_DATADIR}/translations
    FILES_MATCHING PATTERN "*.qm")
# Whatever manuals the build wrote (each language's PDF).
install(DIRECTORY ${SERVO_RUNTIME_DIR}/help/ DESTINATION ${SERVO_INSTALL_DOCDIR}
    FILES_MATCHING PATTERN "*.pdf")

set(_desktop ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${_desktop}/${SERVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_desktop}/${SERVO_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/${SERVO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${SERVO_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The Debian package. Its dependencies on shared libraries are computed by
# dpkg-shlibdeps; what the tool loads at run time (Qt's CAN plugins) and what
# it shows better with (Qt's own translations, a Chinese font) are named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SERVO_FOLDER_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Talvor")
set(CPACK_PACKAGE_CONTACT "Talvor <support@talvor-servo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "servo drive commissioning tool (Modbus RTU, CAN)")
# Below the summary line; cpack indents it.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads and writes a servo drive's parameters (files, comparison, checked"
    "download), runs its debug functions, shows status and alarms, records up to"
    "four channels on an oscilloscope and updates the firmware with YMODEM, over"
    "a serial port or a USB-CAN adapter. Includes servo-cli for scripts,"
    "servo-drive-sim (a simulated drive) and servo-access-code.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SERVO_COMPANY_URL})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
if(SERVO_QT6)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5serialbus5-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n, fonts-noto-cjk")
endif()
include(CPack)
