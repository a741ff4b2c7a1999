# The origin text that signs payment orders: made once per build tree from the system's random
# source, kept only in the build directory (owner-readable) and shared by that tree's client and
# server through TOLV_ORIGIN_FILE. Its value is never printed.
set(TOLV_ORIGIN_FILE ${CMAKE_BINARY_DIR}/private/origin.text)
if(NOT EXISTS ${TOLV_ORIGIN_FILE})
  file(READ /dev/urandom tolv_origin_raw LIMIT 32 HEX)
  string(LENGTH "${tolv_origin_raw}" tolv_origin_length)
  if(NOT tolv_origin_length EQUAL 64)
    message(FATAL_ERROR "cannot read 32 random bytes for the origin text")
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/private)
  file(CHMOD ${CMAKE_BINARY_DIR}/private PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE ${TOLV_ORIGIN_FILE} "${tolv_origin_raw}\n")
  file(CHMOD ${TOLV_ORIGIN_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
  unset(tolv_origin_raw)
endif()
