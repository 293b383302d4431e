# What `cmake --install` puts in place and the Debian package CPack makes of it
# (cpack -G DEB in the build folder, or tools/package.sh). Linux builds only: the Windows
# .zip is put together from the Windows build folders by tools/package.sh.
if(WIN32)
  return()
endif()

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_dir})

# The manual page is made from the help texts of the brevinor-cli just built, never kept by hand.
set(manpage ${packaging_dir}/brevinor-cli.1.gz)
add_custom_command(OUTPUT ${manpage}
  COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/make-manpage.sh $<TARGET_FILE:brevinor-cli> ${manpage}
  DEPENDS brevinor-cli ${PROJECT_SOURCE_DIR}/packaging/make-manpage.sh ${PROJECT_SOURCE_DIR}/packaging/help-to-roff.awk
  COMMENT "Writing brevinor-cli's manual page from its help texts"
  VERBATIM)
# The sample volume ships with the programs, so that a user can try them at once.
set(sample_archive ${PROJECT_SOURCE_DIR}/tests/fixtures/sample.img.tar.xz)
add_custom_command(OUTPUT ${packaging_dir}/sample.img
  COMMAND ${CMAKE_COMMAND} -E tar xf ${sample_archive}
  COMMAND ${CMAKE_COMMAND} -E touch ${packaging_dir}/sample.img
  WORKING_DIRECTORY ${packaging_dir}
  DEPENDS ${sample_archive}
  COMMENT "Unpacking the sample volume for the package")
add_custom_target(package_files ALL DEPENDS ${manpage} ${packaging_dir}/sample.img)

# Installing and packaging take what the build made; they do not build (cpack would otherwise
# check every target of the tree again first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS brevinor-cli RUNTIME DESTINATION bin)
install(FILES ${manpage} DESTINATION share/man/man1)
install(FILES ${packaging_dir}/sample.img DESTINATION share/brevinor)
install(FILES README.md DESTINATION share/doc/brevinor)
install(FILES packaging/NOTICE.txt DESTINATION share/doc/brevinor RENAME copyright)
set(with_window 0)
if(TARGET brevinor)
  set(with_window 1)
  install(TARGETS brevinor RUNTIME DESTINATION bin)
  install(FILES packaging/brevinor.desktop DESTINATION share/applications)
  foreach(size IN ITEMS 16 32)
    install(FILES ui/resources/window${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME brevinor.png)
  endforeach()
endif()

# The container libraries are loaded by soname when an image of their kind is opened, so
# the package recommends the packages that hold them rather than depending on them.
set(recommended)
find_program(DPKG_QUERY dpkg-query)
foreach(prefix IN ITEMS LIBEWF LIBVHDI LIBVMDK LIBQCOW)
  if(BREVINOR_HAVE_${prefix} AND ${prefix}_SHARED_OBJECT AND DPKG_QUERY)
    file(REAL_PATH ${${prefix}_SHARED_OBJECT} library)
    execute_process(COMMAND ${DPKG_QUERY} -S ${library} OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:,]+)")
      list(APPEND recommended ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
list(JOIN recommended ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)

set(BREVINOR_PACKAGE_MAINTAINER "Brevinor maintainers <maintainers@users.noreply.c-seed-8601ddcf.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevinor)
set(CPACK_PACKAGE_VENDOR Brevinor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find deleted files on NTFS volumes and recover them")
# The long description, wrapped as Debian's control files want it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Brevinor finds deleted files on an NTFS volume (a raw partition, a whole disk"
  "or disk image with an MBR or GPT partition table, or an E01, VHD, VHDX, VMDK,"
  "QCOW2 or split raw image) and copies their data out to new files, reading the"
  "volume only. It comes as a command-line tool, brevinor-cli, and a desktop"
  "program, brevinor. A sample volume to try them on is in"
  "/usr/share/brevinor/sample.img.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BREVINOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The package test: cpack makes the .deb from this build (a fixture step, so only the tests
# that need it pay for it), then tests/packaging/deb_package_test.sh unpacks and checks it.
# Packages are made from the normal build, so the sanitizer and fuzzing builds leave it out.
if(BREVINOR_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT BREVINOR_SANITIZE AND NOT BREVINOR_FUZZ)
  find_program(DPKG_DEB dpkg-deb)
  if(DPKG_DEB)
    set(package_test_dir ${CMAKE_BINARY_DIR}/package-test)
    add_test(NAME package_deb_make
      COMMAND sh -c "rm -rf \"$1\" && \"$2\" -G DEB --config \"$3\" -B \"$1\" >\"$1.log\" 2>&1 || { cat \"$1.log\"; exit 1; }"
              sh ${package_test_dir} ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
    set_tests_properties(package_deb_make PROPERTIES FIXTURES_SETUP brevinor_deb TIMEOUT 300)
    add_test(NAME package_deb_installed
      COMMAND ${PROJECT_SOURCE_DIR}/tests/packaging/deb_package_test.sh ${package_test_dir}
              $<TARGET_FILE:brevinor-cli> ${CMAKE_BINARY_DIR}/fixtures/sample.img ${with_window})
    set_tests_properties(package_deb_installed PROPERTIES FIXTURES_REQUIRED brevinor_deb TIMEOUT 120
                         ENVIRONMENT "TZ=UTC;LC_ALL=C.UTF-8")
  endif()
endif()
