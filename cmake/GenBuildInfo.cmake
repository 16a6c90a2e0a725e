# Writes the build date into a small source file at every build; the file is
# only replaced when its text changes (once a day), so nothing else rebuilds.
# Honours SOURCE_DATE_EPOCH for reproducible builds.
string(TIMESTAMP TV_BUILD_DATE "%b %d %Y")
set(text "// Generated at build time by cmake/GenBuildInfo.cmake.\nextern const char* const g_pszTvBuildDate;\nconst char* const g_pszTvBuildDate = \"${TV_BUILD_DATE}\";\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
