# The compiled-in fonts: the 8x8 and 8x16 CP866 glyphs from the Debian console
# fonts (package console-setup-linux) and the small stroked font from the Hershey
# font data (package hershey-fonts-data), turned into a C++ source at build time.
find_package(ZLIB REQUIRED)

set(KORVAN_FONT_8X8 /usr/share/consolefonts/Uni2-VGA8.psf.gz CACHE FILEPATH "8x8 PSF console font with a Unicode table")
set(KORVAN_FONT_8X16 /usr/share/consolefonts/Uni2-VGA16.psf.gz CACHE FILEPATH "8x16 PSF console font with a Unicode table")
set(KORVAN_FONT_8X8_CYRILLIC /usr/share/consolefonts/FullCyrSlav-VGA8.psf.gz CACHE FILEPATH "8x8 PSF console font for the Cyrillic letters")
set(KORVAN_FONT_STROKED /usr/share/hershey-fonts/futural.jhf CACHE FILEPATH "Hershey font of the small stroked font")

add_executable(korvan_mkfonts ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkfonts.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cp866.cpp)
target_include_directories(korvan_mkfonts PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(korvan_mkfonts PRIVATE ZLIB::ZLIB)

# A missing font does not stop the configure step (the others' targets still
# build); the generator then fails the build of korvan_pc naming the package.
set(_korvan_font_deps "")
foreach(_f ${KORVAN_FONT_8X8} ${KORVAN_FONT_8X8_CYRILLIC} ${KORVAN_FONT_8X16} ${KORVAN_FONT_STROKED})
  if(EXISTS ${_f})
    list(APPEND _korvan_font_deps ${_f})
  else()
    message(WARNING "Font ${_f} is missing: install console-setup-linux and hershey-fonts-data (scripts/install-deps); korvan_pc will not build")
  endif()
endforeach()

set(_korvan_fonts_cpp ${CMAKE_CURRENT_BINARY_DIR}/gen/pc_fonts.cpp)
add_custom_command(
  OUTPUT ${_korvan_fonts_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gen
  COMMAND korvan_mkfonts ${KORVAN_FONT_8X8} ${KORVAN_FONT_8X16} ${KORVAN_FONT_STROKED} ${_korvan_fonts_cpp} ${KORVAN_FONT_8X8_CYRILLIC}
  DEPENDS korvan_mkfonts ${_korvan_font_deps}
  COMMENT "Generating the compiled-in fonts"
  VERBATIM)
target_sources(korvan_pc PRIVATE ${_korvan_fonts_cpp})
