# Writes the version dialog's build stamp header: the project version and the
# time of this build (SOURCE_DATE_EPOCH when set, for reproducible builds).
# Rewritten only when the text changes, so that an unchanged minute rebuilds nothing.
string(TIMESTAMP _when "%Y.%m.%d %H:%M")
set(_text "// Generated at build time by app/buildstamp.cmake.\n#define SERVO_VERSION \"${VERSION}\"\n#define SERVO_BUILD_TIME \"${_when}\"\n")
set(_old "")
if(EXISTS "${OUT}")
    file(READ "${OUT}" _old)
endif()
if(NOT _old STREQUAL _text)
    file(WRITE "${OUT}" "${_text}")
endif()
