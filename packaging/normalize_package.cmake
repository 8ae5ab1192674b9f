# SPDX-License-Identifier: MIT
# Run by cpack after it has made each package (CPACK_POST_BUILD_SCRIPTS): rewrites the package so
# that its bytes depend on nothing but the files and SOURCE_DATE_EPOCH, whoever builds it and
# whatever the umask: every entry owned by root (0/0), folders 0755, files 0755 or 0644 by their
# execute bit, every time SOURCE_DATE_EPOCH, entries in name order.
function(normalize_files folder)
  execute_process(COMMAND chmod -R u=rwX,go=rX ${folder} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find ${folder} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work ${package}.contents)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  if(package MATCHES "[.]deb$")
    execute_process(COMMAND dpkg-deb --raw-extract ${package} ${work} COMMAND_ERROR_IS_FATAL ANY)
    normalize_files(${work})
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${work} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "[.]tar[.]gz$")
    execute_process(COMMAND tar -xzf ${package} -C ${work} COMMAND_ERROR_IS_FATAL ANY)
    normalize_files(${work})
    file(GLOB top_folders RELATIVE ${work} ${work}/*)
    execute_process(
      COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu
              --mtime=@$ENV{SOURCE_DATE_EPOCH} -C ${work} -cf - ${top_folders}
      COMMAND gzip -9n
      OUTPUT_FILE ${package}.new
      COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${package}.new ${package})
  else()
    message(FATAL_ERROR "no rule to normalize ${package}")
  endif()
  file(REMOVE_RECURSE ${work})
endforeach()
