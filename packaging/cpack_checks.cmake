# Run by cpack before it builds a package. A Debian package's Depends come
# from dpkg-shlibdeps (and cpack needs `file` to run it); without them cpack
# only warns and writes a package that lacks its libraries' dependencies.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
      message(FATAL_ERROR "${tool} is missing (apt-get install dpkg-dev file): "
                          "the package's Depends would be incomplete without it")
    endif()
  endforeach()
endif()
