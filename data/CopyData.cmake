# cmake -DSRC=<data folder> -DDST=<program folder> -P CopyData.cmake
# Copies every shipped file (tools/make-data.sh builds them) into the program
# folder, keeping the sub-folders (Fonts, NE, TZ, Licences).
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
list(FILTER files EXCLUDE REGEX "^(CMakeLists.txt|CopyData.cmake|README.md)$")
foreach(f IN LISTS files)
  get_filename_component(dir "${DST}/${f}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SRC}/${f}" "${DST}/${f}" ONLY_IF_DIFFERENT)
endforeach()
