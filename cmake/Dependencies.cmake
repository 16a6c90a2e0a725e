# Every outside library the project uses, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(pugixml REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(eclipse-paho-mqtt-c REQUIRED)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base net ribbon)
find_package(date REQUIRED)  # date/tz over the system's zoneinfo (libhowardhinnant-date-dev)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-png)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SERIALPORT REQUIRED IMPORTED_TARGET libserialport)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)  # wxWidgets' own toolkit, for its pop-up windows

# wxWidgets as one imported target, so GUI libraries say so by linking it.
add_library(tv_wx INTERFACE)
target_include_directories(tv_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tv_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(tv_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(tv_wx INTERFACE ${wxWidgets_LIBRARIES})

# The name the dynamic loader knows a pkg-config module's library by (its
# SONAME, "libcurl.so.4"), for libraries that the program opens on the first
# use of the feature that needs them instead of linking them (see
# platform/dynlib).
function(tv_library_soname var prefix)
  list(FILTER ${prefix}_LINK_LIBRARIES INCLUDE REGEX "\\.so$")
  list(GET ${prefix}_LINK_LIBRARIES 0 library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "No SONAME found in ${library}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
tv_library_soname(TV_CURL_SONAME CURL)
tv_library_soname(TV_XLSXWRITER_SONAME XLSXWRITER)
