# Makes DST a program folder like SRC: a link to each entry of SRC (its maps,
# fonts, data files, programs and libraries) and to the file EXTRA, where DST
# holds nothing of that name of its own.
file(MAKE_DIRECTORY ${DST})
file(GLOB entries LIST_DIRECTORIES true ${SRC}/*)
foreach(entry ${entries} ${EXTRA})
  get_filename_component(name ${entry} NAME)
  if(NOT EXISTS ${DST}/${name} OR IS_SYMLINK ${DST}/${name})
    file(CREATE_LINK ${entry} ${DST}/${name} SYMBOLIC)
  endif()
endforeach()
